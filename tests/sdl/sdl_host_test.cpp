// The desktop backend's rules, as tables: scale and letterbox, pointer mapping, key codes,
// the check for a missing display and the pieces of a present.
#include "platform/common/machine.h"
#include "platform/sdl/sdl_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace sdl_host;

//------------------------------------------------------------------------------------
// Scale and placement
//------------------------------------------------------------------------------------
TEST(ChooseScale, LargestWholeScaleThatFits) {
    struct row {
        int w, h, scale;
    };
    // The smaller of the two whole quotients decides: 1366 x 740 gives 4 across but 740 / 200 = 3
    // down, so 3, and 4000 x 300 stays at 1 for its height. 639 x 399 is one pixel short of 2 both
    // ways, while 1280 x 800 fits 4 exactly. Sizes smaller than the picture, even 0 x 0, still
    // give 1, so a scale can be used as a divisor.
    const row rows[] = {
        {320, 200, 1},    {639, 399, 1},  {640, 400, 2},   {1024, 768, 3},  {1280, 1024, 4},
        {1280, 800, 4},   {1366, 740, 3}, {1920, 1040, 5}, {1920, 1200, 6}, {2560, 1400, 7},
        {3840, 2160, 10}, {200, 100, 1},  {0, 0, 1},       {4000, 300, 1},  {700, 5000, 2},
    };
    for (const row& r : rows) EXPECT_EQ(choose_scale(r.w, r.h), r.scale) << r.w << " x " << r.h;
}

// The corner is half of what the scaled picture leaves over. In 1000 x 700 the scale is 3 and the
// picture 960 x 600, so 40 columns and 100 rows remain and it starts at (20, 50).
TEST(FitViewport, CentresThePictureBetweenBars) {
    struct row {
        int w, h, x, y, scale;
    };
    // An odd pixel left over goes to the far side: 641 x 401 leaves one each way, and half of it
    // rounds to 0. In 300 x 180 the scale cannot go below 1, so the corner turns negative, (300 -
    // 320) / 2 = -10, and the picture is cut equally on opposite sides. Code that draws from x and
    // y must therefore cope with values below zero.
    const row rows[] = {
        {320, 200, 0, 0, 1},    {640, 400, 0, 0, 2},      {960, 600, 0, 0, 3},
        {1000, 700, 20, 50, 3}, {1920, 1080, 160, 40, 5}, {1280, 1024, 0, 112, 4},
        {641, 401, 0, 0, 2},    {700, 1000, 30, 300, 2},  {300, 180, -10, -10, 1},
    };
    for (const row& r : rows) {
        viewport v = fit_viewport(r.w, r.h);
        EXPECT_EQ(v.scale, r.scale) << r.w << " x " << r.h;
        EXPECT_EQ(v.x, r.x) << r.w << " x " << r.h;
        EXPECT_EQ(v.y, r.y) << r.w << " x " << r.h;
    }
}

