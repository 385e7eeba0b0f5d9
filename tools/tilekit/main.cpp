/*******************************************************************************************
 *
 *   tilekit - the tile editor's command-line companion
 *
 *   Converts the editor's four raw files (tile set, map, palette, font) to and from the
 *   formats artists use: PNG sheets, Tiled maps, palette files of paint programs and
 *   Linux console fonts. Commands are "tilekit <noun> <verb>", in the manner of git.
 *
 *   Exit status: 0 on success, 1 when an input is refused or an output cannot be written,
 *   2 for a bad command line. Outputs are written all together or not at all.
 *
 ********************************************************************************************/
#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/engine_export.h"
#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/palette_formats.h"
#include "tools/tilekit/png_image.h"
#include "tools/tilekit/psf_font.h"
#include "tools/tilekit/sheet_layout.h"
#include "tools/tilekit/tile_sheet.h"
#include "tools/tilekit/tiled.h"

#include <cstdio>
#include <filesystem>

#include <SDL.h>
#include <SDL_image.h>
#include <gif_lib.h>
#include <map>
#include <optional>
#include <png.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tilekit;
namespace fs = std::filesystem;

constexpr int exit_ok = 0;
constexpr int exit_refused = 1;
constexpr int exit_usage = 2;

// The editor's own file names, used whenever an input is not named.
const std::string default_tiles = datafile::file_name(datafile::tile_set_format);
const std::string default_map = datafile::file_name(datafile::map_format);
const std::string default_palette = datafile::file_name(datafile::palette_format);
const std::string default_font = datafile::file_name(datafile::font_format);

class usage_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

//------------------------------------------------------------------------------------
// Command-line options
//------------------------------------------------------------------------------------
struct option {
    char short_name; // 0 when there is none
    const char* long_name;
    bool takes_value;
};

constexpr option opt_tiles{'t', "tiles", true};
constexpr option opt_map{'m', "map", true};
constexpr option opt_palette{'p', "palette", true};
constexpr option opt_font{'f', "font", true};
constexpr option opt_output{'o', "output", true};
constexpr option opt_palette_out{0, "palette-out", true};
constexpr option opt_tiles_out{0, "tiles-out", true};
constexpr option opt_tileset{0, "tileset", true};
constexpr option opt_scale{'s', "scale", true};
constexpr option opt_format{0, "format", true};
constexpr option opt_name{0, "name", true};
constexpr option opt_act_trailer{0, "act-trailer", false};
constexpr option opt_psf_version{0, "psf-version", true};
constexpr option opt_columns{0, "columns", true};
constexpr option opt_margin{0, "margin", true};
constexpr option opt_spacing{0, "spacing", true};
constexpr option opt_range{0, "range", true};
constexpr option opt_split{0, "split", true};
constexpr option opt_animate{0, "animate", false};
constexpr option opt_swatch{0, "swatch", true};
constexpr option opt_strip{0, "strip", false};
constexpr option opt_asm{0, "asm", false};

struct arguments {
    std::map<std::string, std::string> values; // by long name; flags hold ""
    std::vector<std::string> inputs;

    bool has(const option& o) const { return values.count(o.long_name) != 0; }
    std::string get(const option& o, const std::string& fallback) const {
        const auto found = values.find(o.long_name);
        return found == values.end() ? fallback : found->second;
    }
    std::string required(const option& o) const {
        if (!has(o)) throw usage_error(std::string("--") + o.long_name + " is required");
        return get(o, "");
    }
};

arguments parse_arguments(const std::vector<std::string>& words,
                          const std::vector<option>& allowed) {
    arguments args;
    bool options_ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (options_ended || word.size() < 2 || word[0] != '-') {
            args.inputs.push_back(word);
            continue;
        }
        if (word == "--") {
            options_ended = true;
            continue;
        }
        std::string name = word, value;
        bool has_value = false;
        const option* match = nullptr;
        if (word[1] == '-') {
            name = word.substr(2);
            const std::size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                has_value = true;
            }
            for (const option& o : allowed)
                if (name == o.long_name) match = &o;
        } else {
            for (const option& o : allowed)
                if (o.short_name != 0 && word[1] == o.short_name) match = &o;
            if (match && word.size() > 2) { // -oFILE
                value = word.substr(2);
                has_value = true;
            }
        }
        if (!match) throw usage_error("unknown option " + word);
        if (match->takes_value && !has_value) {
            if (i + 1 == words.size()) throw usage_error("option " + word + " needs a value");
            value = words[++i];
        } else if (!match->takes_value && has_value) {
            throw usage_error("option --" + name + " takes no value");
        }
        if (args.has(*match)) throw usage_error("option " + word + " is given twice");
        args.values[match->long_name] = value;
    }
    return args;
}

std::string one_input(const arguments& args, const char* what) {
    if (args.inputs.empty()) throw usage_error(std::string("name the ") + what + " to read");
    if (args.inputs.size() > 1) throw usage_error("unexpected argument " + args.inputs[1]);
    return args.inputs[0];
}

void no_inputs(const arguments& args) {
    if (!args.inputs.empty())
        throw usage_error("unexpected argument " + args.inputs[0] +
                          " (inputs of this command are named with options)");
}

void print_notes(const notes& remarks) {
    for (const std::string& n : remarks) std::fprintf(stderr, "tilekit: note: %s\n", n.c_str());
}

std::string stem_of(const std::string& file) {
    return fs::path(file).stem().string();
}

// A whole-number option within lo-hi, or `fallback` when it is not given.
unsigned number_option(const arguments& args, const option& o, unsigned fallback, unsigned lo,
                       unsigned hi) {
    if (!args.has(o)) return fallback;
    const std::string text = args.get(o, "");
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoul(text) < lo ||
        std::stoul(text) > hi)
        throw usage_error(std::string("--") + o.long_name + " takes a whole number from " +
                          std::to_string(lo) + " to " + std::to_string(hi));
    return unsigned(std::stoul(text));
}

