// The companion's cycling GIF frame by frame against the editor itself: the editor runs
// under the headless backend with the same files, and the colors its screen shows after
// 0, 1, 2 and 3 cycling steps are the colors of the GIF's frames 0-3.
#include "tests/editor/editor_fixture.h"
#include "tests/tools/support.h"
#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/tile_sheet.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// One frame of a GIF as a reader shows it: its colors for every pixel.
struct shown_frame {
    unsigned width = 0, height = 0;
    std::vector<tilekit::rgba> pixels;
    int delay = -1; // hundredths of a second
};

struct gif_source {
    const tilekit::bytes* data;
    std::size_t offset = 0;
};

int gif_input(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<gif_source*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(std::size_t(length), source->data->size() - source->offset);
    std::memcpy(out, source->data->data() + source->offset, n);
    source->offset += n;
    return int(n);
}

// Every frame of a GIF, decoded with giflib; `loops` receives the Netscape loop count.
std::vector<shown_frame> decode_frames(const tilekit::bytes& file, int& loops) {
    gif_source source{&file};
    int code = 0;
    GifFileType* gif = DGifOpen(&source, gif_input, &code);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read the GIF: " << GifErrorString(gif ? gif->Error : code);
        if (gif) DGifCloseFile(gif, &code);
        return {};
    }
    loops = -1;
    std::vector<shown_frame> frames;
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& image = gif->SavedImages[k];
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        shown_frame f;
        f.width = unsigned(image.ImageDesc.Width);
        f.height = unsigned(image.ImageDesc.Height);
        for (int i = 0; i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
            const GifColorType c = map->Colors[image.RasterBits[i]];
            f.pixels.push_back({c.Red, c.Green, c.Blue, 255});
        }
        GraphicsControlBlock control;
        if (DGifSavedExtensionToGCB(gif, k, &control) == GIF_OK) f.delay = control.DelayTime;
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 &&
                e + 1 < image.ExtensionBlockCount)
                loops = image.ExtensionBlocks[e + 1].Bytes[1] |
                        image.ExtensionBlocks[e + 1].Bytes[2] << 8;
        }
        frames.push_back(std::move(f));
    }
    DGifCloseFile(gif, &code);
    return frames;
}

class cycling_against_editor : public fixture::EditorTest {};

TEST_F(cycling_against_editor, every_frame_of_the_gif_is_the_editors_screen_after_k_steps) {
    const std::vector<std::uint8_t> pal_bytes = fixture::test_palette();
    tilekit::palette pal;
    std::copy(pal_bytes.begin(), pal_bytes.end(), pal.begin());
    const tilekit::tile_set tiles = tilekit_test::patterned_tiles();
    const tilekit::map_cells cells = tilekit_test::sample_map();
    fixture::write_file("til16-16.til", tiles);
    fixture::write_file("map8-8.dat", std::vector<std::uint8_t>(cells.begin(), cells.end()));

    // The clock starts at 0, so the first cycling step comes after 250 ms of passes, not at
    // once, and the screen shows the loaded map in the uncycled colors first.
    headless::set_clock(0, 0);
    headless::set_auto_advance(10);
    at(1, [](std::size_t) { headless::key('l'); });
    run(140);
    ASSERT_EQ(status, 0);

    // The map panel: 8 x 8 cells of 16 x 16 at (188, 4), the map at one pixel per pixel.
    constexpr int panel_x = 188, panel_y = 4;
    const tilekit::picture map = tilekit::map_picture(cells, tiles, pal, 1);
    std::vector<std::array<std::uint8_t, 768>> states; // the DAC after 0, 1, 2, ... steps
    std::vector<std::vector<tilekit::rgba>> screens;   // the map panel's colors then
    const auto& frames = headless::frames();
    for (std::size_t n = 2; n < frames.size(); ++n) {
        const headless::frame& f = frames[n];
        if (!states.empty() && f.dac == states.back()) continue;
        bool map_shown = true;
        std::vector<tilekit::rgba> colors;
        for (unsigned y = 0; y < 128; ++y)
            for (unsigned x = 0; x < 128; ++x) {
                const std::uint8_t index = f.at(panel_x + int(x), panel_y + int(y));
                map_shown &= index == map.pixels[y * 128 + x];
                colors.push_back({tilekit::expand_6bit(f.dac[3 * index]),
                                  tilekit::expand_6bit(f.dac[3 * index + 1]),
                                  tilekit::expand_6bit(f.dac[3 * index + 2]), 255});
            }
        ASSERT_TRUE(map_shown) << "frame " << n << " does not show the loaded map";
        states.push_back(f.dac);
        screens.push_back(std::move(colors));
    }
    ASSERT_GE(states.size(), 5u) << "the run made too few cycling steps";
    EXPECT_EQ(std::memcmp(states[0].data(), pal.data(), 768), 0) << "step 0 is the file's palette";
    EXPECT_EQ(states[4], states[0]) << "four steps bring the colors back";

    int loops = -2;
    const std::vector<shown_frame> map_gif =
        decode_frames(tilekit::encode_cycling_gif(map, pal), loops);
    ASSERT_EQ(map_gif.size(), 4u);
    EXPECT_EQ(loops, 0) << "the animation loops for ever";
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(map_gif[k].delay, 25) << "frame " << k;
        ASSERT_EQ(map_gif[k].width, 128u);
        EXPECT_TRUE(map_gif[k].pixels == screens[k]) << "frame " << k << " differs from the screen";
    }

    // The tile sheet's frames carry the same colors for every index the editor's DAC holds.
    const tilekit::picture sheet = tilekit::tile_sheet_picture(tiles, pal);
    const std::vector<shown_frame> sheet_gif =
        decode_frames(tilekit::encode_cycling_gif(sheet, pal), loops);
    ASSERT_EQ(sheet_gif.size(), 4u);
    for (unsigned k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < sheet.pixels.size(); i += 97) {
            const std::uint8_t index = sheet.pixels[i];
            const tilekit::rgba want{tilekit::expand_6bit(states[k][3 * index]),
                                     tilekit::expand_6bit(states[k][3 * index + 1]),
                                     tilekit::expand_6bit(states[k][3 * index + 2]), 255};
            ASSERT_EQ(sheet_gif[k].pixels[i], want) << "frame " << k << " pixel " << i;
        }
}

} // namespace