//------------------------------------------------------------------------------------
// Pointer mapping
//------------------------------------------------------------------------------------
TEST(PointerMapping, WindowToDriverAtEveryScaleWithBars) {
    struct row {
        int window_w, window_h; // the drawable
        int x, y;               // pointer in it
        // hx is in half pixels, 0 to 639 across the 320 columns; dy is in whole rows, 0 to 199.
        int hx, dy;             // driver coordinates expected
    };
    // The expected values follow from hx = (x - bar) * 2 / scale and dy = (y - bar) / scale,
    // rounded down and then clamped. At scale 3 with a bar of 20, x = 22 gives 2 * 2 / 3 = 1 and x
    // = 23 gives 3 * 2 / 3 = 2. Doubling has to come before the division, or the right half of a
    // pixel could never be reported.
    const row rows[] = {
        // Scale 1, no bars: every pixel is two half pixels, the left one reported.
        {320, 200, 0, 0, 0, 0},
        {320, 200, 1, 1, 2, 1},
        {320, 200, 319, 199, 638, 199},
        {320, 200, -5, 250, 0, 199}, // outside the window (a drag): clamped
        // Scale 2, no bars: half pixels show.
        {640, 400, 1, 0, 1, 0},
        {640, 400, 2, 3, 2, 1},
        {640, 400, 639, 399, 639, 199},
        {640, 400, 640, 400, 639, 199},
        // Scale 3 in 1000 x 700: bars 20 left and right, 50 above and below.
        {1000, 700, 0, 0, 0, 0},         // top-left bar corner: nearest edge pixel
        {1000, 700, 19, 49, 0, 0},       // last bar pixel
        {1000, 700, 20, 50, 0, 0},       // first picture pixel
        {1000, 700, 21, 52, 0, 0},       // still picture pixel (0, 0), left half
        {1000, 700, 22, 53, 1, 1},       // right half of pixel 0, row 1
        {1000, 700, 23, 53, 2, 1},       // pixel 1
        {1000, 700, 979, 649, 639, 199}, // last picture pixel
        {1000, 700, 980, 650, 639, 199}, // first pixel of the far bars
        {1000, 700, 999, 699, 639, 199},
        {1000, 700, 500, 10, 320, 0}, // bar above, middle column
        {1000, 700, 5, 350, 0, 100},  // bar to the left, middle row
        // Scale 4 in 1400 x 900: bars of 60 left and right, 50 above and below.
        {1400, 900, 60, 50, 0, 0},
        {1400, 900, 59, 49, 0, 0},
        {1400, 900, 61, 51, 0, 0},
        {1400, 900, 62, 53, 1, 0},
        {1400, 900, 64, 54, 2, 1},
        {1400, 900, 1339, 849, 639, 199},
        {1400, 900, 1340, 850, 639, 199},
        {1400, 900, 700, 450, 320, 100},
        // Fullscreen on 1920 x 1080 is scale 5: bars of 160 left and right, 40 above and below.
        {1920, 1080, 160, 40, 0, 0},
        {1920, 1080, 164, 44, 1, 0},
        {1920, 1080, 165, 45, 2, 1},
        {1920, 1080, 1759, 1039, 639, 199},
        {1920, 1080, 1760, 1040, 639, 199},
        {1920, 1080, 0, 1079, 0, 199},
    };
    for (const row& r : rows) {
        // The viewport is computed here, not listed in the row, so the pointer is checked against
        // the same placement the picture gets.
        viewport v = fit_viewport(r.window_w, r.window_h);
        driver_point p = drawable_to_driver(r.x, r.y, v);
        EXPECT_EQ(p.hx, r.hx) << r.window_w << " x " << r.window_h << " at " << r.x << ", " << r.y;
        EXPECT_EQ(p.y, r.dy) << r.window_w << " x " << r.window_h << " at " << r.x << ", " << r.y;
    }
}

TEST(PointerMapping, EveryDrawablePixelOfThePictureMapsOntoItsOwnPixel) {
    for (int scale = 1; scale <= 4; ++scale) {
        // 7 and 11 are not multiples of 2, 3 or 4, so a mapping that forgot to take the bars off
        // would land on wrong pixels. They also fit no centred window: the mapping may use only
        // what the viewport holds.
        viewport v{7, 11, scale};
        for (int px = 0; px < 320; ++px) {
            for (int k = 0; k < scale; ++k) {
                // k moves along the diagonal of the square that one picture pixel covers. At scale
                // 4 with px = 10 and k = 3, x is 7 + 40 + 3 = 50, hx is 43 * 2 / 4 = 21, and 21 /
                // 2 is pixel 10 again; y is 11 + 20 + 3 = 34, and 23 / 4 is row 5.
                driver_point p = drawable_to_driver(v.x + px * scale + k, v.y + 5 * scale + k, v);
                ASSERT_EQ(p.hx / 2, px) << "scale " << scale << " sub-pixel " << k;
                ASSERT_EQ(p.y, 5) << "scale " << scale;
            }
        }
    }
}

//------------------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------------------
constexpr std::uint16_t none = KMOD_NONE;