// --columns, --margin and --spacing, and --range where the command takes it.
sheet_layout layout_of(const arguments& args) {
    sheet_layout layout;
    layout.columns = number_option(args, opt_columns, layout.columns, 1, largest_columns);
    layout.margin = number_option(args, opt_margin, 0, 0, largest_gap);
    layout.spacing = number_option(args, opt_spacing, 0, 0, largest_gap);
    if (args.has(opt_range)) {
        try {
            parse_range(args.get(opt_range, ""), layout);
        } catch (const error& e) {
            throw usage_error(e.what());
        }
    }
    return layout;
}

// The picture format of an output: --format when given, else the extension; standard
// output and names with no picture extension are PNG.
image_format picture_format(const arguments& args, const std::string& output) {
    if (args.has(opt_format)) {
        const std::string name = args.get(opt_format, "");
        const auto named = image_format_of("x." + name);
        if (!named || name == "iff" || name == "ilbm")
            throw usage_error("unknown --format " + name + " (png, gif, bmp, pcx or lbm)");
        return *named;
    }
    // Any other name gets PNG, as it always has.
    return image_format_of(output).value_or(image_format::png);
}

// The picture as the output's format wants it; with --animate a looping GIF of the
// editor's color cycling, one frame per step. A picture the format cannot hold is refused
// with the output's name.
bytes picture_file(const picture& image, image_format format, const palette& pal, bool animate,
                   const std::string& output) {
    try {
        return animate ? encode_cycling_gif(image, pal) : encode_image(image, format);
    } catch (const error& e) {
        throw error((output == "-" ? std::string("standard output") : output) + ": " + e.what());
    }
}

void check_animate(const arguments& args, image_format format) {
    if (args.has(opt_animate) && format != image_format::gif)
        throw usage_error("--animate writes a GIF; give an output ending in .gif");
}

// A picture read from disk after its header was checked against the size wanted, so a
// file that declares a huge picture takes no memory.
// How much of a picture file is read: PNG keeps its own ceiling; the DOS formats, which
// may be stored uncompressed, have a larger one.
const input_kind& picture_kind(const fs::path& file) {
    const auto format = image_format_of(file);
    return !format || *format == image_format::png ? png_input : picture_input;
}

// A picture read from disk after its header was checked against the size the layout
// takes, so a file that declares a huge picture takes no memory.
picture read_picture(const fs::path& file, const sheet_layout& layout) {
    const bytes data = read_file(file, picture_kind(file));
    const image_header header = read_image_header(data, file.string());
    const sheet_layout standard;
    if (layout.columns == standard.columns && layout.margin == 0 && layout.spacing == 0 &&
        layout.count() == standard.count())
        check_sheet_size(header.width, header.height, file.string());
    if (header.width != layout.width() || header.height != layout.height())
        throw error(file.string() + ": is " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) + " pixels; " + std::to_string(layout.width()) +
                    " x " + std::to_string(layout.height()) + " are wanted here");
    return decode_image(data, file.string());
}

std::string split_name(unsigned t) {
    char name[16];
    std::snprintf(name, sizeof name, "tile-%03u.png", t);
    return name;
}

//------------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------------
int tiles_export(const arguments& args) {
    no_inputs(args);
    sheet_layout layout = layout_of(args);
    layout.scale = number_option(args, opt_scale, 1, 1, largest_sheet_scale);
    if (args.has(opt_split) && args.has(opt_output))
        throw usage_error("--output and --split exclude each other");
    if (!args.has(opt_split)) args.required(opt_output);
    if (args.has(opt_split) && (args.has(opt_animate) || args.has(opt_format)))
        throw usage_error("--split writes PNG files; --animate and --format do not apply");
    const tile_set tiles = read_tile_set(args.get(opt_tiles, default_tiles));
    const palette pal = read_palette(args.get(opt_palette, default_palette));
    output_files out;
    if (args.has(opt_split)) {
        const fs::path folder = args.get(opt_split, "");
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw error(folder.string() + ": cannot make the folder: " + ec.message());
        for (unsigned t = layout.first; t <= layout.last; ++t)
            out.add(folder / split_name(t), encode_png(tile_picture(tiles, pal, t, layout.scale)));
    } else {
        const std::string output = args.get(opt_output, "");
        const image_format format = picture_format(args, output);
        check_animate(args, format);
        out.add(output, picture_file(layout_picture(tiles, pal, layout), format, pal,
                                     args.has(opt_animate), output));
    }
    out.commit();
    return exit_ok;
}

