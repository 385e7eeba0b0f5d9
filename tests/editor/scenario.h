// Scripted runs of the editor and a picture of the screen the editor should show, drawn by
// the tests themselves from the screen layout and the editing state.
#pragma once

#include "editor_fixture.h"

#include "editor/document.h"
#include "editor/editor.h"
#include "editor/files.h"
#include "editor/message_row.h"
#include "editor/mouse_commands.h"
#include "kit/graphics.h"
#include "kit/mouse.h"
#include "kit/palette.h"
#include "platform/headless/headless.h"
#include "tests/support/screen_compare.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace scenario {

// Scan codes of the keys without an ASCII code.
constexpr int up = 0x48, down = 0x50, left = 0x4B, right = 0x4D, page_up = 0x49, page_down = 0x51;

//------------------------------------------------------------------------------------
// Pictures
//------------------------------------------------------------------------------------

// The set bit of a glyph of the test font (bit 0 of a row byte is the leftmost pixel).
inline bool glyph_bit(std::uint8_t ch, int col, int row) {
    static const std::vector<std::uint8_t> font = fixture::test_font();
    return (font[ch * 8 + row] >> col) & 1;
}

// The arrow pointer: palette index of image pixel (col, row), 0 transparent.
inline std::uint8_t arrow(int col, int row) {
    static const char* rows[16] = {
        "11",       "171",       "1771",       "17771",       "177771",       "1777771",
        "17777771", "177777771", "1777777771", "17777777771", "177777777771", "17777111111",
        "17771",    "1771",      "171",        "11",
    };
    std::string_view r = rows[row];
    return col < static_cast<int>(r.size()) ? static_cast<std::uint8_t>(r[col] - '0') : 0;
}

// A 320 x 200 picture; `known` is false where the picture does not say what the screen holds.
struct canvas {
    std::array<std::uint8_t, 64000> px{};
    std::array<bool, 64000> known{};

    canvas() { known.fill(true); }
    static bool on_screen(int x, int y) { return x >= 0 && x < 320 && y >= 0 && y < 200; }
    std::uint8_t at(int x, int y) const { return px[y * 320 + x]; }
    void set(int x, int y, std::uint8_t c) {
        if (!on_screen(x, y)) return;
        px[y * 320 + x] = c;
        known[y * 320 + x] = true;
    }
    void unknown(int x1, int y1, int x2, int y2) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (on_screen(x, y)) known[y * 320 + x] = false;
    }
    void fill(int x1, int y1, int x2, int y2, std::uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) set(x, y, c);
    }
    void border(int x1, int y1, int x2, int y2, std::uint8_t c) {
        for (int x = x1; x <= x2; ++x) set(x, y1, c), set(x, y2, c);
        for (int y = y1; y <= y2; ++y) set(x1, y, c), set(x2, y, c);
    }
    // Text with the test font, set pixels only (option 1).
    void text(int x, int y, std::string_view s, std::uint8_t c) {
        for (unsigned char ch : s) {
            for (int r = 0; r < 8; ++r)
                for (int col = 0; col < 8; ++col)
                    if (glyph_bit(ch, col, r)) set(x + col, y + r, c);
            x += 8;
        }
    }
    // A 16 x 16 image, every pixel (opaque) or only the non-zero ones (transparent).
    void image(int x, int y, const std::uint8_t* img, bool transparent) {
        for (int r = 0; r < 16; ++r)
            for (int col = 0; col < 16; ++col)
                if (!transparent || img[r * 16 + col] != 0) set(x + col, y + r, img[r * 16 + col]);
    }
    void pointer(int x, int y) {
        std::uint8_t img[256];
        for (int i = 0; i < 256; ++i) img[i] = arrow(i % 16, i / 16);
        image(x, y, img, true);
    }
};