// An ascii code reaches getch as itself, an extended one as 0 followed by the code, so Delete is
// read as 0, 0x53.
TEST(TranslateKey, KeyTable) {
    struct row {
        SDL_Keycode key;
        std::uint16_t mod;
        // An empty key_action means that the key press gives the program nothing.
        key_action expected;
        const char* what;
    };
    using k = key_action;
    // Modifiers have an order. Alt beats Ctrl on letters, because Ctrl+Alt is how AltGr may arrive
    // and its character then comes as text. Ctrl+letter is the letter's place in the alphabet, s
    // being 19, with or without Shift; z alone differs, 26 without Shift and 30 with it.
    const row rows[] = {
        {SDLK_ESCAPE, none, {k::ascii, 27}, "Esc"},
        {SDLK_RETURN, none, {k::ascii, 13}, "Enter"},
        {SDLK_KP_ENTER, none, {k::ascii, 13}, "keypad Enter"},
        {SDLK_BACKSPACE, none, {k::ascii, 8}, "Backspace"},
        {SDLK_TAB, none, {k::ascii, 9}, "Tab"},
        {SDLK_TAB, KMOD_LSHIFT, {k::extended, 0x0F}, "Shift+Tab"},
        {SDLK_UP, none, {k::extended, 0x48}, "Up"},
        {SDLK_DOWN, none, {k::extended, 0x50}, "Down"},
        {SDLK_LEFT, none, {k::extended, 0x4B}, "Left"},
        {SDLK_RIGHT, none, {k::extended, 0x4D}, "Right"},
        {SDLK_PAGEUP, none, {k::extended, 0x49}, "PgUp"},
        {SDLK_PAGEDOWN, none, {k::extended, 0x51}, "PgDn"},
        {SDLK_HOME, none, {k::extended, 0x47}, "Home"},
        {SDLK_END, none, {k::extended, 0x4F}, "End"},
        {SDLK_INSERT, none, {k::extended, 0x52}, "Ins"},
        {SDLK_DELETE, none, {k::extended, 0x53}, "Del"},
        {SDLK_F1, none, {k::extended, 0x3B}, "F1"},
        {SDLK_F2, none, {k::extended, 0x3C}, "F2"},
        {SDLK_F5, none, {k::extended, 0x3F}, "F5"},
        {SDLK_F10, none, {k::extended, 0x44}, "F10"},
        {SDLK_F11, none, {}, "F11 has no code here"},
        {SDLK_UP, KMOD_LSHIFT, {k::extended, 0x48}, "Shift+Up is Up"},
        {SDLK_RIGHT, KMOD_LCTRL, {k::extended, 0x4D}, "Ctrl+Right is Right"},
        // Keypad: the cursor block without Num Lock, digits (text) with it.
        {SDLK_KP_8, none, {k::extended, 0x48}, "keypad 8"},
        {SDLK_KP_2, none, {k::extended, 0x50}, "keypad 2"},
        {SDLK_KP_4, none, {k::extended, 0x4B}, "keypad 4"},
        {SDLK_KP_6, none, {k::extended, 0x4D}, "keypad 6"},
        {SDLK_KP_9, none, {k::extended, 0x49}, "keypad 9"},
        {SDLK_KP_3, none, {k::extended, 0x51}, "keypad 3"},
        {SDLK_KP_7, none, {k::extended, 0x47}, "keypad 7"},
        {SDLK_KP_1, none, {k::extended, 0x4F}, "keypad 1"},
        {SDLK_KP_0, none, {k::extended, 0x52}, "keypad 0"},
        {SDLK_KP_PERIOD, none, {k::extended, 0x53}, "keypad ."},
        {SDLK_KP_8, KMOD_NUM, {}, "keypad 8 with Num Lock"},
        // Printable keys come as text; their key press gives nothing.
        {SDLK_a, none, {}, "a"},
        {SDLK_a, KMOD_LSHIFT, {}, "Shift+a"},
        {SDLK_COMMA, KMOD_LSHIFT, {}, "Shift+,"},
        {SDLK_EQUALS, KMOD_RSHIFT, {}, "Shift+="},
        {SDLK_SPACE, none, {}, "space"},
        // Ctrl+letter is a control code, Alt+letter nothing.
        {SDLK_a, KMOD_LCTRL, {k::ascii, 1}, "Ctrl+a"},
        {SDLK_c, KMOD_RCTRL, {k::ascii, 3}, "Ctrl+c"},
        {SDLK_z, KMOD_LCTRL, {k::ascii, 26}, "Ctrl+z"},
        {SDLK_y, KMOD_RCTRL, {k::ascii, 25}, "Ctrl+y"},
        {SDLK_z, KMOD_LCTRL | KMOD_RSHIFT, {k::ascii, 30}, "Ctrl+Shift+z has a code of its own"},
        {SDLK_z, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT, {}, "Ctrl+Alt+Shift+z is AltGr"},
        {SDLK_s, KMOD_LCTRL | KMOD_LSHIFT, {k::ascii, 19}, "Ctrl+Shift+s"},
        {SDLK_a, KMOD_LALT, {}, "Alt+a"},
        {SDLK_a, KMOD_LCTRL | KMOD_RALT, {}, "Ctrl+Alt+a"},
        {SDLK_1, KMOD_LCTRL, {}, "Ctrl+1"},
        // Alt+Enter belongs to the backend.
        {SDLK_RETURN, KMOD_LALT, {k::toggle_fullscreen, 0}, "Alt+Enter"},
        {SDLK_RETURN, KMOD_RALT, {k::toggle_fullscreen, 0}, "AltGr+Enter"},
        {SDLK_KP_ENTER, KMOD_LALT, {k::toggle_fullscreen, 0}, "Alt+keypad Enter"},
        {SDLK_RETURN, KMOD_LSHIFT, {k::ascii, 13}, "Shift+Enter"},
        {SDLK_ESCAPE, KMOD_LALT, {k::ascii, 27}, "Alt+Esc"},
    };
    for (const row& r : rows) {
        key_action a = translate_key(r.key, r.mod);
        EXPECT_EQ(a.kind, r.expected.kind) << r.what;
        // The code is compared for keys that give nothing too, so it has to stay at its default
        // there.
        EXPECT_EQ(a.code, r.expected.code) << r.what;
    }
}

