// The soak: the whole editor under random keys, mouse moves, button states and clock steps
// for SOAK_PASSES passes (20000 by default; CI runs a million under the sanitizers), with
// saves, loads and damaged data files among them. After every pass the static layout is as
// set_screen left it wherever no overlay of that pass lies, and every save leaves the three
// files exactly as the document was, at the sizes their formats fix.
#include "robustness_support.h"

#include "editor/layout.h"
#include "editor/message_row.h"
#include "tests/support/screen_compare.h"

#include <array>
#include <memory>
#include <random>

namespace {

using namespace robust;

std::size_t soak_passes() {
    const char* v = std::getenv("SOAK_PASSES");
    if (!v || !*v) return 20000;
    return static_cast<std::size_t>(std::strtoull(v, nullptr, 10));
}

unsigned soak_seed() {
    const char* v = std::getenv("SOAK_SEED");
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : 1u;
}

// A font whose printable glyphs all have pixels and whose space is blank, so that the
// value fields are blanked whole.
bytes soak_font() {
    bytes f(font_bytes);
    for (int k = 0; k < 256; ++k)
        for (int r = 0; r < 8; ++r)
            f[k * 8 + r] = k == ' ' ? 0 : static_cast<std::uint8_t>((k ^ (r * 37)) | 1);
    return f;
}

//------------------------------------------------------------------------------------
// The static layout
//------------------------------------------------------------------------------------
// Pixels that a pass redraws: the tile grid's cells (their squares and rings; the grid
// lines stay), the map panel, the tile strip, the value fields of the info column and the
// wells of the color bars.
bool redrawn_every_pass(int x, int y) {
    using namespace layout;
    const rect& g = tile_grid;
    if (x >= g.x1 && x <= g.x2 && y >= g.y1 && y <= g.y2 && (x - g.x1) % grid_cell != 0 &&
        (y - g.y1) % grid_cell != 0)
        return true;
    if (in_rect(x, y, map_panel) || in_rect(x, y, tile_strip)) return true;
    // Tile number, x, y and size fields (three characters at x 160), and "uncmp".
    for (int field_y : {12, 28, 44, 60})
        if (x >= 160 && x < 184 && y >= field_y && y < field_y + 8) return true;
    if (x >= 136 && x < 184 && y >= 116 && y < 124) return true;
    for (const rect& bar : {red_bar, green_bar, blue_bar})
        if (x >= bar.x1 && x <= bar.x2 && y >= 135 && y <= 198) return true;
    return false;
}

struct static_run {
    std::uint32_t offset;
    std::int16_t x, y;
    std::uint16_t length;
};

class static_layout {
  public:
    explicit static_layout(const bytes& reference) : reference_(reference), expected_(reference) {
        for (int y = 0; y < 200; ++y) {
            int x = 0;
            while (x < 320) {
                while (x < 320 && redrawn_every_pass(x, y)) ++x;
                int start = x;
                while (x < 320 && !redrawn_every_pass(x, y)) ++x;
                if (x > start)
                    runs_.push_back({static_cast<std::uint32_t>(y * 320 + start),
                                     static_cast<std::int16_t>(start), static_cast<std::int16_t>(y),
                                     static_cast<std::uint16_t>(x - start)});
            }
        }
        highlight(highlighted_, layout::text_color);
    }

    // The current color's swatch carries the highlight; every other swatch its border.
    void follow_color(std::uint8_t color) {
        if (color == highlighted_) return;
        highlight(highlighted_, std::nullopt);
        highlighted_ = color;
        highlight(highlighted_, layout::text_color);
    }