int tiles_import(const arguments& args) {
    const std::string output = args.required(opt_output);
    if (args.has(opt_palette) && args.has(opt_palette_out))
        throw usage_error("--palette and --palette-out exclude each other");
    if (args.has(opt_scale))
        throw usage_error("--scale is for export only; a scaled sheet cannot be read back");
    const sheet_layout layout = layout_of(args);
    if (args.has(opt_split)) {
        no_inputs(args);
        if (args.has(opt_columns) || args.has(opt_margin) || args.has(opt_spacing))
            throw usage_error("--split reads one file per tile; --columns, --margin and "
                              "--spacing do not apply");
    }
    const std::string sheet = args.has(opt_split) ? "" : one_input(args, "tile sheet");
    // A part of the set goes into the rest of an existing tile set.
    const bool whole = layout.first == 0 && layout.last == tile_count - 1;
    tile_set tiles =
        whole ? tile_set(tile_set_bytes) : read_tile_set(args.get(opt_tiles, default_tiles));
    if (whole && args.has(opt_tiles))
        throw usage_error("--tiles names the tile set a --range goes into");
    palette pal{};
    if (!args.has(opt_palette_out)) pal = read_palette(args.get(opt_palette, default_palette));
    const palette* against = args.has(opt_palette_out) ? nullptr : &pal;
    notes remarks;
    palette taken{};
    if (args.has(opt_split)) {
        const fs::path folder = args.get(opt_split, "");
        sheet_layout one;
        one.columns = 1;
        for (unsigned t = layout.first; t <= layout.last; ++t) {
            const fs::path file = folder / split_name(t);
            one.first = one.last = t;
            palette this_one{};
            tiles_from_layout(read_picture(file, one), one, against, &this_one, tiles,
                              file.string(), t == layout.first ? &remarks : nullptr);
            // Without a palette to match, every tile's indices must mean the same colors.
            if (!against && t != layout.first && this_one != taken)
                throw error(file.string() + ": its palette is not the one of " +
                            (folder / split_name(layout.first)).string() +
                            "; the tiles of one set share one palette");
            taken = this_one;
        }
    } else {
        const picture image = read_picture(sheet, layout);
        tiles_from_layout(image, layout, against, &taken, tiles, sheet, &remarks);
    }
    output_files out;
    out.add(output, tiles);
    if (args.has(opt_palette_out))
        out.add(args.get(opt_palette_out, ""), bytes(taken.begin(), taken.end()));
    out.commit();
    print_notes(remarks);
    return exit_ok;
}

int map_export(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const auto format = tiled_format_of(output);
    if (!format) throw usage_error("the output must end in .tmx (XML) or .tmj (JSON)");
    const std::string tiles_file = args.get(opt_tiles, default_tiles);
    const std::string map_file = args.get(opt_map, default_map);
    const std::string stem = args.get(opt_tileset, stem_of(tiles_file));
    if (stem.empty() || stem.find('/') != std::string::npos)
        throw usage_error("--tileset takes a file name without folder or extension");
    const map_cells cells = read_map(map_file);
    const tile_set tiles = read_tile_set(tiles_file);
    const palette pal = read_palette(args.get(opt_palette, default_palette));
    const tiled_export files =
        export_tiled(cells, tiles, pal, *format, stem, stem_of(map_file), layout_of(args));
    const fs::path folder = fs::path(output).parent_path();
    output_files out;
    out.add(output, files.map);
    out.add(folder / files.tileset_file, files.tileset);
    out.add(folder / files.image_file, files.image);
    out.commit();
    return exit_ok;
}

int map_import(const arguments& args) {
    const std::string input = one_input(args, "Tiled map");
    const std::string output = args.required(opt_output);
    const bool with_tiles = args.has(opt_tiles_out);
    if (!with_tiles && (args.has(opt_palette) || args.has(opt_palette_out)))
        throw usage_error("--palette and --palette-out only apply together with --tiles-out");
    if (args.has(opt_palette) && args.has(opt_palette_out))
        throw usage_error("--palette and --palette-out exclude each other");
    const tiled_map map = read_tiled_map(input);
    notes remarks;
    output_files out;
    out.add(output, bytes(map.cells.begin(), map.cells.end()));
    if (with_tiles) {
        fs::path image_file;
        const tiled_tileset tileset = read_tiled_tileset(map, input, image_file);
        const bytes image_data = read_file(image_file, picture_kind(image_file));
        const image_header header = read_image_header(image_data, image_file.string());
        tileset_layout(tileset, header.width, header.height, image_file.string());
        const picture image = decode_image(image_data, image_file.string());
        const std::string name = image_file.string();
        if (args.has(opt_palette_out)) {
            palette taken{};
            out.add(args.get(opt_tiles_out, ""),
                    tiles_from_tileset(tileset, image, nullptr, &taken, name, &remarks));
            out.add(args.get(opt_palette_out, ""), bytes(taken.begin(), taken.end()));
        } else {
            const palette pal = read_palette(args.get(opt_palette, default_palette));
            out.add(args.get(opt_tiles_out, ""),
                    tiles_from_tileset(tileset, image, &pal, nullptr, name, &remarks));
        }
    }
    out.commit();
    print_notes(remarks);
    return exit_ok;
}

int map_render(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const unsigned scale = number_option(args, opt_scale, 1, 1, largest_scale);
    const image_format format = picture_format(args, output);
    check_animate(args, format);
    const map_cells cells = read_map(args.get(opt_map, default_map));
    const tile_set tiles = read_tile_set(args.get(opt_tiles, default_tiles));
    const palette pal = read_palette(args.get(opt_palette, default_palette));
    output_files out;
    out.add(output, picture_file(map_picture(cells, tiles, pal, scale), format, pal,
                                 args.has(opt_animate), output));
    out.commit();
    return exit_ok;
}

palette_format chosen_format(const arguments& args, const std::string& file,
                             std::optional<palette_format> sniffed) {
    if (args.has(opt_format)) {
        const auto named = palette_format_named(args.get(opt_format, ""));
        if (!named)
            throw usage_error("unknown --format " + args.get(opt_format, "") +
                              " (gpl, jasc, hex or act)");
        return *named;
    }
    if (sniffed) return *sniffed;
    if (const auto by_name = palette_format_of(file)) return *by_name;
    throw usage_error("cannot tell the palette format of " + file +
                      " from its name; give --format gpl, jasc, hex or act");
}