// This is the other half of the key table: a keystroke must give its code in one of the two and
// nothing in the other, or it would be typed twice or lost. Shift+, is empty there and '<' here;
// Ctrl+a is 1 there and empty here.
TEST(TranslateText, TextTable) {
    struct row {
        const char* text;
        std::uint16_t mod;
        std::vector<int> codes;
        const char* what;
    };
    // Alt alone or Ctrl alone drops the text, but both together let it through, since that is
    // AltGr on some layouts. In UTF-8 every byte of a character outside ASCII has its top bit set,
    // so the three bytes of the euro sign must all vanish and leave only x and y.
    const row rows[] = {
        {"a", none, {'a'}, "a"},
        {"A", KMOD_LSHIFT, {'A'}, "Shift+a"},
        {"<", KMOD_LSHIFT, {'<'}, "Shift+, (US layout)"},
        {"+", KMOD_RSHIFT, {'+'}, "Shift+= (US layout)"},
        {">", KMOD_LSHIFT, {'>'}, "Shift+."},
        {" ", none, {' '}, "space"},
        {"~", KMOD_LSHIFT, {'~'}, "tilde, the last printable"},
        {"+", none, {'+'}, "keypad + or a layout's own + key"},
        {"7", KMOD_NUM, {'7'}, "keypad 7 with Num Lock"},
        {"ab", none, {'a', 'b'}, "two characters in one event"},
        {"a", KMOD_LALT, {}, "Alt+a is dropped"},
        {"A", KMOD_RALT | KMOD_LSHIFT, {}, "Alt+Shift+a is dropped"},
        {"a", KMOD_LCTRL, {}, "Ctrl+a comes from the key press"},
        {"@", KMOD_MODE, {'@'}, "AltGr (mode switch)"},
        {"@", KMOD_LCTRL | KMOD_RALT, {'@'}, "AltGr as Ctrl+Alt"},
        {"\xc3\xa9", none, {}, "e acute: no ASCII code"},
        {"x\xe2\x82\xacy", none, {'x', 'y'}, "euro sign between letters"},
        {"", none, {}, "empty"},
    };
    for (const row& r : rows) EXPECT_EQ(translate_text(r.text, r.mod), r.codes) << r.what;
}

TEST(BiosFlags, EachModifierOnItsOwnBit) {
    struct row {
        std::uint16_t mod;
        std::uint8_t flags;
        const char* what;
    };
    // The two Shifts have a bit each, while left and right Ctrl share one.
    const row rows[] = {
        {KMOD_NONE, 0, "nothing held"},
        {KMOD_LSHIFT, dos::left_shift_flag, "left Shift"},
        {KMOD_RSHIFT, dos::right_shift_flag, "right Shift"},
        {KMOD_LSHIFT | KMOD_RSHIFT, dos::shift_flags, "both Shifts"},
        {KMOD_LCTRL, dos::ctrl_flag, "left Ctrl"},
        {KMOD_RCTRL, dos::ctrl_flag, "right Ctrl"},
        {KMOD_RALT, dos::alt_flag, "right Alt"},
        {KMOD_CAPS, dos::caps_lock_flag, "Caps Lock"},
        {KMOD_NUM, dos::num_lock_flag, "Num Lock"},
        {KMOD_CAPS | KMOD_LSHIFT, dos::caps_lock_flag | dos::left_shift_flag,
         "Caps Lock and Shift"},
        {KMOD_GUI | KMOD_MODE, 0, "keys the BIOS has no bit for"},
    };
    // The casts make a failure print numbers; bytes would be printed as characters.
    for (const row& r : rows) EXPECT_EQ(int(bios_flags(r.mod)), int(r.flags)) << r.what;
}

