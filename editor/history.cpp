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
#include <memory>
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

// A step as close_step makes it and undo and redo work on it.
struct step {
    std::vector<run> runs;
    std::vector<std::uint8_t> data; // the bytes the runs do not hold in the document now
    std::uint32_t turn = 0;         // cycling's turn that the runs' places are of
};

// Every closed step lies packed in one block of history_budget bytes, used as a ring: the
// oldest step first, on to the newest done one, then the steps undone, the last one undone
// first. Undo and redo move the boundary between the done and the undone, and the bytes
// stay where they are. A packed step is a header, each run's start and size, the bytes
// the runs hold, and its size again, so that the ring is walked from either end. Nothing
// is allocated step by step: the block is all the memory the steps take, bookkeeping
// included, and its pages come into use as the steps fill it.
struct packed_header {
    std::uint32_t size; // of the whole packed step
    std::uint32_t runs;
    std::uint32_t turn;
};
struct packed_run {
    std::uint32_t start, size;
};
constexpr std::uint32_t packed_trailer = sizeof(std::uint32_t);

std::unique_ptr<std::uint8_t[]> ring; // allocated with the first step
// Positions count the bytes ever put into the ring; a position's byte is at position %
// history_budget. The steps lie from `oldest` to `newest_end`, done before `boundary`.
std::uint64_t oldest = 0, boundary = 0, newest_end = 0;
std::size_t done_count = 0, undone_count = 0;
std::uint64_t changes = 0;

// Two differing bytes closer than this are kept in one run: a run's bookkeeping costs
// about as much.
constexpr std::uint32_t run_gap = sizeof(packed_run);

// The largest step there can be (every region of the document changed, in runs as short
// as the gap lets them be) fits in the ring, so the newest step always stays.
constexpr std::size_t document_size = palette_start + palette_size;
constexpr std::size_t largest_step =
    sizeof(packed_header) + (document_size / (1 + run_gap) + tile_count + 2) * sizeof(packed_run) +
    document_size + packed_trailer;
static_assert(largest_step <= history_budget);

// Calls `f(ring_bytes, offset, count)` for the spans of the ring that n bytes from
// position `at` lie in: one, or two where they reach across the ring's end.
template <typename F> void in_ring(std::uint64_t at, std::size_t n, F f) {
    for (std::size_t offset = 0; offset < n;) {
        const auto p = static_cast<std::size_t>((at + offset) % history_budget);
        const std::size_t count = std::min(n - offset, history_budget - p);
        f(ring.get() + p, offset, count);
        offset += count;
    }
}
void put(std::uint64_t at, const void* from, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(from);
    in_ring(at, n, [&](std::uint8_t* r, std::size_t offset, std::size_t count) {
        std::memcpy(r, bytes + offset, count);
    });
}
void get(std::uint64_t at, void* to, std::size_t n) {
    auto* bytes = static_cast<std::uint8_t*>(to);
    in_ring(at, n, [&](const std::uint8_t* r, std::size_t offset, std::size_t count) {
        std::memcpy(bytes + offset, r, count);
    });
}

std::uint64_t data_position(std::uint64_t at, const step& st) {
    return at + sizeof(packed_header) + st.runs.size() * sizeof(packed_run);
}

// The newest step: the steps undone are forgotten, and the oldest make room.
void pack(const step& st) {
    const auto size =
        static_cast<std::uint32_t>(data_position(0, st) + st.data.size() + packed_trailer);
    newest_end = boundary;
    undone_count = 0;
    while (newest_end - oldest + size > history_budget && done_count > 0) {
        packed_header h;
        get(oldest, &h, sizeof h);
        oldest += h.size;
        --done_count;
    }
    if (!ring) ring.reset(new std::uint8_t[history_budget]);
    const packed_header h{size, static_cast<std::uint32_t>(st.runs.size()), st.turn};
    std::uint64_t at = newest_end;
    put(at, &h, sizeof h);
    at += sizeof h;
    for (const run& r : st.runs) {
        const packed_run p{r.start, r.size};
        put(at, &p, sizeof p);
        at += sizeof p;
    }
    put(at, st.data.data(), st.data.size());
    put(at + st.data.size(), &size, packed_trailer);
    newest_end = boundary = newest_end + size;
    ++done_count;
}

step unpack(std::uint64_t at) {
    packed_header h;
    get(at, &h, sizeof h);
    step st;
    st.turn = h.turn;
    st.runs.reserve(h.runs);
    std::uint32_t stored = 0;
    for (std::uint32_t k = 0; k < h.runs; ++k) {
        packed_run p;
        get(at + sizeof h + k * sizeof p, &p, sizeof p);
        st.runs.push_back({p.start, p.size, stored});
        stored += p.size;
    }
    st.data.resize(stored);
    get(data_position(at, st), st.data.data(), stored);
    return st;
}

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
    oldest = boundary = newest_end = 0;
    done_count = undone_count = 0;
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
    if (!st.runs.empty()) pack(st);
}

namespace {

// Takes the packed step at `at` back into the document, or brings it back: its bytes and
// the document's change places.
void swap_in(std::uint64_t at, editing_state& s) {
    step st = unpack(at);
    swap_with_document(st);
    put(data_position(at, st), st.data.data(), st.data.size());
    ++changes;
    show_step(st, s);
}

} // namespace

bool undo(editing_state& s) {
    close_step();
    watched_count = 0; // what it changes back is no new step
    watched_used = 0;
    if (done_count == 0) return false;
    std::uint32_t size = 0;
    get(boundary - packed_trailer, &size, packed_trailer);
    boundary -= size;
    --done_count;
    ++undone_count;
    swap_in(boundary, s);
    return true;
}

bool redo(editing_state& s) {
    close_step();
    watched_count = 0;
    watched_used = 0;
    if (undone_count == 0) return false;
    packed_header h;
    get(boundary, &h, sizeof h);
    const std::uint64_t at = boundary;
    boundary += h.size;
    --undone_count;
    ++done_count;
    swap_in(at, s);
    return true;
}

std::uint64_t document_changes() {
    return changes;
}

std::size_t undo_steps() {
    return done_count;
}
std::size_t redo_steps() {
    return undone_count;
}
std::size_t history_bytes() {
    return static_cast<std::size_t>(newest_end - oldest);
}
