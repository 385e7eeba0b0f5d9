/*******************************************************************************************
 *
 *   tiled - the map, tile set and palette as a map of the Tiled map editor
 *
 *   Written: an 8 x 8 orthogonal map of 16 x 16 tiles with one CSV tile layer, in the XML
 *   form (.tmx, its tileset in a .tsx) or the JSON form (.tmj, its tileset in a .tsj); the
 *   tileset's image is the tile sheet PNG. Tiled numbers the tiles of a map by gid, the
 *   tile's index in its tileset plus the tileset's firstgid; the export uses firstgid 1,
 *   so gid 0 stays Tiled's empty cell.
 *
 *   Read: either form, with layer data in CSV, base64, base64 with zlib or gzip, or the old
 *   one-element-per-tile XML, and the tileset embedded or in its own file. What the
 *   editor's map cannot hold is refused: other sizes, tiles other than 16 x 16, more than
 *   one tileset or tile layer, infinite maps, empty cells, flipped or rotated tiles and
 *   gids outside the 256 tiles.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/sheet_layout.h"
#include "tools/tilekit/tile_sheet.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tilekit {

enum class tiled_format { tmx, tmj };

// An 8 x 8 map with its tileset, properties and a few layers is a few kilobytes.
inline constexpr input_kind tiled_input{"a Tiled map or tileset", std::size_t(1) << 20, false};
// Elements (XML) or values (JSON) nested deeper than this are refused while the file is
// parsed, before any tree is built: Tiled's deepest structures (group layers, class
// properties) stay a few levels deep, while a hostile file nested thousands of levels
// would exhaust the stack of whatever walks its tree.
constexpr std::size_t largest_tiled_nesting = 64;

// By extension: .tmx, or .tmj / .json.
std::optional<tiled_format> tiled_format_of(const std::filesystem::path& file);

struct tiled_export {
    std::string map;          // the .tmx or .tmj text
    std::string tileset;      // the .tsx or .tsj text
    std::string tileset_file; // its file name, next to the map
    std::string image_file;   // the sheet's file name, next to the map
    bytes image;              // the sheet, an indexed PNG
};

// `stem` names the tileset and its image (stem.tsx, stem.png); `layer` names the layer. The
// image has the columns, margin and spacing of `layout` (always all 256 tiles, unscaled),
// and the tileset says so, so Tiled cuts the tiles where they are.
tiled_export export_tiled(const map_cells& cells, const tile_set& tiles, const palette& pal,
                          tiled_format format, const std::string& stem, const std::string& layer,
                          const sheet_layout& layout = sheet_layout{});

struct tiled_tileset {
    unsigned tile_width = 0, tile_height = 0;
    unsigned tile_count = 0, columns = 0;
    unsigned margin = 0, spacing = 0;
    std::string image; // as written: relative to the file that holds the tileset
    unsigned image_width = 0, image_height = 0;
};

struct tiled_map {
    map_cells cells{};
    unsigned firstgid = 1;
    std::string tileset_source;           // the tileset's file, empty when embedded
    std::optional<tiled_tileset> tileset; // the embedded tileset
};

// Takes XML or JSON by its first character; `name` labels the messages.
tiled_map parse_tiled_map(const std::string& text, const std::string& name);
tiled_tileset parse_tiled_tileset(const std::string& text, const std::string& name);

tiled_map read_tiled_map(const std::filesystem::path& file);

// The tileset the map uses, read from its file when it is not embedded; `image` receives
// the path of its image.
tiled_tileset read_tiled_tileset(const tiled_map& map, const std::filesystem::path& map_file,
                                 std::filesystem::path& image);

// The layout of the tileset's image (its columns, margin and spacing) after checking that
// an image of `image_width` x `image_height` holds the editor's 256 tiles so; `name`, the
// image's, labels the refusals. Called on the size a file declares, before decoding it.
sheet_layout tileset_layout(const tiled_tileset& tileset, unsigned image_width,
                            unsigned image_height, const std::string& name);

// The tile set in the tileset's image, laid out in the tileset's columns, margin and spacing.
tile_set tiles_from_tileset(const tiled_tileset& tileset, const picture& image, const palette* pal,
                            palette* taken, const std::string& name, notes* remarks);

} // namespace tilekit