int palette_export(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const std::string input = args.get(opt_palette, default_palette);
    const auto picture_kind = args.has(opt_format) ? std::nullopt : image_format_of(output);
    if (picture_kind) {
        if (args.has(opt_act_trailer) || args.has(opt_name))
            throw usage_error("--act-trailer and --name apply to palette files, not pictures");
        const bool strip = args.has(opt_strip);
        const unsigned swatch = number_option(args, opt_swatch, strip ? 1 : 16, 1, largest_swatch);
        const palette pal = read_palette(input);
        output_files out;
        out.add(output, encode_image(palette_picture(pal, swatch, strip), *picture_kind));
        out.commit();
        return exit_ok;
    }
    if (args.has(opt_swatch) || args.has(opt_strip))
        throw usage_error("--swatch and --strip apply to pictures (" +
                          std::string(image_extensions) + ")");
    const palette_format format = chosen_format(args, output, std::nullopt);
    if (args.has(opt_act_trailer) && format != palette_format::act)
        throw usage_error("--act-trailer applies only to the act format");
    const palette pal = read_palette(input);
    output_files out;
    out.add(output, write_palette_as(pal, format, args.get(opt_name, stem_of(input)),
                                     args.has(opt_act_trailer)));
    out.commit();
    return exit_ok;
}

// The palette of an indexed picture, whatever its size: only its header and colors matter,
// but a picture that could not be decoded in reasonable memory is refused first.
palette palette_of_picture(const bytes& data, const std::string& name, notes* remarks) {
    const image_header header = read_image_header(data, name);
    if (!header.indexed)
        throw error(name + ": is a " + image_format_name(header.format) +
                    " picture without a palette (its pixels carry colors); save it with a "
                    "palette of up to 256 colors");
    constexpr unsigned largest_side = 4096;
    if (header.width > largest_side || header.height > largest_side)
        throw error(name + ": declares " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) +
                    " pixels; a palette is taken from pictures "
                    "of up to 4096 x 4096");
    const picture image = decode_image(data, name);
    if (!image.indexed) throw error(name + ": has no palette");
    palette taken{};
    notes own;
    // Only the colors are wanted: one pixel of index 0 carries them, so that a picture with
    // translucent or unused colors still gives its palette.
    picture colors_only;
    colors_only.width = colors_only.height = 1;
    colors_only.indexed = true;
    colors_only.pixels = {0};
    colors_only.colors = image.colors;
    for (rgba& c : colors_only.colors) c.a = 255;
    take_indices(colors_only, taken, name, &own);
    if (remarks) remarks->insert(remarks->end(), own.begin(), own.end());
    return taken;
}

int palette_import(const arguments& args) {
    const std::string input = one_input(args, "palette file");
    const std::string output = args.required(opt_output);
    if (args.has(opt_format)) chosen_format(args, input, std::nullopt); // a bad name exits 2
    // Pictures may be larger than palette files; the name tells which ceiling applies.
    const bytes data =
        read_file(input, image_format_of(input) ? picture_kind(input) : palette_file_input);
    notes remarks;
    palette pal{};
    if (!args.has(opt_format) && sniff_image_format(data)) {
        pal = palette_of_picture(data, input, &remarks);
    } else {
        // A .pal may be JASC text or a raw table; the content decides before the name does.
        const palette_format format = chosen_format(args, input, sniff_palette_format(data));
        if (format == palette_format::jasc && !sniff_palette_format(data) && !args.has(opt_format))
            throw error(input + ": not a JASC-PAL palette; for a raw table of 8-bit colors give "
                                "--format act");
        pal = read_palette_as(data, format, input, &remarks);
    }
    output_files out;
    out.add(output, bytes(pal.begin(), pal.end()));
    out.commit();
    print_notes(remarks);
    return exit_ok;
}

int font_import(const arguments& args) {
    const std::string input = one_input(args, "PSF font");
    const std::string output = args.required(opt_output);
    notes remarks;
    const font glyphs = font_from_psf(read_file(input, psf_input), input, &remarks);
    output_files out;
    out.add(output, bytes(glyphs.begin(), glyphs.end()));
    out.commit();
    print_notes(remarks);
    return exit_ok;
}

int font_export(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const std::string version = args.get(opt_psf_version, "2");
    if (version != "1" && version != "2") throw usage_error("--psf-version takes 1 or 2");
    const font glyphs = read_font(args.get(opt_font, default_font));
    const bool compress = fs::path(output).extension() == ".gz";
    output_files out;
    out.add(output, psf_from_font(glyphs, version == "1" ? 1 : 2, compress));
    out.commit();
    return exit_ok;
}

int export_c(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const std::string tiles_file = args.get(opt_tiles, default_tiles);
    const std::string map_file = args.get(opt_map, default_map);
    const std::string palette_file = args.get(opt_palette, default_palette);
    const std::string name =
        args.get(opt_name, output == standard_output ? "level" : identifier_from(stem_of(output)));
    if (!is_identifier(name))
        throw usage_error("--name " + name +
                          " is not a C identifier (letters, digits and _, "
                          "not starting with a digit)");
    const tile_set tiles = read_tile_set(tiles_file);
    const map_cells cells = read_map(map_file);
    const palette pal = read_palette(palette_file);
    const engine_data data{&tiles, &cells, &pal, name,
                           stem_of(tiles_file) + fs::path(tiles_file).extension().string() + ", " +
                               fs::path(map_file).filename().string() + " and " +
                               fs::path(palette_file).filename().string()};
    output_files out;
    out.add(output, args.has(opt_asm) ? nasm_source(data) : c_header(data));
    out.commit();
    return exit_ok;
}

//------------------------------------------------------------------------------------
// The table of commands and their help
//------------------------------------------------------------------------------------
struct command {
    const char* noun;
    const char* verb;
    const char* summary;
    const char* help;
    std::vector<option> options;
    int (*run)(const arguments&);
};