    // The first static pixel of `video` that differs, outside the 16 x 16 square at
    // (px, py) that the pointer and the carried tile cover; -1 when there is none.
    // `message`: a message covers the title label's row, which is then not looked at.
    long first_difference(const std::uint8_t* video, int px, int py, bool message) const {
        for (const static_run& r : runs_) {
            if (message && r.y >= 136 && r.y <= 143) {
                for (int i = 0; i < r.length; ++i) {
                    const int x = r.x + i;
                    const bool covered = (x >= 188 && x <= 315) ||
                                         (r.y >= py && r.y < py + 16 && x >= px && x < px + 16);
                    if (!covered && video[r.offset + i] != expected_[r.offset + i])
                        return static_cast<long>(r.offset) + i;
                }
                continue;
            }
            const std::uint8_t* a = video + r.offset;
            const std::uint8_t* b = expected_.data() + r.offset;
            int from = 0, to = r.length; // [from, to) covered by the square
            if (r.y >= py && r.y < py + 16) {
                from = std::clamp(px - r.x, 0, static_cast<int>(r.length));
                to = std::clamp(px + 16 - r.x, 0, static_cast<int>(r.length));
            }
            if (from >= to) {
                if (std::memcmp(a, b, r.length) == 0) continue;
                from = to = r.length;
            }
            for (int i = 0; i < r.length; ++i)
                if ((i < from || i >= to) && a[i] != b[i]) return static_cast<long>(r.offset) + i;
        }
        return -1;
    }
    std::uint8_t expected_at(long offset) const {
        return expected_[static_cast<std::size_t>(offset)];
    }
    // The shared comparator's report on the pixels first_difference looks at (only on a
    // failure: it is far slower than the runs).
    std::string report(const headless::frame& video, int px, int py) const {
        auto known = std::make_unique<std::array<bool, 64000>>();
        for (const static_run& r : runs_)
            for (int i = 0; i < r.length; ++i)
                (*known)[r.offset + i] =
                    !(r.y >= py && r.y < py + 16 && r.x + i >= px && r.x + i < px + 16);
        return test_support::screen_differences({expected_.data(), video.dac.data()},
                                                test_support::view_of(video), known->data(), 4);
    }
    std::size_t pixel_count() const {
        std::size_t n = 0;
        for (const auto& r : runs_) n += r.length;
        return n;
    }

  private:
    void highlight(std::uint8_t color, std::optional<std::uint8_t> value) {
        const int sx = 4 + 4 * (color % 32), sy = 136 + 8 * (color / 32);
        auto set = [&](int x, int y) {
            const std::size_t o = static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x);
            expected_[o] = value ? *value : reference_[o];
        };
        for (int x = sx; x <= sx + 3; ++x) set(x, sy), set(x, sy + 7);
        for (int y = sy + 1; y < sy + 7; ++y) set(sx, y), set(sx + 3, y);
    }

    bytes reference_, expected_;
    std::vector<static_run> runs_;
    std::uint8_t highlighted_ = 7; // the start color
};

// The frame buffer as set_screen leaves it, before any overlay is drawn.
bytes layout_reference() {
    fresh_process_state();
    if (!allocate_memory() || !read_font(font_file)) std::abort();
    dos::_setvideomode(dos::mode_320x200x256);
    set_screen();
    bytes reference(screen, screen + 64000);
    free_memory();
    fresh_process_state();
    return reference;
}

//------------------------------------------------------------------------------------
// Random input
//------------------------------------------------------------------------------------
constexpr char command_keys[] = " +=-.>,<fghprvzFHLSqx";
constexpr int extended_keys[] = {0x48, 0x50, 0x4B, 0x4D, 0x49, 0x51};

struct tallies {
    std::size_t passes = 0, keys = 0, moves = 0, button_changes = 0, saves = 0, loads = 0,
                damaged_files = 0, confirmations = 0;
};

class soak {
  public:
    soak(std::size_t passes, unsigned seed, const bytes& reference)
        : passes_(passes), rng_(seed), layout_(reference) {}

    // Passes of no input before the final save: longer than the click gate's 250 ms and a
    // short press's 60 ms at the pacer's 70 passes a second.
    static constexpr std::size_t settling_passes = 40;

    void on_frame(std::size_t frame) {
        if (failed_) {
            // Esc until the run ends: the first one may ask before quitting.
            if (headless::keys_waiting() == 0) headless::key(27);
            return;
        }
        check_layout(frame);
        const bool confirming = save_due_ && check_saved(frame);
        if (load_due_) check_loaded(frame);
        if (failed_) {
            headless::key(27);
            return;
        }
        if (confirming) {
            // The second s is alone in its pass; the final save may take one pass more.
            if (frame >= passes_ + 1) ++extra_passes_;
            return;
        }
        if (frame >= passes_ + 1 + extra_passes_) {
            headless::key(27); // after the final save was checked
            return;
        }
        t_.passes = frame;
        if (frame == passes_) {
            queue_save(); // the run ends with a save, checked in the next frame
            return;
        }
        if (frame + settling_passes >= passes_) {
            // The last passes before it take no input and let the buttons go: a click still
            // on its way (a held button's repeat, a short press the driver keeps for its
            // length) would otherwise land after the save, as it should, and the quit would
            // then ask.
            headless::set_buttons(0);
            return;
        }
        random_input();
    }

    const tallies& counts() const { return t_; }
    std::size_t extra_passes() const { return extra_passes_; }
    bool failed() const { return failed_; }
    std::size_t static_pixels() const { return layout_.pixel_count(); }

