// The kit's drawing operations with any coordinates, sizes, options, glyphs, rotation
// tables and run-length data. Two things are checked:
//   - nothing is written outside the frame buffer or an image: the frame buffer lies
//     between two poisoned guard zones of 16 MB, farther than any 16-bit coordinate
//     reaches, and every image, string and run-length image is a heap block of its exact
//     size, which AddressSanitizer guards;
//   - what is drawn is what the operation says: a plain model of each operation, written
//     pixel by pixel with the clip test on every pixel, draws into a second buffer, and
//     the two must agree after every run (and every image get_image fills must agree).
//
// The input is a list of operations, each a code byte and its arguments (see below).
#include "fuzz_support.h"

#include "kit/font.h"
#include "kit/graphics.h"
#include "platform/headless/headless.h"

#include <sanitizer/asan_interface.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr std::size_t frame_bytes = 64000;
constexpr std::size_t guard_bytes = 16u << 20;

std::uint8_t* guarded_frame = nullptr;
std::uint8_t model[frame_bytes];

//------------------------------------------------------------------------------------
// The model
//------------------------------------------------------------------------------------
void plot(int x, int y, std::uint8_t c) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200) model[y * 320 + x] = c;
}

void model_screen_set(std::uint16_t value, std::int16_t c, std::uint16_t count) {
    if (value > 63999) return;
    for (std::size_t i = value; i < value + static_cast<std::size_t>(count) && i < frame_bytes; ++i)
        model[i] = static_cast<std::uint8_t>(c & 0xFF);
}

void model_run(int x1, int width, int y, std::uint8_t color) {
    if (y < 0 || y >= 200) return;
    for (int x = std::max(x1, 0); x <= x1 + width - 1 && x < 320; ++x) plot(x, y, color);
}

void model_box(std::uint8_t option, int x1, int y1, int x2, int y2, std::uint8_t color) {
    const int width = x2 - x1 + 1;
    if (option == 2) {
        model_run(x1, width, y1, color);
        for (int a = y1 + 1; a < y2; ++a) plot(x1, a, color), plot(x2, a, color);
        model_run(x1, width, y2, color);
    } else if (option == 3) {
        // Rows y1 to y2 + 1, and always row y1.
        const int last = std::max(y1, y2 + 1);
        for (int a = y1; a <= last; ++a) model_run(x1, width, a, color);
    }
}

void model_put_image(int x, int y, const std::uint8_t* image, int width, int height, int option) {
    if (option > 2) return;
    for (int r = 0; r < height; ++r) {
        const int Y = y + r;
        if (Y > 199) break;
        if (Y < 0) continue;
        for (int i = 0; i < width; ++i) {
            const int X = x + i;
            if (X < 0 || X > 319) continue;
            const std::uint8_t v = image[static_cast<std::size_t>(r) * width + i];
            if (option == 1) plot(X, Y, v);
            if (option == 2 && v != 0) plot(X, Y, v);
            if (option == 0) plot(X, Y, static_cast<std::uint8_t>(7 - (v & 7)));
        }
    }
}

void model_get_image(int x, int y, std::uint8_t* image, int width, int height) {
    for (int r = 0; r < height; ++r) {
        const int Y = y + r;
        if (Y > 199) break;
        if (Y < 0) continue;
        for (int i = 0; i < width; ++i) {
            const int X = x + i;
            if (X >= 0 && X <= 319)
                image[static_cast<std::size_t>(r) * width + i] = model[Y * 320 + X];
        }
    }
}

void model_put_font(int x, int y, std::uint8_t ascii, std::uint8_t color, std::uint8_t option) {
    if (option != 0 && option != 1 && option != 3) return;
    for (int row = 0; row < 8; ++row) {
        std::uint8_t bits = font[ascii][row];
        for (int col = 0; col < 8; ++col, bits >>= 1) {
            const bool set = bits & 1;
            if (set && option != 0) plot(x + col, y + row, color);
            if (!set && option == 0) plot(x + col, y + row, color);
            if (!set && option == 3) plot(x + col, y + row, 0);
        }
    }
}

void model_put_string(int x, int y, const char* s, std::uint8_t color, std::uint8_t option) {
    for (std::size_t i = 0; s[i]; ++i)
        model_put_font(x + 8 * static_cast<int>(i), y, static_cast<std::uint8_t>(s[i]), color,
                       option);
}