const std::vector<command>& commands() {
    static const std::vector<command> table = {
        {"tiles",
         "export",
         "tile set + palette -> sheet picture (.png .gif .bmp .pcx .lbm), or one file a tile",
         R"(Usage: tilekit tiles export -o SHEET|- [-t TILES] [-p PALETTE] [--columns N]
                           [--margin M] [--spacing S] [--range FIRST-LAST] [--scale K]
                           [--format FORMAT] [--animate]
       tilekit tiles export --split FOLDER [-t TILES] [-p PALETTE] [--range FIRST-LAST]
                           [--scale K]

Writes the tiles as one indexed picture, 16 tiles a row by default: tile t of the range
at column (t - FIRST) % N, row (t - FIRST) / N. Each pixel is the palette index the tile
stores; the picture's palette is the editor palette with each 6-bit component v shown as
the display shows it, (v << 2) | (v >> 4). The default is 256 x 256 pixels.

The layout follows Tiled's tileset settings: a tile starts at x = M + c * (16 + S) and
y = M + r * (16 + S); the sheet is 2M + N * 16 + (N - 1) * S wide (N is the number of
tiles when the range is shorter than a row) and as high as its rows need. Margin,
spacing and empty cells are palette index 0. --scale repeats every pixel K times across
and down, for sharing; such a sheet does not import.

Formats, chosen by the output's extension (or --format; other names and standard output
get PNG):
  .png   8-bit indexed PNG
  .gif   GIF89a, 256 colors; with --animate a looping animation of the editor's color
         cycling: one frame per step, 25 hundredths of a second each, 4 frames, frame k
         showing the colors after k steps (entries 248-251 and 252-255 rotate)
  .bmp   Windows bitmap, 8 bits per pixel, uncompressed
  .pcx   ZSoft PCX version 5, 8 bits, the 256-color palette at the end
  .lbm   IFF ILBM (Deluxe Paint), 8 bit planes, with the editor's two cycling ranges as
         CRNG chunks at its pace (rate 1092, 4 steps a second) and direction (reverse)
With --split every tile of the range goes to its own 16 x 16 PNG, FOLDER/tile-000.png to
FOLDER/tile-255.png (the folder is made when missing).

Limits: --columns 1-256, --margin and --spacing 0-64 pixels, --range within 0-255,
--scale 1-8.

Options:
  -o, --output FILE       the picture to write; - for standard output
  -t, --tiles FILE        tile set file (default til16-16.til)
  -p, --palette FILE      palette file (default mode13h.pal)
      --columns N         tiles in a row (default 16)
      --margin M          pixels around the tiles (default 0)
      --spacing S         pixels between neighbouring tiles (default 0)
      --range FIRST-LAST  the tiles to write, as 16-31, or one tile (default 0-255)
      --scale K           whole-pixel enlargement (default 1)
      --format FORMAT     png, gif, bmp, pcx or lbm, whatever the output's name
      --animate           write the color cycling as a looping GIF
      --split FOLDER      one PNG file per tile instead of a sheet
)",
         {opt_output, opt_tiles, opt_palette, opt_columns, opt_margin, opt_spacing, opt_range,
          opt_scale, opt_format, opt_animate, opt_split},
         tiles_export},
        {"tiles",
         "import",
         "sheet picture (.png .gif .bmp .pcx .lbm) or one file a tile -> tile set",
         R"(Usage: tilekit tiles import SHEET -o TILES|- [-p PALETTE | --palette-out FILE]
                           [--columns N] [--margin M] [--spacing S]
                           [--range FIRST-LAST [-t TILES]]
       tilekit tiles import --split FOLDER -o TILES|- [-p PALETTE | --palette-out FILE]
                           [--range FIRST-LAST [-t TILES]]

Reads a sheet laid out as 'tiles export' writes it with the same --columns, --margin,
--spacing and --range; the picture must be exactly that size (256 x 256 by default).
Only the tiles are read: margin and spacing may hold any color. With --split the tiles
come from FOLDER/tile-000.png ... (those of the range), each 16 x 16.

Formats, told by the file's content: PNG (any color type), GIF (its first image), BMP,
PCX and IFF ILBM or PBM; a file cut short or without its palette is refused. A picture
that declares another size is refused before its pixels are read.

By default every pixel's color must be the display color of an entry of the palette
(default mode13h.pal). An indexed pixel keeps its index when the picture's color for
that index is the palette's own, so a sheet written by 'tiles export' comes back byte for
byte; any other color, as in an RGB picture or one a paint program re-indexed, becomes
the lowest palette entry that shows it.

With --palette-out the picture must be indexed: its indices are taken as they are and its
own palette is written to FILE as the new editor palette, each 8-bit component brought
to the 6-bit level whose display value is nearest (the darker one on a tie). With
--split every file must then carry the same palette.

A --range other than 0-255 replaces only those tiles of the tile set named by -t
(default til16-16.til) and writes the whole set to TILES.

Refused: other sizes, more than 256 colors, colors not in the palette, transparent
pixels, --scale (a scaled sheet has no one pixel per tile pixel).

Limits: --columns 1-256, --margin and --spacing 0-64 pixels, --range within 0-255.

Options:
  -o, --output FILE       the tile set file to write; - for standard output
  -p, --palette FILE      the palette the colors must come from (default mode13h.pal)
      --palette-out FILE  keep the picture's indices and write its palette to FILE
      --columns N         tiles in a row (default 16)
      --margin M          pixels around the tiles (default 0)
      --spacing S         pixels between neighbouring tiles (default 0)
      --range FIRST-LAST  the tiles the sheet holds (default 0-255)
  -t, --tiles FILE        the tile set a --range goes into (default til16-16.til)
      --split FOLDER      read one PNG file per tile
)",
         {opt_output, opt_palette, opt_palette_out, opt_columns, opt_margin, opt_spacing, opt_range,
          opt_tiles, opt_split, opt_scale},
         tiles_import},
        {"map",
         "export",
         "map + tile set + palette -> Tiled map, tileset and PNG",
         R"(Usage: tilekit map export -o MAP.tmx|MAP.tmj [-m MAP] [-t TILES] [-p PALETTE]
                         [--tileset NAME] [--columns N] [--margin M] [--spacing S]

Writes an 8 x 8 Tiled map of 16 x 16 tiles with one CSV tile layer, next to it its
tileset and the tileset's image, the sheet of 'tiles export' with the same --columns,
--margin and --spacing, which the tileset names so Tiled cuts the tiles where they are.
The output's extension chooses the form: .tmx writes NAME.tsx, .tmj writes NAME.tsj
(Tiled's JSON). NAME is the tile set file's name without extension unless --tileset
gives one; the image is NAME.png. Tiled's gids are the tile number + 1 (the tileset's
firstgid is 1). Three files are written, so the output cannot be standard output.

Limits: --columns 1-256, --margin and --spacing 0-64 pixels.

Options:
  -o, --output FILE    the .tmx or .tmj map to write
  -m, --map FILE       map file (default map8-8.dat)
  -t, --tiles FILE     tile set file (default til16-16.til)
  -p, --palette FILE   palette file (default mode13h.pal)
      --tileset NAME   file name (without extension) of the tileset and its image
      --columns N      tiles in a row of the tileset's image (default 16)
      --margin M       pixels around the tiles (default 0)
      --spacing S      pixels between neighbouring tiles (default 0)
)",
         {opt_output, opt_map, opt_tiles, opt_palette, opt_tileset, opt_columns, opt_margin,
          opt_spacing},
         map_export},
        {"map",
         "import",
         "Tiled map (.tmx or .tmj) -> map, optionally tile set",
         R"(Usage: tilekit map import MAP.tmx|MAP.tmj -o MAP|- [--tiles-out TILES
                         [-p PALETTE | --palette-out FILE]]

