/*******************************************************************************************
 *
 *   history - undo and redo of every change to the tile set, the map and the palette
 *
 *   The document is seen as one row of bytes: the 256 tiles (256 bytes each), then the
 *   map (64), then the palette (768). A step is a list of runs of that row with the bytes
 *   they held before the step; runs never cross from one tile, the map or the palette into
 *   the next, so each run is contiguous in memory.
 *
 ********************************************************************************************/
#include "editor/history.h"

#include "editor/document.h"
#include "editor/layout.h"
#include "editor/views.h"
#include "kit/palette.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace {

//------------------------------------------------------------------------------------
// The document as one row of bytes
//------------------------------------------------------------------------------------
constexpr std::uint32_t tile_count = datafile::tile_count;
constexpr std::uint32_t tile_size = datafile::tile_bytes;
constexpr std::uint32_t map_start = datafile::tile_set_bytes;
constexpr std::uint32_t map_size = sizeof map;
constexpr std::uint32_t palette_start = map_start + map_size;
constexpr std::uint32_t palette_size = sizeof palette;

std::uint8_t* document_at(std::uint32_t offset) {
    if (offset < map_start) return tile[offset / tile_size] + offset % tile_size;
    if (offset < palette_start) return map + (offset - map_start);
    return palette + (offset - palette_start);
}

// Cycling moves the colors of entries 248-255 while the history keeps them: a byte kept at
// cycling turn `turn` belongs where that color sits now.
std::uint32_t now_at(std::uint32_t offset, std::uint32_t turn) {
    if (offset < palette_start) return offset;
    const std::uint32_t at = offset - palette_start;
    const auto entry =
        static_cast<std::uint32_t>(cycled_entry(static_cast<int>(at / 3), cycle_turns - turn));
    return palette_start + entry * 3 + at % 3;
}

// A part of the document that one command can change as a whole: a tile, the map or the
// palette.
struct region {
    std::uint32_t start = 0, size = 0;
};

//------------------------------------------------------------------------------------
// What a command section may change, as it was before the section
//------------------------------------------------------------------------------------
// Usually the current tile, the strip's tiles, the map and the palette; the whole document
// for a load.
constexpr int most_watched = tile_count + 2;
region watched[most_watched];
int watched_count = 0;
std::uint8_t watched_bytes[tile_count * tile_size + map_size + palette_size];
std::uint32_t watched_at[most_watched]; // where each region's copy is in watched_bytes
std::uint32_t watched_used = 0;         // bytes of watched_bytes in use

void watch(region r) {
    for (int k = 0; k < watched_count; ++k)
        if (watched[k].start == r.start) return;
    watched[watched_count] = r;
    watched_at[watched_count] = watched_used;
    std::memcpy(watched_bytes + watched_used, document_at(r.start), r.size);
    watched_used += r.size;
    ++watched_count;
}

//------------------------------------------------------------------------------------
// The open step: each region it touched, with its bytes from before the step
//------------------------------------------------------------------------------------
struct touched_region {
    region where;
    std::vector<std::uint8_t> before;
    std::uint32_t turn; // cycling's turn when `before` was taken
};
std::vector<touched_region> open_step;

//------------------------------------------------------------------------------------
// Closed steps
//------------------------------------------------------------------------------------
struct run {
    std::uint32_t start;  // in the document row
    std::uint32_t size;   // bytes
    std::uint32_t stored; // where its bytes are in the step's data
};

struct step {
    std::vector<run> runs;
    std::vector<std::uint8_t> data; // the bytes the runs do not hold in the document now
    std::uint32_t turn = 0;         // cycling's turn that the runs' places are of
    std::size_t bytes() const {
        return sizeof(step) + runs.capacity() * sizeof(run) + data.capacity();
    }
};

std::deque<step> done;    // oldest first
std::vector<step> undone; // the last one undone at the back
std::size_t held = 0;     // bytes of every step in both lists
std::uint64_t changes = 0;

// Two differing bytes closer than this are kept in one run: a run's bookkeeping costs
// about as much.
constexpr std::uint32_t run_gap = sizeof(run);

void add_runs(step& st, const touched_region& t) {
    const std::uint8_t* now = document_at(t.where.start);
    std::uint32_t i = 0;
    const std::uint32_t n = t.where.size;
    while (i < n) {
        if (now[i] == t.before[i]) {
            ++i;
            continue;
        }
        std::uint32_t end = i + 1, same = 0;
        for (std::uint32_t k = end; k < n && same < run_gap; ++k) {
            if (now[k] != t.before[k])
                end = k + 1, same = 0;
            else
                ++same;
        }
        st.runs.push_back({t.where.start + i, end - i, static_cast<std::uint32_t>(st.data.size())});
        st.data.insert(st.data.end(), t.before.begin() + i, t.before.begin() + end);
        i = end;
    }
}

void drop_oldest_over_budget() {
    // The newest step always stays, however large it is.
    while (held > history_budget && done.size() > 1) {
        held -= done.front().bytes();
        done.pop_front();
    }
}

void forget_undone() {
    for (const step& st : undone) held -= st.bytes();
    undone.clear();
}

