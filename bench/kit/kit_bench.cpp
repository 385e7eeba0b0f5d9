// The kit's operations that every frame cycle runs many times: 16 x 16 images (71 per pass
// for the strip and the map), box fills (the three color bars are cleared and refilled
// each pass) and text (the info fields). Each against the bare memory work it stands for
// (the same bytes copied or set row by row) and against the 64000-byte copy of a present.
#include "bench/common/ratio_table.h"
#include "editor/layout.h"
#include "kit/font.h"
#include "kit/graphics.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using bench::copy_64000;

// A tile with a quarter of its pixels 0, so the transparent put skips some.
std::vector<std::uint8_t> tile_image() {
    std::vector<std::uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = i % 4 == 0 ? 0 : static_cast<std::uint8_t>(i);
    return t;
}

// The bare work of a 16 x 16 opaque put: sixteen 16-byte row copies.
void rows_16x16(benchmark::State& state) {
    const auto t = tile_image();
    for (auto _ : state) {
        for (int r = 0; r < 16; ++r)
            std::memcpy(screen + (60 + r) * 320 + 100, t.data() + r * 16, 16);
        benchmark::ClobberMemory();
    }
}

void put_image_opaque(benchmark::State& state) {
    const auto t = tile_image();
    for (auto _ : state) {
        put_image(100, 60, t.data(), 16, 16, 1);
        benchmark::ClobberMemory();
    }
}

void put_image_transparent(benchmark::State& state) {
    const auto t = tile_image();
    for (auto _ : state) {
        put_image(100, 60, t.data(), 16, 16, 2);
        benchmark::ClobberMemory();
    }
}

// Half off the left edge: the clipped path.
void put_image_clipped(benchmark::State& state) {
    const auto t = tile_image();
    for (auto _ : state) {
        put_image(-8, 190, t.data(), 16, 16, 1);
        benchmark::ClobberMemory();
    }
}

// A color bar well: 8 x 64 (box option 3 fills one row more than it is told).
void rows_8x64(benchmark::State& state) {
    for (auto _ : state) {
        const rect& w = layout::red_well;
        for (int r = w.y1; r <= w.y2; ++r) std::memset(screen + r * 320 + w.x1, 0, 8);
        benchmark::ClobberMemory();
    }
}

void box_fill_8x64(benchmark::State& state) {
    for (auto _ : state) {
        const rect& w = layout::red_well;
        box(3, layout::left(w), layout::top(w), static_cast<std::int16_t>(w.x2),
            static_cast<std::int16_t>(w.y2 - 1), 0);
        benchmark::ClobberMemory();
    }
}

void rows_128x128(benchmark::State& state) {
    for (auto _ : state) {
        const rect& g = layout::tile_grid;
        for (int r = g.y1; r <= g.y2; ++r) std::memset(screen + r * 320 + g.x1, 0, 128);
        benchmark::ClobberMemory();
    }
}

void box_fill_128x128(benchmark::State& state) {
    for (auto _ : state) {
        const rect& g = layout::tile_grid;
        box(3, layout::left(g), layout::top(g), static_cast<std::int16_t>(g.x2),
            static_cast<std::int16_t>(g.y2 - 1), 0);
        benchmark::ClobberMemory();
    }
}

// The outline of a cursor ring, 7 x 7.
void box_outline_7x7(benchmark::State& state) {
    for (auto _ : state) {
        const rect r = layout::cursor_ring(1, 1);
        box(2, layout::left(r), layout::top(r), static_cast<std::int16_t>(r.x2),
            static_cast<std::int16_t>(r.y2), 7);
        benchmark::ClobberMemory();
    }
}

// Eleven glyphs of 8 x 8: the bare work is eleven 8-byte stores per row.
void rows_88x8(benchmark::State& state) {
    for (auto _ : state) {
        const rect& t = layout::title_label;
        for (int r = 0; r < 8; ++r) std::memset(screen + (t.y1 + r) * 320 + t.x1, 7, 88);
        benchmark::ClobberMemory();
    }
}

void put_string_set_pixels(benchmark::State& state) {
    for (auto _ : state) {
        put_string(layout::left(layout::title_label), layout::top(layout::title_label),
                   "Tile Editor", 7, 1);
        benchmark::ClobberMemory();
    }
}

void put_string_blank(benchmark::State& state) {
    for (auto _ : state) {
        put_string(layout::left(layout::compression_field), layout::top(layout::compression_field),
                   "           ", 4, 0);
        benchmark::ClobberMemory();
    }
}

void put_number(benchmark::State& state) {
    for (auto _ : state) {
        put_number_i(layout::left(layout::tile_number_field),
                     layout::top(layout::tile_number_field), 255, 7, 1);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!allocate_screen() || !allocate_font()) return 1;
    for (int k = 0; k < 256; ++k)
        for (int r = 0; r < 8; ++r) font[k][r] = static_cast<std::uint8_t>((k * 37 + r * 11) | 1);

    struct entry {
        const char* name;
        void (*run)(benchmark::State&);
    };
    for (const entry& e :
         {entry{"copy_64000", copy_64000}, entry{"rows_16x16", rows_16x16},
          entry{"put_image_opaque", put_image_opaque},
          entry{"put_image_transparent", put_image_transparent},
          entry{"put_image_clipped", put_image_clipped}, entry{"rows_8x64", rows_8x64},
          entry{"box_fill_8x64", box_fill_8x64}, entry{"rows_128x128", rows_128x128},
          entry{"box_fill_128x128", box_fill_128x128}, entry{"box_outline_7x7", box_outline_7x7},
          entry{"rows_88x8", rows_88x8}, entry{"put_string_set_pixels", put_string_set_pixels},
          entry{"put_string_blank", put_string_blank}, entry{"put_number", put_number}})
        benchmark::RegisterBenchmark(e.name, e.run);

    int status = bench::run_and_print(
        argc, argv,
        {{"put_image_opaque", "rows_16x16", 0, "put_image 16 x 16 opaque, vs 16 row copies"},
         {"put_image_transparent", "rows_16x16", 0,
          "put_image 16 x 16 transparent, vs 16 row copies"},
         {"put_image_clipped", "rows_16x16", 0, "put_image 16 x 16 half clipped, vs 16 row copies"},
         {"box_fill_8x64", "rows_8x64", 0, "box fill 8 x 64 (a color bar), vs 64 row sets"},
         {"box_fill_128x128", "rows_128x128", 0, "box fill 128 x 128, vs 128 row sets"},
         {"box_outline_7x7", "rows_16x16", 0, "box outline 7 x 7 (cursor ring), vs 16 row copies"},
         {"put_string_set_pixels", "rows_88x8", 0,
          "put_string 11 glyphs, set pixels, vs 8 row sets"},
         {"put_string_blank", "rows_88x8", 0, "put_string 11 spaces, clear pixels, vs 8 row sets"},
         {"put_number", "rows_88x8", 0, "put_number_i 3 digits, vs 8 row sets of 11 glyphs"},
         {"put_image_opaque", "copy_64000", 0, "put_image 16 x 16 opaque, vs the 64000-byte copy"},
         {"box_fill_8x64", "copy_64000", 0, "box fill 8 x 64, vs the 64000-byte copy"},
         {"put_string_set_pixels", "copy_64000", 0,
          "put_string 11 glyphs, vs the 64000-byte copy"}});
    free_font();
    free_screen();
    return status;
}