Reads a Tiled map in XML or JSON form: layer data in CSV, base64, base64 with zlib or
gzip compression, or one XML element per tile; the tileset embedded or in its own
.tsx/.tsj file. Each cell's tile number is its gid minus the tileset's firstgid.

Refused, with the reason: maps other than 8 x 8, tiles other than 16 x 16, infinite
maps, more than one tileset or tile layer, empty cells, flipped or rotated tiles, gids
outside the tileset's 256 tiles, zstd compression.

With --tiles-out the tileset's image (PNG, GIF, BMP, PCX or IFF ILBM) is read as a
sheet, as 'tiles import' does (-p and --palette-out mean the same there), in the
tileset's columns, margin and spacing; the tileset must hold at least 256 tiles of
16 x 16 and the image must be exactly the size they take.

Limits: columns 1-256, margin and spacing 0-64 pixels.

Options:
  -o, --output FILE       the map file to write; - for standard output
      --tiles-out FILE    also write the tile set from the tileset's image
  -p, --palette FILE      the palette the image's colors come from (default mode13h.pal)
      --palette-out FILE  keep the image's indices and write its palette to FILE
)",
         {opt_output, opt_tiles_out, opt_palette, opt_palette_out},
         map_import},
        {"map",
         "render",
         "map + tile set + palette -> picture of the map (.png .gif .bmp .pcx .lbm)",
         R"(Usage: tilekit map render -o PICTURE|- [-m MAP] [-t TILES] [-p PALETTE]
                         [-s SCALE] [--format FORMAT] [--animate]

Draws the 8 x 8 map as the editor composes it, a 128 x 128 indexed picture with the
palette as the display shows it; --scale repeats each pixel SCALE times across and
down.

Formats, chosen by the output's extension (or --format; other names and standard output
get PNG): .png, .gif, .bmp (8-bit), .pcx (version 5, 8-bit) and .lbm (IFF ILBM with the
editor's cycling ranges as CRNG chunks), as 'tiles export' writes them. --animate writes a looping GIF of
the editor's color cycling: 4 frames of 25 hundredths of a second, frame k showing the
colors after k steps.

Limits: --scale 1-32.

Options:
  -o, --output FILE    the picture to write; - for standard output
  -m, --map FILE       map file (default map8-8.dat)
  -t, --tiles FILE     tile set file (default til16-16.til)
  -p, --palette FILE   palette file (default mode13h.pal)
  -s, --scale N        whole number 1-32 (default 1)
      --format FORMAT  png, gif, bmp, pcx or lbm, whatever the output's name
      --animate        write the color cycling as a looping GIF
)",
         {opt_output, opt_map, opt_tiles, opt_palette, opt_scale, opt_format, opt_animate},
         map_render},
        {"palette",
         "export",
         "palette -> .gpl, .pal (JASC), .hex, .act, or a picture of swatches",
         R"(Usage: tilekit palette export -o FILE|- [-p PALETTE] [--format FORMAT]
                             [--act-trailer] [--name TITLE]
       tilekit palette export -o PICTURE [-p PALETTE] [--swatch N] [--strip]

Writes the palette's 256 colors with each 6-bit component v as the display shows it,
(v << 2) | (v >> 4). The format follows the output's extension unless --format names it:
  gpl    .gpl  GIMP palette (its Name is TITLE, default the palette file's name)
  jasc   .pal  JASC-PAL, as Paint Shop Pro, Aseprite and many sprite tools read
  hex    .hex  one rrggbb per line, as Lospec offers them
  act    .act  768 bytes of 8-bit red, green, blue; --act-trailer adds Photoshop's
               4-byte trailer (count 256, no transparent color), 772 bytes in all
Standard output takes these four, with --format.

An output ending in .png, .gif, .bmp, .pcx or .lbm is a picture of the palette: a
16 x 16 grid of swatches N pixels a side (entry i at column i % 16, row i / 16), or with
--strip one row of all 256 (N is then 1 unless given: 256 x 1 pixels). Its pixels are
the entries' indices and its palette the colors, so 'palette import' takes it back.

Limits: --swatch 1-64.

Options:
  -o, --output FILE    the palette file or picture to write; - for standard output
  -p, --palette FILE   the editor palette (default mode13h.pal)
      --format FORMAT  gpl, jasc, hex or act
      --act-trailer    write the 772-byte act form
      --name TITLE     palette name inside a gpl file
      --swatch N       pixels a side of each swatch (default 16, with --strip 1)
      --strip          one row of 256 swatches instead of the grid
)",
         {opt_output, opt_palette, opt_format, opt_act_trailer, opt_name, opt_swatch, opt_strip},
         palette_export},
        {"palette",
         "import",
         ".gpl, .pal (JASC), .hex, .act or an indexed picture -> palette",
         R"(Usage: tilekit palette import FILE -o PALETTE|- [--format FORMAT]

Reads a palette of 8-bit colors into an editor palette. Each component c becomes the
6-bit level v whose display value (v << 2) | (v >> 4) is nearest to c; on a tie the
darker level wins. A palette written by 'palette export' therefore comes back exactly.
A file with fewer than 256 colors leaves the remaining entries black; one with more is
refused.

Pictures (PNG, GIF, BMP, PCX, IFF ILBM, told by their content) give their own palette,
entry for entry, whatever their pixels: they must be indexed (up to 256 colors) and at
most 4096 x 4096 pixels. GIMP and JASC-PAL files are recognized by their first line;
otherwise the extension (.gpl, .pal, .hex, .act) or --format (gpl, jasc, hex, act)
decides. An act table is 768 bytes, or 772 with Photoshop's trailer, whose count limits
the colors taken.

Options:
  -o, --output FILE    the editor palette file to write; - for standard output
      --format FORMAT  gpl, jasc, hex or act
)",
         {opt_output, opt_format},
         palette_import},
        {"font",
         "import",
         "PSF console font (8 x 8, .psf or .psf.gz) -> font",
         R"(Usage: tilekit font import FONT.psf[.gz] -o FONT|-

Reads a Linux console font, PSF version 1 or 2, gzip-compressed or not (the fonts in
/usr/share/consolefonts with 8 in their name, such as Lat15-VGA8.psf.gz). Glyph k
becomes character k; of a 512-glyph font the first 256 are taken, and characters a
smaller font lacks stay blank. PSF stores the leftmost pixel in a row's top bit, the
editor's font in bit 0, so each row is mirrored.

Limits: glyphs of 8 x 8 only; a font of at most 8 MiB once uncompressed.

Options:
  -o, --output FILE    the font file to write; - for standard output
)",
         {opt_output},
         font_import},
        {"font",
         "export",
         "font -> PSF console font",
         R"(Usage: tilekit font export -o FONT.psf[.gz]|- [-f FONT] [--psf-version 1|2]

Writes the 256 glyphs as an 8 x 8 PSF console font without a Unicode table, gzip-
compressed when the output ends in .gz. 'font import' reads it back unchanged.

Formats: PSF version 1 (256 glyphs, 4-byte header) or 2 (32-byte header), 8 bytes a glyph.

Options:
  -o, --output FILE      the PSF file to write; - for standard output (not compressed)
  -f, --font FILE        font file (default fnt8-8.fnt)
      --psf-version N    1 or 2 (default 2)
)",
         {opt_output, opt_font, opt_psf_version},
         font_export},
        {"export",
         "c",
         "tile set + map + palette -> C header (or NASM source) for a game",
         R"(Usage: tilekit export c -o NAME.h|- [-t TILES] [-m MAP] [-p PALETTE]
                        [--name NAME] [--asm]

Writes the tile set, the map and the palette as three const unsigned char arrays,
NAME_tiles (65536 bytes: 256 tiles of 16 x 16 palette indices, tile 0 first, rows top
to bottom), NAME_map (64 bytes: tile numbers, rows top to bottom) and NAME_palette (768
bytes: red, green, blue per entry, 6-bit DAC values 0-63), byte for byte the editor's
files, with their sizes as NAME_TILES_SIZE, NAME_MAP_SIZE and NAME_PALETTE_SIZE. The
header defines the arrays, so it belongs in one source file; it compiles warning-free
as C and C++ (cc -Wall -Werror).

With --asm the same goes out as NASM source: labels NAME_tiles, NAME_map and
NAME_palette followed by db lines, and the sizes as equ constants.

NAME is --name, or the output's file name made into a C identifier (level for standard
output); it must be letters, digits and _, not starting with a digit.

