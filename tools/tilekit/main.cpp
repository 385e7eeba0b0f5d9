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
#include "tools/tilekit/palette_formats.h"
#include "tools/tilekit/png_image.h"
#include "tools/tilekit/psf_font.h"
#include "tools/tilekit/tile_sheet.h"
#include "tools/tilekit/tiled.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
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

// Reads a tile sheet PNG from disk; the name labels every message about it. Its size is
// checked on the header, before memory is taken for its pixels.
picture read_png(const fs::path& file) {
    const bytes data = read_file(file, png_input);
    const png_size size = read_png_size(data, file.string());
    check_sheet_size(size.width, size.height, file.string());
    return decode_png(data, file.string());
}

//------------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------------
int tiles_export(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const tile_set tiles = read_tile_set(args.get(opt_tiles, default_tiles));
    const palette pal = read_palette(args.get(opt_palette, default_palette));
    output_files out;
    out.add(output, encode_png(tile_sheet_picture(tiles, pal)));
    out.commit();
    return exit_ok;
}

int tiles_import(const arguments& args) {
    const std::string sheet = one_input(args, "PNG sheet");
    const std::string output = args.required(opt_output);
    if (args.has(opt_palette) && args.has(opt_palette_out))
        throw usage_error("--palette and --palette-out exclude each other");
    notes remarks;
    output_files out;
    const picture image = read_png(sheet);
    if (args.has(opt_palette_out)) {
        palette taken{};
        out.add(output, tiles_from_sheet(image, nullptr, &taken, sheet, &remarks));
        out.add(args.get(opt_palette_out, ""), bytes(taken.begin(), taken.end()));
    } else {
        const palette pal = read_palette(args.get(opt_palette, default_palette));
        out.add(output, tiles_from_sheet(image, &pal, nullptr, sheet, &remarks));
    }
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
    const tiled_export files = export_tiled(cells, tiles, pal, *format, stem, stem_of(map_file));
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
        const picture image = read_png(image_file);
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
    const std::string scale_text = args.get(opt_scale, "1");
    if (scale_text.empty() || scale_text.size() > 3 ||
        scale_text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(scale_text) < 1 || std::stoul(scale_text) > largest_scale)
        throw usage_error("--scale takes a whole number from 1 to " +
                          std::to_string(largest_scale));
    const map_cells cells = read_map(args.get(opt_map, default_map));
    const tile_set tiles = read_tile_set(args.get(opt_tiles, default_tiles));
    const palette pal = read_palette(args.get(opt_palette, default_palette));
    output_files out;
    out.add(output, encode_png(map_picture(cells, tiles, pal, unsigned(std::stoul(scale_text)))));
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
    const palette_format format = chosen_format(args, output, std::nullopt);
    if (args.has(opt_act_trailer) && format != palette_format::act)
        throw usage_error("--act-trailer applies only to the act format");
    const std::string input = args.get(opt_palette, default_palette);
    const palette pal = read_palette(input);
    output_files out;
    out.add(output, write_palette_as(pal, format, args.get(opt_name, stem_of(input)),
                                     args.has(opt_act_trailer)));
    out.commit();
    return exit_ok;
}