// What set_screen leaves in the frame buffer: the layout drawn with the graphics library,
// then the labels in color 7 with the test font.
inline canvas static_layout() {
    canvas c;
    c.fill(0, 0, 319, 199, 76);
    c.fill(1, 1, 318, 202, 75);
    c.border(3, 3, 132, 132, 73);
    c.border(135, 3, 184, 132, 73);
    c.border(187, 3, 316, 132, 73);
    c.border(187, 135, 316, 200, 73);
    c.border(3, 135, 132, 200, 73);
    c.border(2, 2, 133, 133, 74);
    c.border(134, 2, 185, 133, 74);
    c.border(186, 2, 317, 133, 74);
    c.border(186, 134, 317, 201, 74);
    c.border(2, 134, 133, 201, 74);
    for (int b = 0; b < 8; ++b)
        for (int a = 0; a < 32; ++a) {
            c.border(4 + 4 * a, 136 + 8 * b, 7 + 4 * a, 143 + 8 * b, 75);
            c.fill(5 + 4 * a, 137 + 8 * b, 6 + 4 * a, 142 + 8 * b,
                   static_cast<std::uint8_t>(32 * b + a));
        }
    c.fill(134, 134, 185, 199, 74);
    c.fill(142, 135, 149, 198, 0);
    c.fill(156, 135, 163, 198, 0);
    c.fill(170, 135, 177, 198, 0);
    c.border(141, 134, 150, 199, 75);
    c.border(155, 134, 164, 199, 75);
    c.border(169, 134, 178, 199, 75);
    c.fill(4, 4, 131, 131, 0);
    for (int i = 0; i < 16; ++i) c.fill(4 + 8 * i, 4, 4 + 8 * i, 131, 73);
    for (int i = 0; i < 16; ++i) c.fill(4, 4 + 8 * i, 131, 4 + 8 * i, 73);
    c.fill(136, 4, 183, 131, 4);
    c.fill(188, 136, 315, 199, 4);
    c.fill(188, 4, 315, 131, 0);
    c.border(194, 179, 307, 196, 73);
    c.border(193, 178, 308, 197, 74);
    c.border(192, 177, 309, 198, 75);
    c.fill(195, 180, 306, 195, 0);
    struct label {
        const char* text;
        int x, y;
    };
    static const label labels[] = {
        {"tile", 136, 4},          {"x", 136, 20},         {"y", 136, 36},
        {"size", 136, 52},         {"clear", 136, 68},     {"rotate", 136, 76},
        {"flip h", 136, 84},       {"flip v", 136, 92},    {"z_fill", 136, 100},
        {"Tile Editor", 208, 136}, {"filename", 188, 152}, {"filesize", 188, 168},
        {"til16-16", 252, 160},
    };
    for (const auto& l : labels) c.text(l.x, l.y, l.text, 7);
    return c;
}

// A value field of the info panel: spaces in color 4 (option 0 with the blank space glyph
// paints the cells), then the text in color 7.
inline void field(canvas& c, int x, int y, int cells, const std::string& text) {
    c.fill(x, y, x + 8 * cells - 1, y + 7, 4);
    c.text(x, y, text, 7);
}

// Text in the frame: glyph pixels in `fg`, the rest of each cell in `bg`. Empty when it agrees.
inline std::string text_differences(const headless::frame& f, int x, int y, std::string_view text,
                                    std::uint8_t fg, std::uint8_t bg) {
    std::ostringstream out;
    for (std::size_t k = 0; k < text.size(); ++k)
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 8; ++col) {
                int px = x + 8 * static_cast<int>(k) + col, py = y + r;
                std::uint8_t want = glyph_bit(static_cast<std::uint8_t>(text[k]), col, r) ? fg : bg;
                if (f.at(px, py) != want)
                    out << "(" << px << "," << py << ") is " << int(f.at(px, py)) << " not "
                        << int(want) << "; ";
            }
    return out.str();
}