// Swaps each run's stored bytes with the document's: afterwards the document holds what
// it held before the step (undo) or after it (redo), and the step the other side.
void swap_with_document(step& st) {
    for (const run& r : st.runs) {
        if (r.start < palette_start) {
            std::swap_ranges(st.data.begin() + r.stored, st.data.begin() + r.stored + r.size,
                             document_at(r.start));
            continue;
        }
        for (std::uint32_t i = 0; i < r.size; ++i)
            std::swap(st.data[r.stored + i], *document_at(now_at(r.start + i, st.turn)));
    }
}

// The palette as it was when the open step first saw it, turned as cycling has turned it
// since: what it would hold now but for the step's changes.
void turn_to_now(touched_region& t) {
    if (t.where.start != palette_start || t.turn == cycle_turns) return;
    const std::vector<std::uint8_t> then = t.before;
    for (std::uint32_t i = 0; i < t.where.size; ++i)
        t.before[now_at(palette_start + i, t.turn) - palette_start] = then[i];
    t.turn = cycle_turns;
}

// Redraws what the step changed as the commands that make such changes do, and brings
// the changed tile (or color) forward.
void show_step(const step& st, editing_state& s) {
    bool tile_changed = false, current_changed = false, palette_changed = false;
    bool current_color_changed = false;
    std::uint8_t first_tile = 0, first_color = 0;
    for (const run& r : st.runs) {
        if (r.start < map_start) {
            const auto n = static_cast<std::uint8_t>(r.start / tile_size);
            if (!tile_changed) first_tile = n;
            tile_changed = true;
            current_changed = current_changed || n == s.current_tile;
        } else if (r.start >= palette_start) {
            // Each color the run holds, where it sits now.
            for (std::uint32_t at = r.start; at < r.start + r.size;
                 at += 3 - (at - palette_start) % 3) {
                const auto color =
                    static_cast<std::uint8_t>((now_at(at, st.turn) - palette_start) / 3);
                if (!palette_changed) first_color = color;
                palette_changed = true;
                current_color_changed = current_color_changed || color == s.current_color;
            }
        }
    }
    if (tile_changed) {
        if (!current_changed) s.current_tile = first_tile;
        // The strip shows the tile as a right-click on the map brings it.
        s.current_page = layout::strip_start_showing(s.current_tile, s.current_page);
        update_tile_grid(s.current_tile);
    }
    if (palette_changed) {
        if (!current_color_changed) s.current_color = first_color;
        set_palette();
        show_palette_information(s.current_color);
    }
}

} // namespace

void clear_history() {
    open_step.clear();
    done.clear();
    undone.clear();
    held = 0;
    watched_count = 0;
    watched_used = 0;
}

void watch_changes(const editing_state& s) {
    watched_count = 0;
    watched_used = 0;
    watch({s.current_tile * tile_size, tile_size});
    for (int k = 0; k < layout::strip_slots; ++k)
        watch({((s.current_page + k) % tile_count) * tile_size, tile_size});
    watch({map_start, map_size});
    watch({palette_start, palette_size});
}

void watch_tile(std::uint8_t n) {
    watch({n * tile_size, tile_size});
}

void watch_whole_document() {
    for (int n = 0; n < 256; ++n) watch_tile(static_cast<std::uint8_t>(n));
    watch({map_start, map_size});
    watch({palette_start, palette_size});
}

void note_changes() {
    for (int k = 0; k < watched_count; ++k) {
        const region r = watched[k];
        const std::uint8_t* before = watched_bytes + watched_at[k];
        if (std::memcmp(document_at(r.start), before, r.size) == 0) continue;
        ++changes;
        // A region the open step already holds keeps its bytes from the step's start.
        bool known = std::any_of(open_step.begin(), open_step.end(),
                                 [&](const touched_region& t) { return t.where.start == r.start; });
        if (!known)
            open_step.push_back(
                {r, std::vector<std::uint8_t>(before, before + r.size), cycle_turns});
    }
    watched_count = 0;
    watched_used = 0;
}

void close_step() {
    if (open_step.empty()) return;
    step st;
    st.turn = cycle_turns;
    for (touched_region& t : open_step) {
        turn_to_now(t);
        add_runs(st, t);
    }
    open_step.clear();
    // A step that changed things and changed them back is no step.
    if (st.runs.empty()) return;
    st.runs.shrink_to_fit();
    st.data.shrink_to_fit();
    forget_undone();
    held += st.bytes();
    done.push_back(std::move(st));
    drop_oldest_over_budget();
}

namespace {

// Takes the newest step of `from` back into the document and makes it the newest of `to`:
// undo from the done steps to the undone, redo the other way.
template <typename From, typename To> bool swap_step(From& from, To& to, editing_state& s) {
    close_step();
    watched_count = 0; // what it changes back is no new step
    watched_used = 0;
    if (from.empty()) return false;
    step st = std::move(from.back());
    from.pop_back();
    swap_with_document(st);
    ++changes;
    show_step(st, s);
    to.push_back(std::move(st));
    return true;
}

} // namespace

bool undo(editing_state& s) {
    return swap_step(done, undone, s);
}

bool redo(editing_state& s) {
    return swap_step(undone, done, s);
}

std::uint64_t document_changes() {
    return changes;
}

std::size_t undo_steps() {
    return done.size();
}
std::size_t redo_steps() {
    return undone.size();
}
std::size_t history_bytes() {
    return held;
}