int palette_import(const arguments& args) {
    const std::string input = one_input(args, "palette file");
    const std::string output = args.required(opt_output);
    if (args.has(opt_format)) chosen_format(args, input, std::nullopt); // a bad name exits 2
    const bytes data = read_file(input, palette_file_input);
    // A .pal may be JASC text or a raw table; the content decides before the name does.
    const palette_format format = chosen_format(args, input, sniff_palette_format(data));
    if (format == palette_format::jasc && !sniff_palette_format(data) && !args.has(opt_format))
        throw error(input + ": not a JASC-PAL palette; for a raw table of 8-bit colors give "
                            "--format act");
    notes remarks;
    const palette pal = read_palette_as(data, format, input, &remarks);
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
         "tile set + palette -> 256 x 256 indexed PNG sheet",
         R"(Usage: tilekit tiles export -o SHEET.png [-t TILES] [-p PALETTE]

Writes the 256 tiles as one 256 x 256 indexed PNG: 16 rows of 16 tiles, tile 0 at the
top left, tile t at column t % 16, row t / 16. Each pixel is the palette index the tile
stores; the PNG's palette is the editor palette with each 6-bit component v shown as
the display shows it, (v << 2) | (v >> 4).

Options:
  -o, --output FILE    the PNG to write
  -t, --tiles FILE     tile set file (default til16-16.til)
  -p, --palette FILE   palette file (default mode13h.pal)
)",
         {opt_output, opt_tiles, opt_palette},
         tiles_export},
        {"tiles",
         "import",
         "256 x 256 PNG sheet -> tile set",
         R"(Usage: tilekit tiles import SHEET.png -o TILES [-p PALETTE | --palette-out FILE]

Reads a 256 x 256 sheet laid out as 'tiles export' writes it, in any PNG color type.

By default every pixel's color must be the display color of an entry of the palette
(default mode13h.pal). An indexed pixel keeps its index when the PNG's color for that
index is the palette's own, so a sheet written by 'tiles export' comes back byte for
byte; any other color, as in an RGB PNG or one a paint program re-indexed, becomes the
lowest palette entry that shows it.

With --palette-out the PNG must be indexed: its indices are taken as they are and its
own palette is written to FILE as the new editor palette, each 8-bit component brought
to the 6-bit level whose display value is nearest (the darker one on a tie).

Refused: other sizes, more than 256 colors, colors not in the palette, transparent
pixels.

Options:
  -o, --output FILE       the tile set file to write
  -p, --palette FILE      the palette the colors must come from (default mode13h.pal)
      --palette-out FILE  keep the PNG's indices and write its palette to FILE
)",
         {opt_output, opt_palette, opt_palette_out},
         tiles_import},
        {"map",
         "export",
         "map + tile set + palette -> Tiled map, tileset and PNG",
         R"(Usage: tilekit map export -o MAP.tmx|MAP.tmj [-m MAP] [-t TILES] [-p PALETTE]
                         [--tileset NAME]

Writes an 8 x 8 Tiled map of 16 x 16 tiles with one CSV tile layer, next to it its
tileset and the tileset's image, the sheet of 'tiles export'. The output's extension
chooses the form: .tmx writes NAME.tsx, .tmj writes NAME.tsj (Tiled's JSON). NAME is
the tile set file's name without extension unless --tileset gives one; the image is
NAME.png. Tiled's gids are the tile number + 1 (the tileset's firstgid is 1).

Options:
  -o, --output FILE    the .tmx or .tmj map to write
  -m, --map FILE       map file (default map8-8.dat)
  -t, --tiles FILE     tile set file (default til16-16.til)
  -p, --palette FILE   palette file (default mode13h.pal)
      --tileset NAME   file name (without extension) of the tileset and its image
)",
         {opt_output, opt_map, opt_tiles, opt_palette, opt_tileset},
         map_export},
        {"map",
         "import",
         "Tiled map (.tmx or .tmj) -> map, optionally tile set",
         R"(Usage: tilekit map import MAP.tmx|MAP.tmj -o MAP [--tiles-out TILES
                         [-p PALETTE | --palette-out FILE]]

Reads a Tiled map in XML or JSON form: layer data in CSV, base64, base64 with zlib or
gzip compression, or one XML element per tile; the tileset embedded or in its own
.tsx/.tsj file. Each cell's tile number is its gid minus the tileset's firstgid.

Refused, with the reason: maps other than 8 x 8, tiles other than 16 x 16, infinite
maps, more than one tileset or tile layer, empty cells, flipped or rotated tiles, gids
outside the tileset's 256 tiles, zstd compression.

With --tiles-out the tileset's image is read as a sheet, as 'tiles import' does
(-p and --palette-out mean the same there); the tileset must be 256 tiles of 16 x 16
in 16 columns with no margin or spacing.