void model_put_rotated(int scrn_x, int scrn_y, const std::uint8_t* image, std::uint8_t option,
                       std::uint8_t angle, std::uint16_t x_left, std::uint16_t y_top,
                       std::uint16_t x_right, std::uint16_t y_bottom) {
    if (option > 2) return;
    const std::uint16_t rx = cos_table[angle], ry = sin_table[angle];
    const std::uint16_t dx = cos_table2[angle], dy = sin_table2[angle];
    const int left = static_cast<std::int16_t>(x_left), top = static_cast<std::int16_t>(y_top);
    const int right = static_cast<std::int16_t>(x_right);
    const int bottom = static_cast<std::int16_t>(y_bottom);
    auto ox = static_cast<std::uint16_t>(2048 - 8 * rx - 8 * dx);
    auto oy = static_cast<std::uint16_t>(2048 + 8 * ry + 8 * dy);
    for (int r = 0; r < 16; ++r) {
        const int Y = scrn_y + r;
        bool draw_row = true;
        if (option == 0) {
            if (Y >= bottom) return;
            if (Y <= top) draw_row = false;
        }
        std::uint16_t u = ox, v = oy;
        for (int k = 0; draw_row && k < 16; ++k) {
            const int X = scrn_x + k;
            const bool admitted = option == 2 || (option == 0 && left < X && X < right) ||
                                  (option == 1 && (X < left || X > right || Y < top || Y > bottom));
            if (u < 4096 && v < 4096 && admitted) {
                const std::uint8_t pixel = image[16 * (v >> 8) + (u >> 8)];
                if (pixel != 2) plot(X, Y, pixel);
            }
            u = static_cast<std::uint16_t>(u + rx);
            v = static_cast<std::uint16_t>(v - ry);
        }
        ox = static_cast<std::uint16_t>(ox + dx);
        oy = static_cast<std::uint16_t>(oy - dy);
    }
}

void model_put_compressed(int x, int y, const std::uint8_t* image) {
    int X = x, Y = y, column = 16;
    for (const std::uint8_t* rec = image; rec[0] != 0; rec += 2) {
        for (int n = rec[0]; n > 0; --n) {
            plot(X, Y, rec[1]);
            ++X;
            if (--column == 0) {
                X = x;
                ++Y;
                column = 16;
            }
        }
    }
}

//------------------------------------------------------------------------------------
// Decoding the operations
//------------------------------------------------------------------------------------
// Half the coordinates near the screen (-40 to 359), half anywhere in 16 bits.
std::int16_t coordinate(fuzz::reader& in) {
    const std::uint8_t how = in.u8();
    const std::uint16_t v = in.u16();
    if (how & 1) return static_cast<std::int16_t>(v);
    return static_cast<std::int16_t>(v % 400 - 40);
}

// A heap block of exactly n bytes, filled from the input and then by a pattern.
std::uint8_t* block(fuzz::reader& in, std::size_t n, std::size_t from_input) {
    auto* b = static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
    if (!b) fuzz::fail("out of memory");
    for (std::size_t i = 0; i < n; ++i)
        b[i] = i < from_input ? in.u8() : static_cast<std::uint8_t>(i * 11 + 1);
    if (n == 0) {
        // A block that holds no byte at all: any access to it is reported.
        std::free(b);
        b = static_cast<std::uint8_t*>(std::malloc(0));
    }
    return b;
}

void compare_frames() {
    if (std::memcmp(screen, model, frame_bytes) == 0) return;
    for (std::size_t i = 0; i < frame_bytes; ++i)
        if (screen[i] != model[i])
            fuzz::fail("pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) +
                       ") is " + std::to_string(screen[i]) + ", expected " +
                       std::to_string(model[i]));
}