// The swatch of palette index `color`: its top-left corner.
inline int swatch_x(int color) {
    return 4 + 4 * (color % 32);
}
inline int swatch_y(int color) {
    return 136 + 8 * (color / 32);
}

// The frame the editor presents after a pass that ended in state `s`, with the pointer read
// at (mx, my), from the tile set and map as they are now. The three color bar wells are left
// unknown (the bars are drawn before the commands of a pass): check them with bar_heights.
// Without `overlays_at_mouse` it is the frame buffer just before the carried tile is drawn.
inline canvas expected_frame(const editing_state& s, int mx, int my,
                             bool overlays_at_mouse = true) {
    canvas c = static_layout();
    const std::uint8_t* t = tile[s.current_tile];
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            c.fill(8 * i + 6, 8 * j + 6, 8 * i + 10, 8 * j + 10, t[j * 16 + i]);
    for (int k = 0; k < 7; ++k) c.image(195 + 16 * k, 180, tile[(s.current_page + k) & 255], false);
    if (s.current_page <= s.current_tile && s.current_tile < s.current_page + 7) {
        int d = s.current_tile - s.current_page;
        c.border(195 + 16 * d, 180, 210 + 16 * d, 195, 7);
    }
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) c.image(188 + 16 * i, 4 + 16 * j, tile[map[8 * j + i]], false);
    field(c, 160, 12, 3, std::to_string(s.current_tile));
    field(c, 160, 28, 3, std::to_string(s.x));
    field(c, 160, 44, 3, std::to_string(s.y));
    field(c, 136, 116, 6, "uncmp");
    field(c, 160, 60, 3, "256");
    // A message covers the row of the title label: the panel color, then the text.
    if (!message_text().empty()) {
        c.fill(188, 136, 315, 143, 4);
        c.text(188, 136, message_text(), 7);
    }
    c.unknown(142, 135, 149, 198);
    c.unknown(156, 135, 163, 198);
    c.unknown(170, 135, 177, 198);
    c.border(8 * s.x + 5, 8 * s.y + 5, 8 * s.x + 11, 8 * s.y + 11, 7);
    int sx = swatch_x(s.current_color), sy = swatch_y(s.current_color);
    c.border(sx, sy, sx + 3, sy + 7, 7);
    if (!overlays_at_mouse) return c;
    if (s.object) c.image(mx, my, tile[s.object_carried], true);
    c.pointer(mx, my);
    return c;
}

// Compares a presented frame with a picture on every known pixel (the shared screen
// comparator, shown with the frame's colors); an empty result means they agree, else it
// names the first few differences and where the pictures are.
inline std::string differences(const headless::frame& f, const canvas& c, int limit = 8) {
    return test_support::screen_differences({c.px.data(), f.dac.data()}, test_support::view_of(f),
                                            c.known.data(), limit);
}

// The color bars of a frame: each well holds 0 above a bar in its color that ends at row 198
// and is 0 or 2-64 rows high, the same in all 8 columns. Columns that the 16 x 16 square at
// (mx, my) (the pointer or a carried tile) reaches into are not looked at. Returns the bar
// heights: -1 for a well that breaks the rule, -2 for one that is wholly covered.
inline std::array<int, 3> bar_heights(const headless::frame& f, int mx, int my) {
    std::array<int, 3> h{};
    const int wells[3] = {142, 156, 170};
    const std::uint8_t colors[3] = {15, 23, 31};
    bool rows_covered = my <= 198 && my + 15 >= 135;
    for (int w = 0; w < 3; ++w) {
        int height = -2;
        for (int x = wells[w]; x < wells[w] + 8; ++x) {
            if (rows_covered && x >= mx && x < mx + 16) continue;
            int first = -1; // first row of the bar
            bool ok = true;
            for (int y = 135; y <= 198; ++y) {
                std::uint8_t v = f.at(x, y);
                if (v == colors[w]) {
                    if (first < 0) first = y;
                } else if (v != 0 || first >= 0) {
                    ok = false;
                }
            }
            int col_height = first < 0 ? 0 : 199 - first;
            if (!ok || col_height == 1 || (height >= 0 && height != col_height)) {
                height = -1;
                break;
            }
            height = col_height;
        }
        h[w] = height;
    }
    return h;
}