//------------------------------------------------------------------------------------
// Pieces of a present
//------------------------------------------------------------------------------------
TEST(ChangedSpan, FirstAndLastDifferingColumnAtEveryPlaceInAWord) {
    struct row {
        int width;
        std::vector<int> changed; // columns set to another value
        // The span is half open: the first differing column and one past the last. Equal columns
        // between them are included, so changes at 5 and 300 give {5, 301}. No change is {0, 0}.
        span expected;
    };
    // Columns 7 and 8 lie on either side of the border between two 8-byte words, so they are tried
    // alone and as a pair.
    const row rows[] = {
        {320, {}, {0, 0}},
        {320, {0}, {0, 1}},
        {320, {319}, {319, 320}},
        {320, {0, 319}, {0, 320}},
        {320, {7}, {7, 8}},
        {320, {8}, {8, 9}},
        {320, {7, 8}, {7, 9}},
        {320, {100, 101, 115}, {100, 116}},
        {320, {163, 170, 171, 172}, {163, 173}},
        {320, {5, 300}, {5, 301}},
        // Widths that end within a word: the last columns are compared one by one.
        {13, {}, {0, 0}},
        {13, {12}, {12, 13}},
        {13, {3, 9}, {3, 10}},
        {13, {8}, {8, 9}},
        {5, {0, 4}, {0, 5}},
        {5, {2}, {2, 3}},
        {0, {}, {0, 0}},
    };
    for (const row& r : rows) {
        // The eight spare bytes keep the byte written just past the width inside the vector, even
        // when the width is 0.
        std::vector<std::uint8_t> before(static_cast<std::size_t>(r.width) + 8, 7);
        std::vector<std::uint8_t> now = before;
        for (int x : r.changed) now[x] = 9;
        // This byte differs from `before`, so a comparison that rounded the width up to a whole
        // word would report it: width 13 with no changes would no longer give {0, 0}.
        now[r.width] = 1; // past the end: never looked at
        EXPECT_EQ(changed_span(now.data(), before.data(), r.width), r.expected)
            << "width " << r.width << ", " << r.changed.size() << " changed";
    }
}

TEST(ChangedSpan, EveryPairOfColumnsInARow) {
    // A width that ends within a word, and one of whole sixteens, as rows of the picture are.
    for (const int width : {40, 48}) {
        // Unlike the table above, these rows have no spare bytes, so the function must manage with
        // exactly `width` readable ones.
        std::vector<std::uint8_t> before(width), now(width);
        // 37 is odd, so the values do not repeat within a row this short, and comparing a column
        // with a neighbour would show up as a difference.
        for (int i = 0; i < width; ++i) before[i] = static_cast<std::uint8_t>(i * 37);
        for (int a = 0; a < width; ++a) {
            for (int b = a; b < width; ++b) {
                now = before;
                // Only one bit changes in each column, the top one in a and the lowest in b, so a
                // single differing bit has to be enough. The masks must differ: when a == b, the
                // same one twice would restore the byte and leave nothing changed.
                now[a] ^= 0x80;
                now[b] ^= 0x01;
                EXPECT_EQ(changed_span(now.data(), before.data(), width), (span{a, b + 1}))
                    << width << ": " << a << " " << b;
            }
        }
    }
}

TEST(ColorSet, HoldsWhatWasAddedAndMeetsSetsSharingAnEntry) {
    // The values lie on both sides of each multiple of 64, where a set kept in 64-bit words passes
    // from one word to the next. 0 and 255 occur twice, and adding an entry again must not remove
    // it.
    const std::uint8_t pixels[] = {0, 63, 64, 127, 128, 191, 192, 255, 255, 0};
    color_set row;
    row.add(pixels, 10);
    for (int i = 0; i < 256; ++i) {
        bool in = false;
        for (std::uint8_t p : pixels) in = in || p == i;
        EXPECT_EQ(row.has(static_cast<std::uint8_t>(i)), in) << i;
        color_set one;
        one.add(static_cast<std::uint8_t>(i));
        // Meeting is checked from both sides because the answer may not depend on which set is
        // asked.
        EXPECT_EQ(row.intersects(one), in) << i;
        EXPECT_EQ(one.intersects(row), in) << i;
    }
    // An empty set meets nothing, not even a set with entries.
    EXPECT_FALSE(row.intersects(color_set{}));
    // A run of one color, as a box fill leaves.
    const std::vector<std::uint8_t> run(320, 200);
    color_set filled;
    // 320 is an even number of adds, so an add that flipped the entry would leave it out at the
    // end.
    filled.add(run.data(), 320);
    EXPECT_TRUE(filled.has(200));
    EXPECT_FALSE(filled.has(199));
    EXPECT_FALSE(filled.has(201));
}

