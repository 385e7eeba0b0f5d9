/*
 * Holds the program's command set as data: a noun and a verb select a row, and the row carries the
 * help text, the accepted options, the kinds of input and the function that does the work.
 * commands() builds the rows on its first call, and find_command and is_noun search those same
 * rows, so a row added to the table is found by both without another change here. The conversions
 * themselves happen in the functions that the run fields name.
 */
#include "tools/tilekit/commands.h"

#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/palette_formats.h"
#include "tools/tilekit/png_image.h"
#include "tools/tilekit/psf_font.h"
#include "tools/tilekit/tiled.h"

namespace tilekit {

// The table is a function-local static, so it is built once, when commands() is first called, and
// the language guards that first call against concurrent threads. The vector is const and lives
// until the program exits, which is what lets find_command hand out pointers into it. Returning
// the vector by value instead would give each caller its own copy and leave such pointers
// dangling. Building the table stores the functions in run; no command executes at that point.
const std::vector<command>& commands() {
    // Designated initializers have to follow the order in which command declares its fields, and a
    // field that a row leaves out, such as reads for tiles export, takes its default. with_text
    // rewords a shared option for one command; the long name must stay the same, because arguments
    // looks values up by it: layout_of asks for opt_range and finds what was given under the
    // reworded option. A raw help string ends at the first closing parenthesis followed by a
    // double quote, so the text must not contain that pair; its spaces and line breaks are kept as
    // typed.
    static const std::vector<command> table = {
        {.noun = "tiles",
         .verb = "export",
         .summary =
             "tile set + palette -> sheet picture (.png .gif .bmp .pcx .lbm), or one file a tile",
         .help = R"(Usage: tilekit tiles export -o SHEET|- [-t TILES] [-p PALETTE] [--columns N]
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
)",
         .options = {with_text(opt_output, "the picture to write; - for standard output"),
                     opt_tiles, opt_palette, opt_columns, opt_margin, opt_spacing,
                     with_text(opt_range, "the tiles to write, as 16-31, or one tile"),
                     opt_sheet_scale, opt_picture_format, opt_animate,
                     with_text(opt_split, "one PNG file per tile instead of a sheet")},
         .run = tiles_export},
        {.noun = "tiles",
         .verb = "import",
         .summary = "sheet picture (.png .gif .bmp .pcx .lbm) or one file a tile -> tile set",
         .help = R"(Usage: tilekit tiles import SHEET -o TILES|- [-p PALETTE | --palette-out FILE]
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
)",
         .options = {with_text(opt_output, "the tile set file to write; - for standard output"),
                     with_text(opt_palette, "the palette the colors must come from"),
                     with_text(opt_palette_out,
                               "keep the picture's indices and write its palette to FILE"),
                     opt_columns, opt_margin, opt_spacing,
                     with_text(opt_range, "the tiles the sheet holds"),
                     with_text(opt_tiles, "the tile set a --range goes into"),
                     with_text(opt_split, "read one PNG file per tile")},
         .refused = {opt_sheet_scale},
         .reads = {&png_input, &picture_input},
         .run = tiles_import},
        {.noun = "map",
         .verb = "export",
         .summary = "map + tile set + palette -> Tiled map, tileset and PNG",
         .help = R"(Usage: tilekit map export -o MAP.tmx|MAP.tmj [-m MAP] [-t TILES] [-p PALETTE]
                         [--tileset NAME] [--columns N] [--margin M] [--spacing S]

Writes an 8 x 8 Tiled map of 16 x 16 tiles with one CSV tile layer, next to it its
tileset and the tileset's image, the sheet of 'tiles export' with the same --columns,
--margin and --spacing, which the tileset names so Tiled cuts the tiles where they are.
The output's extension chooses the form: .tmx writes NAME.tsx, .tmj writes NAME.tsj
(Tiled's JSON). NAME is the tile set file's name without extension unless --tileset
gives one; the image is NAME.png. Tiled's gids are the tile number + 1 (the tileset's
firstgid is 1). Three files are written, so the output cannot be standard output.
)",
         .options = {with_text(opt_output, "the .tmx or .tmj map to write"), opt_map, opt_tiles,
                     opt_palette, opt_tileset,
                     with_text(opt_columns, "tiles in a row of the tileset's image"), opt_margin,
                     opt_spacing},
         .run = map_export},
        {.noun = "map",
         .verb = "import",
         .summary = "Tiled map (.tmx or .tmj) -> map, optionally tile set",
         .help = R"(Usage: tilekit map import MAP.tmx|MAP.tmj -o MAP|- [--tiles-out TILES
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
)",
         .options = {with_text(opt_output, "the map file to write; - for standard output"),
                     opt_tiles_out,
                     with_text(opt_palette, "the palette the image's colors come from"),
                     with_text(opt_palette_out,
                               "keep the image's indices and write its palette to FILE")},
         .reads = {&tiled_input, &png_input, &picture_input},
         .file_settings = {opt_columns, opt_margin, opt_spacing},
         .run = map_import},
        {.noun = "map",
         .verb = "render",
         .summary = "map + tile set + palette -> picture of the map (.png .gif .bmp .pcx .lbm)",
         .help = R"(Usage: tilekit map render -o PICTURE|- [-m MAP] [-t TILES] [-p PALETTE]
                         [-s SCALE] [--format FORMAT] [--animate]

Draws the 8 x 8 map as the editor composes it, a 128 x 128 indexed picture with the
palette as the display shows it; --scale repeats each pixel SCALE times across and
down.

Formats, chosen by the output's extension (or --format; other names and standard output
get PNG): .png, .gif, .bmp (8-bit), .pcx (version 5, 8-bit) and .lbm (IFF ILBM with the
editor's cycling ranges as CRNG chunks), as 'tiles export' writes them. --animate writes a looping GIF of
the editor's color cycling: 4 frames of 25 hundredths of a second, frame k showing the
colors after k steps.
)",
         .options = {with_text(opt_output, "the picture to write; - for standard output"), opt_map,
                     opt_tiles, opt_palette, opt_map_scale, opt_picture_format, opt_animate},
         .run = map_render},
        {.noun = "palette",
         .verb = "export",
         .summary = "palette -> .gpl, .pal (JASC), .hex, .act, or a picture of swatches",
         .help = R"(Usage: tilekit palette export -o FILE|- [-p PALETTE] [--format FORMAT]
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
)",
         .options = {with_text(opt_output,
                               "the palette file or picture to write; - for standard output"),
                     with_text(opt_palette, "the editor palette"), opt_palette_format,
                     opt_act_trailer, opt_palette_name, opt_swatch, opt_strip},
         .run = palette_export},
        {.noun = "palette",
         .verb = "import",
         .summary = ".gpl, .pal (JASC), .hex, .act or an indexed picture -> palette",
         .help = R"(Usage: tilekit palette import FILE -o PALETTE|- [--format FORMAT]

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
)",
         .options = {with_text(opt_output,
                               "the editor palette file to write; - for standard output"),
                     opt_palette_format},
         .reads = {&palette_file_input, &png_input, &picture_input},
         .run = palette_import},
        {.noun = "font",
         .verb = "import",
         .summary = "PSF console font (8 x 8, .psf or .psf.gz) -> font",
         .help = R"(Usage: tilekit font import FONT.psf[.gz] -o FONT|-

Reads a Linux console font, PSF version 1 or 2, gzip-compressed or not (the fonts in
/usr/share/consolefonts with 8 in their name, such as Lat15-VGA8.psf.gz). Glyph k
becomes character k; of a 512-glyph font the first 256 are taken, and characters a
smaller font lacks stay blank. PSF stores the leftmost pixel in a row's top bit, the
editor's font in bit 0, so each row is mirrored.

Limits: glyphs of 8 x 8 only; a font of at most 8 MiB once uncompressed.
)",
         .options = {with_text(opt_output, "the font file to write; - for standard output")},
         .reads = {&psf_input},
         .run = font_import},
        {.noun = "font",
         .verb = "export",
         .summary = "font -> PSF console font",
         .help = R"(Usage: tilekit font export -o FONT.psf[.gz]|- [-f FONT] [--psf-version 1|2]

Writes the 256 glyphs as an 8 x 8 PSF console font without a Unicode table, gzip-
compressed when the output ends in .gz. 'font import' reads it back unchanged.

Formats: PSF version 1 (256 glyphs, 4-byte header) or 2 (32-byte header), 8 bytes a glyph.
)",
         .options = {with_text(opt_output,
                               "the PSF file to write; - for standard output (not compressed)"),
                     opt_font, opt_psf_version},
         .run = font_export},
        {.noun = "export",
         .verb = "c",
         .summary = "tile set + map + palette -> C header (or NASM source) for a game",
         .help = R"(Usage: tilekit export c -o NAME.h|- [-t TILES] [-m MAP] [-p PALETTE]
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
)",
         .options = {with_text(opt_output,
                               "the header (or with --asm the .asm file); - for standard output"),
                     opt_tiles, opt_map, opt_palette, opt_symbol_name, opt_asm},
         .run = export_c},
    };
    // The reference spares each lookup a copy of ten rows of long help text. Figures in those
    // texts are plain words, not computed from the options, so a changed default or limit needs
    // its help edited as well. For example, 16 tiles a row with no margin or spacing gives the
    // stated width: 2 * 0 + 16 * 16 + 15 * 0 = 256 pixels. With margin 1 and spacing 2 the same
    // formula gives 2 + 256 + 30 = 288.
    return table;
}