//------------------------------------------------------------------------------------
// Scripts
//------------------------------------------------------------------------------------

// A run driven by a list of steps. Each step is called after every presented frame until
// it reports that it is done; the next step then starts right away, after the same frame.
// When the list is empty the script sends Esc. The clock advances 20 ms per present unless
// a test sets another pace before play().
class EditorScenario : public fixture::EditorTest {
  protected:
    using step_fn = std::function<bool(std::size_t frame)>;
    std::deque<step_fn> steps;
    bool script_done = false;
    bool second_esc = false;
    std::uint32_t pace = 20;

    void then(step_fn f) { steps.push_back(std::move(f)); }

    // Runs `f` after the frame presented when the previous step finished.
    void act(const std::function<void(std::size_t)>& f) {
        then([f](std::size_t n) {
            f(n);
            return true;
        });
    }

    // Types `codes` (one key a pass); done after the frame that shows the last key's result.
    void press(const std::vector<int>& codes) {
        then([codes, started = false](std::size_t) mutable {
            if (!started) {
                for (int c : codes) headless::key(c);
                started = true;
                return false;
            }
            return headless::keys_waiting() == 0;
        });
    }
    void press(std::string_view text) { press(std::vector<int>(text.begin(), text.end())); }
    void press_n(int code, int times) { press(std::vector<int>(times, code)); }
    void press_extended(int scan, int times = 1) {
        std::vector<int> codes;
        for (int i = 0; i < times; ++i) codes.push_back(0), codes.push_back(scan);
        then([codes, started = false](std::size_t) mutable {
            if (!started) {
                for (std::size_t i = 0; i < codes.size(); i += 2)
                    headless::extended_key(codes[i + 1]);
                started = true;
                return false;
            }
            return headless::keys_waiting() == 0;
        });
    }

    // Moves the pointer; done after the frame that shows it at the new place.
    void move(int x, int y) {
        then([x, y, started = false](std::size_t) mutable {
            if (!started) {
                headless::move_mouse(x, y);
                started = true;
                return false;
            }
            return true;
        });
    }

    // Presses `buttons` at (x, y) and holds them until the click gate accepts one click, then
    // releases; done once the release has been read, after the frame showing the result.
    void click(int x, int y, int buttons = 1) {
        then([x, y, buttons, phase = 0, seen = 0u, passes = 0](std::size_t) mutable {
            switch (phase) {
            case 0:
                headless::move_mouse(x, y);
                headless::set_buttons(buttons);
                seen = max_mouse_timer;
                phase = 1;
                return false;
            case 1:
                if (max_mouse_timer != seen || ++passes > 60) {
                    if (passes > 60)
                        ADD_FAILURE() << "the click at " << x << "," << y << " was never accepted";
                    headless::set_buttons(0);
                    phase = 2;
                }
                return false;
            default: return true;
            }
        });
    }

    void wait(int passes) {
        then([passes, n = 0](std::size_t) mutable { return n++ >= passes; });
    }

    // Runs the script; `guard` presents at most.
    void play(std::size_t guard = 20000) {
        headless::set_auto_advance(pace);
        every_frame = [this](std::size_t n) {
            while (!steps.empty()) {
                if (!steps.front()(n)) return;
                steps.pop_front();
            }
            // Esc, and Esc again after the next frame if the first one asked before quitting.
            if (!script_done) {
                script_done = true;
                headless::key(27);
            } else if (!second_esc && headless::keys_waiting() == 0) {
                second_esc = true;
                headless::key(27);
            }
        };
        run(guard);
        EXPECT_TRUE(script_done) << "the script did not reach its end";
        EXPECT_EQ(status, 0);
    }
};