  private:
    bool chance(unsigned one_in) { return rng_() % one_in == 0; }
    int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    void fail(const std::string& what) {
        ADD_FAILURE() << what;
        failed_ = true;
    }

    void check_layout(std::size_t frame) {
        layout_.follow_color(editing().current_color);
        video_ = headless::current_video();
        long at = layout_.first_difference(video_.video.data(), mouse_x, mouse_y,
                                           !message_text().empty());
        if (at < 0) return;
        fail("pass " + std::to_string(frame) + ": static pixel (" + std::to_string(at % 320) +
             ", " + std::to_string(at / 320) + ") is " + std::to_string(video_.video[at]) +
             ", set_screen left " + std::to_string(layout_.expected_at(at)) + "; pointer at (" +
             std::to_string(mouse_x) + ", " + std::to_string(mouse_y) + "), carrying " +
             std::to_string(editing().object) + "; " + layout_.report(video_, mouse_x, mouse_y));
    }

    void queue_save() {
        headless::clear_console();
        headless::key('s');
        save_due_ = true;
        must_ask_ = save_must_ask();
        ++t_.saves;
    }

    // Whether a save must first ask: a file on disk holds bytes that this run has neither
    // loaded nor saved (a damaged file). Of a file longer than its format a load takes the
    // start, and the rest is never the document's: what counts is the start and whether
    // there is more, the format's size and one byte more.
    bool save_must_ask() const {
        auto start = [](bytes b, std::size_t size) {
            if (b.size() > size + 1) b.resize(size + 1);
            return b;
        };
        for (int k = 0; k < 3; ++k)
            if (std::filesystem::exists(names_[k]) &&
                (!known_[k] ||
                 start(read_file(names_[k]), sizes_[k]) != start(*known_[k], sizes_[k])))
                return true;
        return false;
    }

    // After a save that was checked: the files hold the document.
    void saved_files_known() {
        for (int k = 0; k < 3; ++k) known_[k] = read_file(names_[k]);
    }

    // The save of the previous pass wrote the document as it is now: nothing has changed
    // it since the keyboard section of that pass. A save that asked wrote nothing; the
    // second s confirms it.
    bool check_saved(std::size_t frame) {
        save_due_ = false;
        const bool asked = headless::console() == "s again: replace\n";
        if (asked != must_ask_) {
            fail("pass " + std::to_string(frame) + ": the save " +
                 (asked ? "asked" : "did not ask") + "; console \"" + headless::console() + "\"");
            return false;
        }
        if (asked) {
            ++t_.confirmations;
            headless::clear_console();
            headless::key('s');
            save_due_ = true;
            must_ask_ = false; // within the 4 seconds
            return true;
        }
        check_saved_files(frame);
        saved_files_known();
        return false;
    }