// Searches the rows from the top and returns the address of the first whose noun and verb both
// match. The position of a word matters, because export is a noun in "export c" and a verb in
// "tiles export": the first pair finds the last row, the second finds the first row, and "c
// export" finds nothing. Words must match whole and in the same case, with no abbreviations. The
// result points into the shared table, so the caller must not delete it and has to test it for
// null.
const command* find_command(const std::string& noun, const std::string& verb) {
    // The loop variable must stay a reference: its address is returned, and the address of a copy
    // would dangle once the function ends. Both words are compared against the same row, so a noun
    // from one row cannot pair with a verb from another: map and import meet in the fourth row,
    // while tiles and render both occur but never together. If two rows carried the same pair, the
    // later one could not be reached through this function.
    for (const command& c : commands())
        if (noun == c.noun && verb == c.verb) return &c;
    // Null covers two cases, an unknown noun and a known noun with a verb it does not have. A
    // caller can tell them apart with is_noun: "tiles render" fails here although is_noun accepts
    // tiles, while "tile export" fails and is_noun rejects tile as well. An empty noun or verb
    // also ends here, since no row has one.
    return nullptr;
}

// Tells whether a word can begin a command by looking at the noun fields alone. There is no
// separate list of nouns to keep in step: a noun is known as long as some row uses it, and
// dropping its last row drops the noun. The word export is accepted because of "export c", even
// though other rows use it as a verb; import, render and c are verbs only and are not accepted.
bool is_noun(const std::string& word) {
    // Several rows share a noun, so the first match settles the answer. For map the loop passes
    // the two tiles rows and returns at the third; for export it runs to the tenth. Going through
    // commands() means that this function may be the first to be called, in which case the table
    // is built here.
    for (const command& c : commands())
        if (word == c.noun) return true;
    // Reached when no row's noun equals the word. The comparison is whole and case-sensitive, so
    // tile, Tiles and an empty word all give false. An option word such as --help gives false too,
    // so a false result alone does not tell a caller whether it has a misspelled noun or something
    // that was never meant as one.
    return false;
}

} // namespace tilekit