//------------------------------------------------------------------------------------
// Calling the sections of the frame cycle directly, inside a live run
//------------------------------------------------------------------------------------

// The keyboard section on state `s` with `codes` waiting (0, scan for an extended key).
inline editing_state after_keys(editing_state s, const std::vector<int>& codes) {
    for (int c : codes) headless::key(c);
    keyboard_section(s);
    return s;
}

// The mouse section on state `s` with the pointer at (x, y), the given buttons down and the
// click gate open. The run's own mouse state is put back afterwards.
inline editing_state after_click(editing_state s, int x, int y, int left, int right = 0) {
    auto sx = mouse_x, sy = mouse_y;
    auto s1 = mouse_1, s2 = mouse_2;
    mouse_x = static_cast<std::uint16_t>(x);
    mouse_y = static_cast<std::uint16_t>(y);
    mouse_1 = static_cast<std::uint8_t>(left);
    mouse_2 = static_cast<std::uint8_t>(right);
    mouse_timer = max_mouse_timer;
    forget_stroke(); // a press of its own: no stroke of an earlier call goes on into it
    mouse_section(s);
    mouse_x = sx, mouse_y = sy, mouse_1 = s1, mouse_2 = s2;
    return s;
}

inline editing_state state(int current_tile, int current_page, int current_color = 7, int x = 0,
                           int y = 0) {
    editing_state s;
    s.current_tile = static_cast<std::uint8_t>(current_tile);
    s.current_page = static_cast<std::uint8_t>(current_page);
    s.current_color = static_cast<std::uint8_t>(current_color);
    s.x = static_cast<std::int16_t>(x);
    s.y = static_cast<std::int16_t>(y);
    return s;
}

inline std::string describe(const editing_state& s) {
    std::ostringstream o;
    o << "tile " << int(s.current_tile) << " page " << int(s.current_page) << " color "
      << int(s.current_color) << " x " << s.x << " y " << s.y << " object " << int(s.object)
      << " carried " << int(s.object_carried) << " rotation " << int(s.palette_rotation) << " key "
      << s.key;
    return o.str();
}

inline bool same_editing(const editing_state& a, const editing_state& b) {
    return a.current_tile == b.current_tile && a.current_page == b.current_page &&
           a.current_color == b.current_color && a.x == b.x && a.y == b.y && a.object == b.object &&
           (a.object == 0 || a.object_carried == b.object_carried) &&
           (a.palette_rotation != 0) == (b.palette_rotation != 0);
}

// Tile n filled with a pattern of its own, distinct in every pixel of the tile.
inline void pattern_tiles() {
    for (int n = 0; n < 256; ++n)
        for (int i = 0; i < 256; ++i) tile[n][i] = static_cast<std::uint8_t>(i * 7 + n * 13 + 1);
}

inline std::vector<std::uint8_t> tile_bytes(int n) {
    return std::vector<std::uint8_t>(tile[n], tile[n] + 256);
}
inline std::vector<std::vector<std::uint8_t>> all_tiles() {
    std::vector<std::vector<std::uint8_t>> t;
    for (int n = 0; n < 256; ++n) t.push_back(tile_bytes(n));
    return t;
}

// The 5 x 5 square of tile grid cell (i, j) in the frame buffer holds color c.
inline bool grid_square_is(const std::uint8_t* frame, int i, int j, std::uint8_t c) {
    for (int y = 8 * j + 6; y <= 8 * j + 10; ++y)
        for (int x = 8 * i + 6; x <= 8 * i + 10; ++x)
            if (frame[y * 320 + x] != c) return false;
    return true;
}

// The tile grid in the frame buffer shows tile n.
inline bool grid_shows(const std::uint8_t* frame, int n) {
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            if (!grid_square_is(frame, i, j, tile[n][j * 16 + i])) return false;
    return true;
}

// The files in the current folder.
inline std::set<std::string> folder() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace scenario