void run_operation(fuzz::reader& in, int index) {
    const std::uint8_t code = in.u8() % 13;
    switch (code) {
    case 0: { // screen_set: value, c, count
        const std::uint16_t value = in.u16(), count = in.u16();
        const auto c = static_cast<std::int16_t>(in.u16());
        screen_set(value, c, count);
        model_screen_set(value, c, count);
        break;
    }
    case 1: { // box: option, x1, y1, x2, y2, color
        const std::uint8_t option = in.u8() % 5;
        const std::int16_t x1 = coordinate(in), y1 = coordinate(in), x2 = coordinate(in),
                           y2 = coordinate(in);
        const std::uint8_t color = in.u8();
        box(option, x1, y1, x2, y2, color);
        model_box(option, x1, y1, x2, y2, color);
        break;
    }
    case 2:   // put_image: x, y, width, height, option, then the image bytes
    case 3: { // get_image: x, y, width, height, then the image's bytes before the copy
        const std::int16_t x = coordinate(in), y = coordinate(in);
        std::uint16_t width = in.u16(), height = in.u16();
        // Any shape, kept to 64 K pixels so that a run stays quick.
        if (width != 0 && static_cast<std::size_t>(width) * height > 65536)
            height = static_cast<std::uint16_t>(65536 / width);
        const std::uint16_t option = code == 2 ? in.u16() % 5 : 0;
        const std::size_t n = static_cast<std::size_t>(width) * height;
        std::uint8_t* image = block(in, n, std::min<std::size_t>(n, 1024));
        if (code == 2) {
            put_image(x, y, image, width, height, option);
            model_put_image(x, y, image, width, height, option);
        } else {
            std::vector<std::uint8_t> expected(image, image + n);
            get_image(x, y, image, width, height);
            model_get_image(x, y, expected.data(), width, height);
            if (!std::equal(expected.begin(), expected.end(), image))
                fuzz::fail("get_image filled the image wrongly in operation " +
                           std::to_string(index));
        }
        std::free(image);
        break;
    }
    case 4: { // put_font: x, y, code, color, option
        const std::int16_t x = coordinate(in), y = coordinate(in);
        const std::uint8_t ascii = in.u8(), color = in.u8(), option = in.u8() % 5;
        put_font(x, y, ascii, color, option);
        model_put_font(x, y, ascii, color, option);
        break;
    }
    case 5: { // put_string: x, y, color, option, length, then the characters
        const std::int16_t x = coordinate(in), y = coordinate(in);
        const std::uint8_t color = in.u8(), option = in.u8() % 5, length = in.u8() % 64;
        auto* text = reinterpret_cast<char*>(block(in, length + 1u, length));
        text[length] = '\0';
        put_string(x, y, text, color, option);
        model_put_string(x, y, text, color, option);
        std::free(text);
        break;
    }
    case 6:   // put_number_i: x, y, number, color, option
    case 7: { // put_number_l: x, y, number, color, option
        const std::int16_t x = coordinate(in), y = coordinate(in);
        const std::uint32_t number = in.u32();
        const std::uint8_t color = in.u8(), option = in.u8() % 5;
        std::string text;
        if (code == 6) {
            put_number_i(x, y, static_cast<std::int16_t>(number), color, option);
            text = std::to_string(static_cast<std::int16_t>(number));
        } else {
            put_number_l(x, y, static_cast<std::int32_t>(number), color, option);
            text = std::to_string(static_cast<std::int32_t>(number));
        }
        model_put_string(x, y, text.c_str(), color, option);
        break;
    }
    case 8: { // put_rotated: x, y, option, angle, window, then the 256 image bytes
        const std::int16_t x = coordinate(in), y = coordinate(in);
        const std::uint8_t option = in.u8() % 4, angle = in.u8();
        const auto left = static_cast<std::uint16_t>(coordinate(in));
        const auto top = static_cast<std::uint16_t>(coordinate(in));
        const auto right = static_cast<std::uint16_t>(coordinate(in));
        const auto bottom = static_cast<std::uint16_t>(coordinate(in));
        std::uint8_t* image = block(in, 256, 256);
        put_rotated(x, y, image, option, angle, left, top, right, bottom);
        model_put_rotated(x, y, image, option, angle, left, top, right, bottom);
        std::free(image);
        break;
    }
    case 9: { // put_compressed: x, y, record count, then the records; an end record follows
        const std::int16_t x = coordinate(in), y = coordinate(in);
        const std::size_t records = in.u8() % 80;
        std::uint8_t* image = block(in, 2 * records + 2, 2 * records);
        for (std::size_t r = 0; r < records; ++r)
            if (image[2 * r] == 0) image[2 * r] = 1; // the end record is the last one only
        image[2 * records] = 0;
        image[2 * records + 1] = in.u8();
        put_compressed(x, y, image);
        model_put_compressed(x, y, image);
        std::free(image);
        break;
    }
    case 10: make_rotation_tables(); break;
    case 11: { // one angle's four table entries: angle, then four 16-bit steps
        const std::uint8_t angle = in.u8();
        cos_table[angle] = in.u16();
        sin_table[angle] = in.u16();
        cos_table2[angle] = in.u16();
        sin_table2[angle] = in.u16();
        break;
    }
    case 12: { // one glyph: code, then its 8 rows
        const std::uint8_t ascii = in.u8();
        for (int r = 0; r < 8; ++r) font[ascii][r] = in.u8();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless::reset();
    if (!allocate_font()) fuzz::fail("allocate_font");
    const std::size_t total = guard_bytes + frame_bytes + guard_bytes;
    void* area = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) fuzz::fail("no room for the guarded frame buffer");
    guarded_frame = static_cast<std::uint8_t*>(area);
    ASAN_POISON_MEMORY_REGION(guarded_frame, guard_bytes);
    ASAN_POISON_MEMORY_REGION(guarded_frame + guard_bytes + frame_bytes, guard_bytes);
    screen = guarded_frame + guard_bytes;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::memset(screen, 0, frame_bytes);
    std::memset(model, 0, frame_bytes);
    for (int k = 0; k < 256; ++k)
        for (int r = 0; r < 8; ++r) font[k][r] = static_cast<std::uint8_t>(k * 8 + r * 29 + 1);
    std::memset(cos_table, 0, sizeof cos_table);
    std::memset(sin_table, 0, sizeof sin_table);
    std::memset(cos_table2, 0, sizeof cos_table2);
    std::memset(sin_table2, 0, sizeof sin_table2);

    fuzz::reader in(data, size);
    for (int op = 0; op < 64 && !in.empty(); ++op) run_operation(in, op);
    compare_frames();
    return 0;
}