Options:
  -o, --output FILE    the header (or with --asm the .asm file); - for standard output
  -t, --tiles FILE     tile set file (default til16-16.til)
  -m, --map FILE       map file (default map8-8.dat)
  -p, --palette FILE   palette file (default mode13h.pal)
      --name NAME      prefix of the symbols
      --asm            write NASM db lines instead of C
)",
         {opt_output, opt_tiles, opt_map, opt_palette, opt_name, opt_asm},
         export_c},
    };
    return table;
}

// The most of each input a command reads, as the readers enforce it.
void print_limits(std::FILE* to, const command& c) {
    std::vector<const input_kind*> kinds;
    const std::string noun = c.noun;
    if (std::string(c.verb) == "import") {
        if (noun == "tiles") kinds.insert(kinds.end(), {&png_input, &picture_input});
        if (noun == "map") kinds.insert(kinds.end(), {&tiled_input, &png_input, &picture_input});
        if (noun == "palette")
            kinds.insert(kinds.end(), {&palette_file_input, &png_input, &picture_input});
        if (noun == "font") kinds.push_back(&psf_input);
    }
    const std::pair<const option*, const input_kind*> named[] = {{&opt_tiles, &tile_set_input},
                                                                 {&opt_map, &map_input},
                                                                 {&opt_palette, &palette_input},
                                                                 {&opt_font, &font_input}};
    for (const auto& [o, kind] : named)
        for (const option& given : c.options)
            if (std::string(given.long_name) == o->long_name) kinds.push_back(kind);
    std::fprintf(to,
                 "\nLimits: inputs must be regular files (pipes and devices are refused), and\n");
    for (const input_kind* kind : kinds)
        std::fprintf(to, "  %s %s\n", kind->what, limit_text(*kind).c_str());
    if (!kinds.empty() && kinds.front() == &tiled_input)
        std::fprintf(to, "  %s nests elements or values at most %zu levels deep\n",
                     tiled_input.what, largest_tiled_nesting);
}