Options:
  -o, --output FILE       the map file to write
      --tiles-out FILE    also write the tile set from the tileset's image
  -p, --palette FILE      the palette the image's colors come from (default mode13h.pal)
      --palette-out FILE  keep the image's indices and write its palette to FILE
)",
         {opt_output, opt_tiles_out, opt_palette, opt_palette_out},
         map_import},
        {"map",
         "render",
         "map + tile set + palette -> PNG picture of the map",
         R"(Usage: tilekit map render -o PICTURE.png [-m MAP] [-t TILES] [-p PALETTE]
                         [-s SCALE]

Draws the 8 x 8 map as the editor composes it, a 128 x 128 indexed PNG with the
palette as the display shows it; --scale repeats each pixel SCALE times across and
down.

Options:
  -o, --output FILE    the PNG to write
  -m, --map FILE       map file (default map8-8.dat)
  -t, --tiles FILE     tile set file (default til16-16.til)
  -p, --palette FILE   palette file (default mode13h.pal)
  -s, --scale N        whole number 1-32 (default 1)
)",
         {opt_output, opt_map, opt_tiles, opt_palette, opt_scale},
         map_render},
        {"palette",
         "export",
         "palette -> .gpl, .pal (JASC), .hex or .act",
         R"(Usage: tilekit palette export -o FILE [-p PALETTE] [--format FORMAT]
                             [--act-trailer] [--name TITLE]

Writes the palette's 256 colors with each 6-bit component v as the display shows it,
(v << 2) | (v >> 4). The format follows the output's extension unless --format names it:
  gpl    .gpl  GIMP palette (its Name is TITLE, default the palette file's name)
  jasc   .pal  JASC-PAL, as Paint Shop Pro, Aseprite and many sprite tools read
  hex    .hex  one rrggbb per line, as Lospec offers them
  act    .act  768 bytes of 8-bit red, green, blue; --act-trailer adds Photoshop's
               4-byte trailer (count 256, no transparent color), 772 bytes in all

Options:
  -o, --output FILE    the palette file to write
  -p, --palette FILE   the editor palette (default mode13h.pal)
      --format FORMAT  gpl, jasc, hex or act
      --act-trailer    write the 772-byte act form
      --name TITLE     palette name inside a gpl file
)",
         {opt_output, opt_palette, opt_format, opt_act_trailer, opt_name},
         palette_export},
        {"palette",
         "import",
         ".gpl, .pal (JASC), .hex or .act -> palette",
         R"(Usage: tilekit palette import FILE -o PALETTE [--format FORMAT]

Reads a palette of 8-bit colors into an editor palette. Each component c becomes the
6-bit level v whose display value (v << 2) | (v >> 4) is nearest to c; on a tie the
darker level wins. A palette written by 'palette export' therefore comes back exactly.
A file with fewer than 256 colors leaves the remaining entries black; one with more is
refused.

GIMP and JASC-PAL files are recognized by their first line; otherwise the extension
(.gpl, .pal, .hex, .act) or --format (gpl, jasc, hex, act) decides. An act table is
768 bytes, or 772 with Photoshop's trailer, whose count limits the colors taken.

Options:
  -o, --output FILE    the editor palette file to write
      --format FORMAT  gpl, jasc, hex or act
)",
         {opt_output, opt_format},
         palette_import},
        {"font",
         "import",
         "PSF console font (8 x 8, .psf or .psf.gz) -> font",
         R"(Usage: tilekit font import FONT.psf[.gz] -o FONT

Reads a Linux console font, PSF version 1 or 2, gzip-compressed or not (the fonts in
/usr/share/consolefonts with 8 in their name, such as Lat15-VGA8.psf.gz). Glyph k
becomes character k; of a 512-glyph font the first 256 are taken, and characters a
smaller font lacks stay blank. PSF stores the leftmost pixel in a row's top bit, the
editor's font in bit 0, so each row is mirrored. Glyphs other than 8 x 8 are refused.

Options:
  -o, --output FILE    the font file to write
)",
         {opt_output},
         font_import},
        {"font",
         "export",
         "font -> PSF console font",
         R"(Usage: tilekit font export -o FONT.psf[.gz] [-f FONT] [--psf-version 1|2]

Writes the 256 glyphs as an 8 x 8 PSF console font without a Unicode table, gzip-
compressed when the output ends in .gz. 'font import' reads it back unchanged.

Options:
  -o, --output FILE      the PSF file to write
  -f, --font FILE        font file (default fnt8-8.fnt)
      --psf-version N    1 or 2 (default 2)
)",
         {opt_output, opt_font, opt_psf_version},
         font_export},
    };
    return table;
}

// The most of each input a command reads, as the readers enforce it.
void print_limits(std::FILE* to, const command& c) {
    std::vector<const input_kind*> kinds;
    const std::string noun = c.noun;
    if (std::string(c.verb) == "import") {
        if (noun == "tiles") kinds.push_back(&png_input);
        if (noun == "map") kinds.insert(kinds.end(), {&tiled_input, &png_input});
        if (noun == "palette") kinds.push_back(&palette_file_input);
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
    std::fprintf(to, "Usage: tilekit <command> [options]\n\n"
                     "The tile editor's companion: converts its tile set, map, palette and "
                     "font files\nto and from PNG, Tiled, palette files and console fonts.\n\n"
                     "Commands:\n");
    for (const command& c : commands())
        std::fprintf(to, "  %-8s %-8s %s\n", c.noun, c.verb, c.summary);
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
                     "succeeds.\n");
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
