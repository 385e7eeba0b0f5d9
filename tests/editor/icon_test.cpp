// The editor's picture: every size is the same 16 x 16 picture, each pixel a square.
#include "editor/icon.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(Icon, EachSizeRepeatsEveryPixelAsASquare) {
    for (int scale : {1, 2, 3, 4, 8, 16}) {
        const std::vector<std::uint8_t> rgba = icon_rgba(scale);
        const int side = icon_side * scale;
        ASSERT_EQ(rgba.size(), static_cast<std::size_t>(side) * side * 4) << scale;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const icon_color c = icon_pixel(x / scale, y / scale);
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * side + x) * 4];
                ASSERT_EQ(p[0], c.red) << scale << " at " << x << "," << y;
                ASSERT_EQ(p[1], c.green);
                ASSERT_EQ(p[2], c.blue);
                ASSERT_EQ(p[3], c.alpha);
            }
    }
}

// Its pixels are opaque or transparent, never between (the SVG draws only the opaque ones),
// and the corner beside the pointer is see-through; outside the picture nothing is drawn.
TEST(Icon, PixelsAreOpaqueOrTransparent) {
    int transparent = 0;
    for (int y = 0; y < icon_side; ++y)
        for (int x = 0; x < icon_side; ++x) {
            const std::uint8_t a = icon_pixel(x, y).alpha;
            EXPECT_TRUE(a == 0 || a == 255) << x << "," << y;
            transparent += a == 0;
        }
    EXPECT_EQ(icon_pixel(15, 0).alpha, 0);
    EXPECT_EQ(icon_pixel(0, 0).alpha, 255);
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, icon_side * icon_side / 4);
    EXPECT_EQ(icon_pixel(-1, 0).alpha, 0);
    EXPECT_EQ(icon_pixel(0, icon_side).alpha, 0);
}