TEST(ExpandRow, EachPixelScaleTimesAtEveryScaleAndSpanIntoEveryRow) {
    std::uint32_t colors[256];
    // The index sits in the top byte, so all 256 colors differ. Their lower three bytes are all
    // 12345, which the guard's are not, so no color can pass for the guard. The unsigned product
    // keeps large indexes from overflowing an int.
    for (int i = 0; i < 256; ++i) colors[i] = 0x01000000u * static_cast<std::uint32_t>(i) + 12345;
    // Longer than two eights of pixels, so every width of store meets every scale.
    std::uint8_t row[37];
    // The largest value is 36 * 7 + 3 = 255, so none wraps and each column has an index of its
    // own.
    for (int x = 0; x < 37; ++x) row[x] = static_cast<std::uint8_t>(x * 7 + 3);
    // {4, 4} is empty and must write nothing; {36, 37} is the last column alone.
    const int spans[][2] = {{0, 37}, {0, 1}, {36, 37}, {3, 8}, {5, 30}, {4, 4}, {1, 36}, {2, 19}};
    // The pitch counts 32-bit pixels, not bytes. The widest output, 37 * 9 = 333, still leaves
    // three guards before the next row.
    constexpr int pitch = 37 * 9 + 3; // the rows apart, with a gap between them
    for (int rows : {1, 3}) {
        for (int scale = 1; scale <= 9; ++scale) {
            for (const auto& sp : spans) {
                const int first = sp[0], last = sp[1];
                const std::uint32_t guard = 0xDEADBEEF;
                // There is one guard in front of the first row and one after the third, so a store
                // that runs over at either end is seen. With one row asked for, the other two must
                // stay all guard.
                std::vector<std::uint32_t> out(pitch * 3 + 2, guard);
                expand_row(row, first, last, colors, scale, out.data() + 1, rows, pitch);
                for (int i = 0; i < static_cast<int>(out.size()); ++i) {
                    const int r = (i - 1) / pitch, at = (i - 1) % pitch; // out[1] holds `first`
                    // For i = 0 the division gives r = 0 and at = -1, which would pass the other
                    // two tests, so i >= 1 has to be asked as well.
                    const bool inside = i >= 1 && r < rows && at < (last - first) * scale;
                    // With span 3-8 at scale 2, at = 5 is column 3 + 5 / 2 = 5, whose index is 5 *
                    // 7 + 3 = 38. The row is read only when inside, which keeps the column within
                    // the 37.
                    const std::uint32_t want = inside ? colors[row[first + at / scale]] : guard;
                    ASSERT_EQ(out[i], want)
                        << rows << " rows, scale " << scale << ", span " << first << "-" << last
                        << ", row " << r << " at " << at;
                }
            }
        }
    }
}

//------------------------------------------------------------------------------------
// Start-up
//------------------------------------------------------------------------------------
TEST(DisplayMissing, OnlyWhenSdlSettledForNothingVisibleUnasked) {
    // The first argument is the driver in use, the second the one asked for, null if none was. A
    // driver that shows something is accepted without being asked for.
    EXPECT_FALSE(display_missing("x11", nullptr));
    EXPECT_FALSE(display_missing("wayland", nullptr));
    EXPECT_FALSE(display_missing("KMSDRM", nullptr));
    EXPECT_TRUE(display_missing("offscreen", nullptr));
    EXPECT_TRUE(display_missing("dummy", nullptr));
    // An empty request is the same as none.
    EXPECT_TRUE(display_missing("offscreen", ""));
    // No driver at all is a missing display too.
    EXPECT_TRUE(display_missing(nullptr, nullptr));
    // Asking for an invisible driver by name makes it acceptable; the window tests depend on this
    // when they set SDL_VIDEODRIVER to dummy.
    EXPECT_FALSE(display_missing("offscreen", "offscreen"));
    EXPECT_FALSE(display_missing("dummy", "dummy"));
}

} // namespace