    void check_saved_files(std::size_t frame) {
        const bytes tiles = read_file(tile_name), m = read_file(map_name),
                    pal = read_file(palette_name);
        if (tiles.size() != tile_set_bytes || m.size() != map_bytes || pal.size() != palette_bytes)
            return fail("pass " + std::to_string(frame) + ": saved files of " +
                        std::to_string(tiles.size()) + ", " + std::to_string(m.size()) + " and " +
                        std::to_string(pal.size()) + " bytes");
        if (tiles != tiles_in_memory() || m != map_in_memory() || pal != palette_in_memory())
            return fail("pass " + std::to_string(frame) +
                        ": a saved file differs from the document");
        std::size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            (void)e;
            ++entries;
        }
        if (entries != 4)
            fail("pass " + std::to_string(frame) + ": " + std::to_string(entries) +
                 " entries in the folder after a save");
    }

    // The load of the previous pass replaced the leading bytes each file holds.
    void check_loaded(std::size_t frame) {
        load_due_ = false;
        auto leads = [](const bytes& memory, const bytes& file) {
            std::size_t n = std::min(memory.size(), file.size());
            return std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n),
                              memory.begin());
        };
        bool ok = leads(palette_in_memory(), loaded_palette_);
        if (loaded_tiles_)
            ok = ok && leads(tiles_in_memory(), *loaded_tiles_) &&
                 leads(map_in_memory(), loaded_map_);
        if (!ok)
            fail("pass " + std::to_string(frame) + ": the document does not hold what was loaded");
    }

    void queue_load() {
        headless::key('l');
        load_due_ = true;
        ++t_.loads;
        loaded_palette_ = read_file(palette_name);
        loaded_tiles_.reset();
        // What a load read counts as loaded, a file longer than its format too.
        known_[2] = loaded_palette_;
        if (std::filesystem::exists(tile_name)) {
            loaded_tiles_ = read_file(tile_name);
            loaded_map_ = read_file(map_name);
            known_[0] = *loaded_tiles_;
            known_[1] = std::filesystem::exists(map_name) ? std::optional<bytes>(loaded_map_)
                                                          : std::nullopt;
        }
    }

    // Any length from nothing to twice the size, any bytes.
    void damage_a_file() {
        const char* names[] = {tile_name, map_name, palette_name};
        const std::size_t sizes[] = {tile_set_bytes, map_bytes, palette_bytes};
        int k = below(3);
        bytes b(static_cast<std::size_t>(below(static_cast<int>(2 * sizes[k] + 2))));
        for (auto& v : b) v = static_cast<std::uint8_t>(rng_());
        write_file(names[k], b);
        ++t_.damaged_files;
    }

    void random_input() {
        headless::advance_clock(static_cast<std::uint32_t>(below(40)));
        if (chance(2)) {
            ++t_.moves;
            switch (below(16)) {
            case 0: {
                // Edges and corners, where the pointer and the carried tile are clipped.
                // (Each number drawn in a statement of its own: the order in which a call's
                // arguments are worked out is the compiler's, and the seed must give every
                // build the same input.)
                const int xs[] = {0, 1, 304, 310, 318, 319}, ys[] = {0, 1, 184, 190, 198, 199};
                const int x = xs[below(6)];
                headless::move_mouse(x, ys[below(6)]);
                break;
            }
            case 1: {
                const int x = below(2000) - 600;
                headless::move_mouse_raw(x, below(800) - 300);
                break;
            }
            default: {
                const int x = below(320);
                headless::move_mouse(x, below(200));
                break;
            }
            }
        }
        if (chance(3)) {
            ++t_.button_changes;
            headless::set_buttons(below(8));
        }
        const int r = below(1000);
        if (r < 1) {
            queue_save();
        } else if (r < 2) {
            queue_load();
        } else if (r < 3) {
            damage_a_file();
        } else if (r < 350) {
            ++t_.keys;
            headless::key(command_keys[below(sizeof command_keys - 1)]);
        } else if (r < 450) {
            ++t_.keys;
            // Any scan code but 27: an extended key whose second code is 27 ends the run.
            int scan = chance(8) ? below(256) : extended_keys[below(6)];
            headless::extended_key(scan == 27 ? 0x4D : scan);
        } else if (r < 500) {
            // Any other code: none of them may end the run or save.
            int code = 1 + below(255);
            if (code != 27 && code != 's' && code != 'l') {
                ++t_.keys;
                headless::key(code);
            }
        }
    }

    std::size_t passes_;
    std::mt19937 rng_;
    static_layout layout_;
    tallies t_;
    headless::frame video_;
    bool failed_ = false, save_due_ = false, load_due_ = false, must_ask_ = false;
    std::size_t extra_passes_ = 0;
    bytes loaded_palette_, loaded_map_;
    // Per file (tile set, map, palette): the bytes the run last loaded from it or saved to
    // it, if any. The palette is read at start-up.
    const char* names_[3] = {tile_name, map_name, palette_name};
    const std::size_t sizes_[3] = {tile_set_bytes, map_bytes, palette_bytes};
    std::optional<bytes> known_[3] = {std::nullopt, std::nullopt, read_file(palette_name)};
    std::optional<bytes> loaded_tiles_;
};

TEST(Soak, RandomInputKeepsTheLayoutAndEverySavedFile) {
    scratch_folder folder;
    write_file(font_name, soak_font());
    write_file(palette_name, pattern(palette_bytes, 2, 63));
    const bytes reference = layout_reference();
    const std::size_t passes = soak_passes();
    ASSERT_GT(passes, 0u);

    fresh_process_state();
    headless::keep_frames(0);
    headless::set_present_limit(0);
    auto s = std::make_unique<soak>(passes, soak_seed(), reference);
    test_support::editor_run run;
    run.every_pass([&](std::size_t frame) { s->on_frame(frame); });
    const int status = run.run_to_end();

    EXPECT_FALSE(s->failed());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s->counts().passes, passes);
    EXPECT_EQ(headless::present_count(), passes + 1 + s->extra_passes());
    EXPECT_TRUE(released_exactly_once());
    const tallies& t = s->counts();
    std::printf("soak: %zu passes, %zu keys, %zu moves, %zu button changes, %zu saves, %zu loads, "
                "%zu damaged files, %zu saves confirmed, %zu static pixels checked a pass\n",
                t.passes, t.keys, t.moves, t.button_changes, t.saves, t.loads, t.damaged_files,
                t.confirmations, s->static_pixels());
    headless::reset();
}

} // namespace