void print_overview(std::FILE* to) {
    std::fprintf(to, "Usage: tilekit <command> [options]\n       tilekit --version\n\n"
                     "The tile editor's companion: converts its tile set, map, palette and "
                     "font files\nto and from pictures (PNG, GIF, BMP, PCX, IFF ILBM), Tiled "
                     "maps, palette files\nand console fonts, and writes them as C or NASM "
                     "source.\n\nCommands:\n");
    for (const command& c : commands())
        std::fprintf(to, "  %-8s %-7s %s\n", c.noun, c.verb, c.summary);
    std::fprintf(to, "\nInputs not named on the command line are the editor's own files in the "
                     "current\nfolder: ");
    const char* separator = "";
    for (const datafile::format& f : datafile::formats) {
        std::fprintf(to, "%s%s", separator, datafile::file_name(f).c_str());
        separator = ", ";
    }
    std::fprintf(to, ".\n\n"
                     "Run 'tilekit <command> --help' for the options of a command.\n"
                     "Exit status: 0 on success, 1 when a file is refused or cannot be written, "
                     "2 for a\nbad command line. Nothing is written unless the whole command "
                     "succeeds. An output\nnamed - goes to standard output.\n");
}

void print_version() {
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    const SDL_version* image = IMG_Linked_Version();
    std::printf("tilekit %s\n"
                "with libpng %s, giflib %d.%d.%d, SDL2 %d.%d.%d, SDL2_image %d.%d.%d\n",
                TILEKIT_VERSION, png_get_libpng_ver(nullptr), GIFLIB_MAJOR, GIFLIB_MINOR,
                GIFLIB_RELEASE, sdl.major, sdl.minor, sdl.patch, image->major, image->minor,
                image->patch);
}

const command* find_command(const std::string& noun, const std::string& verb) {
    for (const command& c : commands())
        if (noun == c.noun && verb == c.verb) return &c;
    return nullptr;
}

bool is_noun(const std::string& word) {
    for (const command& c : commands())
        if (word == c.noun) return true;
    return false;
}

void print_noun(std::FILE* to, const std::string& noun) {
    std::fprintf(to, "Usage: tilekit %s <command> [options]\n\nCommands:\n", noun.c_str());
    for (const command& c : commands())
        if (noun == c.noun) std::fprintf(to, "  %-8s %s\n", c.verb, c.summary);
}

bool wants_help(const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (w == "--") return false;
        if (w == "-h" || w == "--help") return true;
    }
    return false;
}

int run(const std::vector<std::string>& words) {
    if (words.empty()) {
        print_overview(stderr);
        return exit_usage;
    }
    if (words[0] == "-h" || words[0] == "--help") {
        print_overview(stdout);
        return exit_ok;
    }
    if (words[0] == "--version" || words[0] == "-V") {
        print_version();
        return exit_ok;
    }
    std::vector<std::string> rest(words.begin(), words.end());
    bool help = false;
    if (rest[0] == "help") { // "tilekit help map export"
        help = true;
        rest.erase(rest.begin());
        if (rest.empty()) {
            print_overview(stdout);
            return exit_ok;
        }
    }
    if (!is_noun(rest[0])) {
        std::fprintf(stderr, "tilekit: '%s' is not a command; see 'tilekit --help'\n",
                     rest[0].c_str());
        return exit_usage;
    }
    const std::string noun = rest[0];
    if (rest.size() == 1 || rest[1] == "-h" || rest[1] == "--help") {
        const bool asked = help || rest.size() > 1;
        print_noun(asked ? stdout : stderr, noun);
        return asked ? exit_ok : exit_usage;
    }
    const command* c = find_command(noun, rest[1]);
    if (!c) {
        std::fprintf(stderr, "tilekit: '%s %s' is not a command; see 'tilekit %s --help'\n",
                     noun.c_str(), rest[1].c_str(), noun.c_str());
        return exit_usage;
    }
    const std::vector<std::string> tail(rest.begin() + 2, rest.end());
    if (help || wants_help(tail)) {
        std::fputs(c->help, stdout);
        print_limits(stdout, *c);
        return exit_ok;
    }
    try {
        return c->run(parse_arguments(tail, c->options));
    } catch (const usage_error& e) {
        std::fprintf(stderr, "tilekit %s %s: %s\nSee 'tilekit %s %s --help'.\n", c->noun, c->verb,
                     e.what(), c->noun, c->verb);
        return exit_usage;
    } catch (const tilekit::error& e) {
        std::fprintf(stderr, "tilekit: %s\n", e.what());
        return exit_refused;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tilekit: %s\n", e.what());
        return exit_refused;
    }
}

} // namespace

int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
