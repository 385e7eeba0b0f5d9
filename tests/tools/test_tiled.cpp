// Tiled maps: what the export writes, every layer data form read back, and each thing the
// editor's map cannot hold refused with its reason.
#include "tests/tools/support.h"
#include "tools/tilekit/packing.h"
#include "tools/tilekit/tiled.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

using namespace tilekit;
using namespace tilekit_test;
using json = nlohmann::json;

namespace {

using gid_list = std::vector<std::uint32_t>;

// Tiled numbers tiles from firstgid and keeps gid 0 for an empty cell, so with firstgid 1 tile 0
// becomes gid 1 and tile 255 becomes 256. The sum is 32 bits wide and does not wrap at 256.
gid_list gids_of(const map_cells& cells, std::uint32_t firstgid = 1) {
    gid_list gids;
    for (std::uint8_t c : cells) gids.push_back(c + firstgid);
    return gids;
}

// The binary form of layer data: four bytes per gid, low byte first, so gid 256 is 00 01 00 00 and
// a layer of 64 cells takes 256 bytes.
bytes little_endian(const gid_list& gids) {
    bytes out;
    for (std::uint32_t g : gids)
        for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(g >> (8 * k)));
    return out;
}

// Puts a line break before the first gid and after every eighth, with the comma ahead of the
// break. The export test compares its layer text with this string exactly, so a change in the
// spacing here breaks it.
std::string csv(const gid_list& gids) {
    std::string text;
    for (std::size_t k = 0; k < gids.size(); ++k)
        text += (k ? (k % 8 ? "," : ",\n") : "\n") + std::to_string(gids[k]);
    return text + "\n";
}

// Packs the gids as bytes, compresses them if asked and encodes the result. Any name other than
// "zlib" or "gzip" leaves the bytes uncompressed without complaint.
std::string base64(const gid_list& gids, const std::string& compression) {
    const bytes raw = little_endian(gids);
    return encode_base64(compression == "zlib"   ? deflate_zlib(raw)
                         : compression == "gzip" ? deflate_gzip(raw)
                                                 : raw);
}

//------------------------------------------------------------------------------------
// TMX fixtures
//------------------------------------------------------------------------------------
const char* const external_tileset = R"(<tileset firstgid="1" source="t.tsx"/>)";
// Kept apart from the rest of the map element so that a refusal case can put in another size and
// leave everything else valid.
const char* const map_size = R"(width="8" height="8" tilewidth="16" tileheight="16")";

// Builds a whole map around the given layers, with defaults that the reader accepts. Other helpers
// search this text for infinite="0", for </map> and for the line break after the XML declaration,
// so these must stay as they are.
std::string tmx(const std::string& layers, const std::string& tilesets = external_tileset,
                const std::string& size = map_size, const std::string& extra = "") {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" )" +
           size + R"( infinite="0")" + extra + ">\n " + tilesets + "\n" + layers + "</map>\n";
}

// The layer always states 8 x 8, whatever the map's own size or the number of gids in the data, so
// a case can make just one of them disagree.
std::string tmx_layer(const std::string& data) {
    return R"( <layer id="1" name="m" width="8" height="8">
  )" + data +
           "\n </layer>\n";
}

std::string csv_data(const gid_list& gids) {
    return R"(<data encoding="csv">)" + csv(gids) + "</data>";
}

// Leaves the compression attribute out when there is none. The line breaks and spaces around the
// text are part of the test: the reader has to skip them before decoding.
std::string base64_data(const gid_list& gids, const std::string& compression) {
    return R"(<data encoding="base64")" +
           (compression.empty() ? "" : R"( compression=")" + compression + "\"") + ">\n   " +
           base64(gids, compression) + "\n  </data>";
}

// The form without an encoding attribute: one element per cell, its gid in an attribute. The gids
// are therefore parsed as single attributes, apart from the CSV and base64 paths.
std::string xml_tiles(const gid_list& gids) {
    std::string text = "<data>";
    for (std::uint32_t g : gids) text += "<tile gid=\"" + std::to_string(g) + "\"/>";
    return text + "</data>";
}

const char* const embedded_tileset =
    R"(<tileset firstgid="1" name="t" tilewidth="16" tileheight="16" tilecount="256" columns="16">
  <image source="t.png" width="256" height="256"/>
 </tileset>)";

//------------------------------------------------------------------------------------
// TMJ fixtures
//------------------------------------------------------------------------------------
json tmj_layer(const gid_list& gids, const std::string& encoding = "",
               const std::string& compression = "") {
    // Without an encoding the gids are a plain JSON list and the encoding and compression keys are
    // absent. With base64 the compression key is present even when it is empty.
    json layer = {{"type", "tilelayer"}, {"width", 8}, {"height", 8}, {"id", 1}, {"name", "m"}};
    if (encoding == "base64") {
        layer["encoding"] = "base64";
        layer["compression"] = compression;
        layer["data"] = base64(gids, compression);
    } else {
        layer["data"] = gids;
    }
    return layer;
}

// json::array is spelled out because a bare brace list can turn into an object when its items are
// pairs that start with a string. Layers and tilesets have to be lists even with one item.
json tmj(const json& layers,
         json tilesets = json::array({{{"firstgid", 1}, {"source", "t.tsj"}}})) {
    return {{"type", "map"},
            {"width", 8},
            {"height", 8},
            {"tilewidth", 16},
            {"tileheight", 16},
            {"infinite", false},
            {"orientation", "orthogonal"},
            {"layers", layers},
            {"tilesets", tilesets}};
}

// The tileset written into the map itself: firstgid stands beside the tileset's own fields, and
// there is no source key.
json embedded_tsj() {
    return {{"firstgid", 1},    {"name", "t"},       {"tilewidth", 16},
            {"tileheight", 16}, {"tilecount", 256},  {"columns", 16},
            {"image", "t.png"}, {"imagewidth", 256}, {"imageheight", 256}};
}

//------------------------------------------------------------------------------------
// Every readable form gives the same cells
//------------------------------------------------------------------------------------
struct readable {
    // Also used as the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string text;
    map_cells cells;
};
void PrintTo(const readable& c, std::ostream* os) {
    *os << c.name;
}

// All forms but the last come from the same sample map, so a difference between two cases lies in
// how the form is read and not in the cells. With firstgid 5 every gid is 4 higher, yet the cells
// must come out the same.
std::vector<readable> readable_maps() {
    const map_cells cells = sample_map();
    const gid_list gids = gids_of(cells);
    std::vector<readable> list = {
        {"tmx_csv", tmx(tmx_layer(csv_data(gids))), cells},
        {"tmx_base64", tmx(tmx_layer(base64_data(gids, ""))), cells},
        {"tmx_base64_zlib", tmx(tmx_layer(base64_data(gids, "zlib"))), cells},
        {"tmx_base64_gzip", tmx(tmx_layer(base64_data(gids, "gzip"))), cells},
        {"tmx_tile_elements", tmx(tmx_layer(xml_tiles(gids))), cells},
        {"tmx_embedded_tileset", tmx(tmx_layer(csv_data(gids)), embedded_tileset), cells},
        {"tmx_firstgid_5",
         tmx(tmx_layer(csv_data(gids_of(cells, 5))), R"(<tileset firstgid="5" source="t.tsx"/>)"),
         cells},
        {"tmx_layer_in_a_group",
         tmx(" <group id=\"3\" name=\"g\">\n" + tmx_layer(csv_data(gids)) + " </group>\n"), cells},
        {"tmx_object_layer_beside",
         tmx(tmx_layer(csv_data(gids)) + R"( <objectgroup id="2" name="o"/>)"
                                         "\n"),
         cells},
        {"tmj_csv", tmj(json::array({tmj_layer(gids)})).dump(), cells},
        {"tmj_base64", tmj(json::array({tmj_layer(gids, "base64", "")})).dump(), cells},
        {"tmj_base64_zlib", tmj(json::array({tmj_layer(gids, "base64", "zlib")})).dump(), cells},
        {"tmj_base64_gzip", tmj(json::array({tmj_layer(gids, "base64", "gzip")})).dump(), cells},
        {"tmj_embedded_tileset",
         tmj(json::array({tmj_layer(gids)}), json::array({embedded_tsj()})).dump(1), cells},
        {"tmj_layer_in_a_group",
         tmj(json::array({{{"type", "group"}, {"layers", json::array({tmj_layer(gids)})}}})).dump(),
         cells},
    };
    // Written by Tiled 1.8.2 itself (tiled --export-map) from a map with base64 zlib data.
    const std::uint8_t from_tiled[64] = {
        68,  32,  130, 60,  253, 230, 241, 194, 107, 48,  249, 14,  199, 221, 1,   228,
        136, 117, 52,  162, 15,  11,  13,  4,   195, 110, 216, 14,  113, 224, 253, 119,
        176, 118, 112, 235, 148, 11,  213, 51,  95,  151, 61,  170, 216, 97,  155, 145,
        255, 201, 17,  245, 124, 206, 212, 88,  187, 191, 44,  224, 55,  83,  201, 189};
    map_cells tiled_cells;
    std::copy(from_tiled, from_tiled + 64, tiled_cells.begin());
    // The helpers above took no part in this text. It would show a misreading that the helpers and
    // the reader happen to share, such as a wrong byte order on both sides.
    list.push_back({"written_by_tiled", R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" width="8" height="8" tilewidth="16" tileheight="16" infinite="0" nextlayerid="2" nextobjectid="1">
 <tileset firstgid="1" source="til16-16.tsx"/>
 <layer id="1" name="map8-8" width="8" height="8">
  <data encoding="base64" compression="zlib">
   eJwtzTGLAXAcx+E/ZdORd+AFGNQpC5t3YLHJrMRwbjGZrEoZbEaTXVIMspioW64MstxkMBguT/kPT7/p8/vWQgh5hlT458adLW2KPMmw55ckV0Z8UWJOljQfpNjR4Sf2PS5x55slfbr8MYn9mU+aTKmyiH9azBgTEiEcnBwPBhw50WDFhkLcLVMP72bNC3Z7IUM=
  </data>
 </layer>
</map>
)",
                    tiled_cells});
    return list;
}

class tiled_reads : public ::testing::TestWithParam<readable> {};

TEST_P(tiled_reads, every_cell) {
    // No format is passed in: the parser has to tell XML from JSON by the text itself. The name
    // "m" is what error messages begin with.
    const tiled_map map = parse_tiled_map(GetParam().text, "m");
    EXPECT_EQ(map.cells, GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(tiled, tiled_reads, ::testing::ValuesIn(readable_maps()),
                         [](const auto& info) { return std::string(info.param.name); });

// A map either points to a tileset file or holds the tileset. The first gives a source and no
// tileset, the second a tileset and an empty source, so a caller can tell which case it has.
TEST(tiled, the_tileset_is_found_embedded_or_by_its_source) {
    const gid_list gids = gids_of(sample_map());
    const tiled_map outside = parse_tiled_map(tmx(tmx_layer(csv_data(gids))), "m");
    EXPECT_EQ(outside.tileset_source, "t.tsx");
    EXPECT_FALSE(outside.tileset);
    const tiled_map inside = parse_tiled_map(tmx(tmx_layer(csv_data(gids)), embedded_tileset), "m");
    EXPECT_TRUE(inside.tileset_source.empty());
    // Asserted, because the next lines read through it.
    ASSERT_TRUE(inside.tileset);
    EXPECT_EQ(inside.tileset->image, "t.png");
    EXPECT_EQ(inside.tileset->tile_count, 256u);
    EXPECT_EQ(inside.tileset->columns, 16u);
    const tiled_map json_inside = parse_tiled_map(
        tmj(json::array({tmj_layer(gids)}), json::array({embedded_tsj()})).dump(), "m");
    ASSERT_TRUE(json_inside.tileset);
    EXPECT_EQ(json_inside.tileset->image_width, 256u);
}

//------------------------------------------------------------------------------------
// Refusals
//------------------------------------------------------------------------------------
struct refused {
    const char* name;
    std::string text;
    std::string reason;
};
void PrintTo(const refused& c, std::ostream* os) {
    *os << c.name;
}

// Changes the first occurrence only. The text searched for must be there: otherwise find returns
// npos and replace throws std::out_of_range, which stops the case from being built.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Works on a copy, so each case starts from valid gids. Cells count by rows of 8: cell 19 is
// column 3, row 2.
gid_list with(gid_list gids, std::size_t cell, std::uint32_t gid) {
    gids[cell] = gid;
    return gids;
}

// Each case takes a valid map and spoils one thing, so the expected reason is the only one that
// applies. Where the reason starts with "m: " the beginning of the message is checked too.
std::vector<refused> refused_maps() {
    const gid_list gids = gids_of(sample_map());
    // Cell (3, 2), at 2 * 8 + 3 = 19. The message quotes its gid, so the expected text is built
    // from the sample map's own value.
    const std::uint32_t g19 = gids[2 * 8 + 3];
    char hex[16];
    // The message shows the gid with its flip bit still set, as eight hex digits: gid 5 would read
    // 0x80000005. With the prefix and the closing zero that takes 11 of the 16 characters.
    std::snprintf(hex, sizeof hex, "0x%08x", 0x80000000u | g19);
    const std::string flipped_h = hex;
    const std::string layer = tmx_layer(csv_data(gids));
    const json good_layer = tmj_layer(gids);
    std::string cut = csv_data(gids);
    // Erases from the last comma up to the closing tag. The last gid goes with it, leaving 63
    // well-formed numbers and no stray comma that might be refused for another reason.
    cut.erase(cut.rfind(','), cut.find("</data>") - cut.rfind(','));
    bytes damaged_zlib = deflate_zlib(little_endian(gids));
    // Flips bits in the middle of the compressed stream, past its header, so that the damage comes
    // to light while unpacking and not when the format is recognized.
    damaged_zlib[damaged_zlib.size() / 2] ^= 0x5a;
    json chunked = good_layer;
    // An empty list is enough: the key alone marks the layer as chunked, although valid data
    // stands beside it.
    chunked["chunks"] = json::array();
    json bad_width = tmj(json::array({good_layer}));
    // The right number in the wrong JSON type. It is refused instead of converted.
    bad_width["width"] = "8";

    // The top four bits of a gid are flags: 0x80000000 horizontal, 0x40000000 vertical, 0x20000000
    // diagonal, 0x10000000 hexagonal rotation. 0xc0000002 is thus gid 2 flipped both ways. The gid
    // 4294967297 is 2^32 + 1 and would pass as gid 1 if it were cut to 32 bits. "AAAAAAA=" decodes
    // to 5 bytes, which is no whole number of gids. With firstgid 5 the valid gids are 5-260, so 4
    // is one too low.
    return {
        {"tmx_9_by_8",
         tmx(layer, external_tileset, R"(width="9" height="8" tilewidth="16" tileheight="16")"),
         "m: the map is 9 x 8 tiles; the editor's map is 8 x 8"},
        {"tmx_16_by_16",
         tmx(layer, external_tileset, R"(width="16" height="16" tilewidth="16" tileheight="16")"),
         "the map is 16 x 16 tiles"},
        {"tmx_32_pixel_tiles",
         tmx(layer, external_tileset, R"(width="8" height="8" tilewidth="32" tileheight="32")"),
         "m: its tiles are 32 x 32 pixels; the editor's tiles are 16 x 16"},
        {"tmx_two_tilesets",
         tmx(layer, std::string(external_tileset) + R"(<tileset firstgid="257" source="u.tsx"/>)"),
         "m: the map uses 2 tilesets; the editor's map draws from one tile set of 256 tiles"},
        {"tmx_no_tileset", tmx(layer, ""), "the map uses no tileset"},
        {"tmx_two_tile_layers", tmx(layer + layer), "the map has 2 tile layers"},
        {"tmx_no_tile_layer", tmx(""), "the map has no tile layer"},
        {"tmx_flipped_horizontally", tmx(tmx_layer(csv_data(with(gids, 19, 0x80000000u | g19)))),
         "m: cell (3, 2) is flipped horizontally (gid " + flipped_h +
             "): flipped tiles are not supported"},
        {"tmx_tile_element_flipped",
         tmx(tmx_layer(xml_tiles(with(gids, 10, 0x80000000u | gids[10])))),
         "cell (2, 1) is flipped horizontally"},
        {"tmx_tile_element_gid_over_32_bits",
         tmx(tmx_layer(replaced(xml_tiles(gids), "gid=\"" + std::to_string(gids[0]) + "\"",
                                "gid=\"4294967297\""))),
         "the layer data has gid \"4294967297\", not a whole number of 32 bits"},
        {"tmx_tile_element_gid_negative",
         tmx(tmx_layer(
             replaced(xml_tiles(gids), "gid=\"" + std::to_string(gids[0]) + "\"", "gid=\"-1\""))),
         "the layer data has gid \"-1\""},
        {"tmx_flipped_vertically", tmx(tmx_layer(csv_data(with(gids, 0, 0x40000001u)))),
         "cell (0, 0) is flipped vertically"},
        {"tmx_flipped_diagonally", tmx(tmx_layer(csv_data(with(gids, 63, 0x20000001u)))),
         "cell (7, 7) is flipped diagonally"},
        {"tmx_rotated_hexagonally", tmx(tmx_layer(csv_data(with(gids, 8, 0x10000001u)))),
         "cell (0, 1) is rotated 120 degrees"},
        {"tmx_flipped_both_ways", tmx(tmx_layer(base64_data(with(gids, 9, 0xc0000002u), "zlib"))),
         "cell (1, 1) is flipped horizontally, flipped vertically"},
        {"tmx_empty_cell", tmx(tmx_layer(csv_data(with(gids, 6 * 8 + 5, 0)))),
         "m: cell (5, 6) is empty; every cell of the editor's map holds a tile"},
        {"tmx_gid_past_the_tileset", tmx(tmx_layer(csv_data(with(gids, 1, 257)))),
         "m: cell (1, 0) has gid 257, outside the 256 tiles of the tileset (gids 1-256)"},
        {"tmx_gid_below_firstgid",
         tmx(tmx_layer(csv_data(with(gids_of(sample_map(), 5), 2, 4))),
             R"(<tileset firstgid="5" source="t.tsx"/>)"),
         "cell (2, 0) has gid 4, outside the 256 tiles of the tileset (gids 5-260)"},
        {"tmx_63_cells", tmx(tmx_layer(cut)),
         "m: the layer data holds 63 cells; an 8 x 8 layer holds 64"},
        {"tmx_bad_xml", tmx(layer).substr(0, 300), "m: not valid XML"},
        {"tmx_not_a_map", "<tileset tilewidth=\"16\"/>", "m: not a Tiled map (no <map> element)"},
        {"tmx_infinite", replaced(tmx(layer), "infinite=\"0\"", "infinite=\"1\""),
         "m: an infinite map has no fixed size"},
        {"tmx_zstd", tmx(tmx_layer(R"(<data encoding="base64" compression="zstd">AAAA</data>)")),
         "zstd-compressed layer data is not supported"},
        {"tmx_unknown_encoding", tmx(tmx_layer(R"(<data encoding="hex">00</data>)")),
         "unknown layer data encoding \"hex\""},
        {"tmx_bad_base64", tmx(tmx_layer(R"(<data encoding="base64">AA*A</data>)")),
         "is not base64"},
        {"tmx_damaged_zlib",
         tmx(tmx_layer(R"(<data encoding="base64" compression="zlib">)" +
                       encode_base64(damaged_zlib) + "</data>")),
         "compressed data is damaged"},
        {"tmx_gzip_that_is_zlib",
         tmx(tmx_layer(R"(<data encoding="base64" compression="gzip">)" + base64(gids, "zlib") +
                       "</data>")),
         "said to be gzip-compressed but is not"},
        {"tmx_odd_byte_count", tmx(tmx_layer(R"(<data encoding="base64">AAAAAAA=</data>)")),
         "not a whole number of 4-byte gids"},
        {"tmx_csv_junk", tmx(tmx_layer(R"(<data encoding="csv">1,2,x</data>)")),
         "where a gid belongs"},
        {"tmx_bad_attribute",
         tmx(layer, external_tileset, R"(width="eight" height="8" tilewidth="16" tileheight="16")"),
         "<map> width=\"eight\" is not a whole number"},
        {"tmj_bad_json", tmj(json::array({good_layer})).dump().substr(0, 100), "m: not valid JSON"},
        {"tmj_width_is_text", bad_width.dump(), "\"width\" is \"8\", not a whole number"},
        {"tmj_7_by_8",
         [&] {
             json m = tmj(json::array({good_layer}));
             // The layer keeps its 64 cells and its width of 8, so only the map's own width can
             // cause the refusal.
             m["width"] = 7;
             return m.dump();
         }(),
         "the map is 7 x 8 tiles"},
        {"tmj_flipped", tmj(json::array({tmj_layer(with(gids, 5, 0x80000001u))})).dump(),
         "cell (5, 0) is flipped horizontally"},
        {"tmj_empty_cell", tmj(json::array({tmj_layer(with(gids, 5, 0), "base64", "gzip")})).dump(),
         "cell (5, 0) is empty"},
        {"tmj_two_tilesets",
         tmj(json::array({good_layer}), json::array({{{"firstgid", 1}, {"source", "a.tsj"}},
                                                     {{"firstgid", 300}, {"source", "b.tsj"}}}))
             .dump(),
         "the map uses 2 tilesets"},
        {"tmj_two_tile_layers", tmj(json::array({good_layer, good_layer})).dump(), "2 tile layers"},
        {"tmj_chunks", tmj(json::array({chunked})).dump(), "stored in chunks"},
        {"tmj_infinite",
         [&] {
             json m = tmj(json::array({good_layer}));
             m["infinite"] = true;
             return m.dump();
         }(),
         "an infinite map"},
        {"tmj_zstd",
         tmj(json::array({[&] {
             json l = tmj_layer(gids, "base64", "");
             // Set afterwards, because the helper that packs the gids knows only zlib and gzip.
             // The data underneath is plain base64, so the name alone must be enough to refuse it.
             l["compression"] = "zstd";
             return l;
         }()}))
             .dump(),
         "zstd-compressed"},
        {"tmj_negative_gid",
         tmj(json::array({[&] {
             json l = good_layer;
             // Forced into 32 unsigned bits, -1 would be 0xffffffff and look like a tile with
             // every flip flag set. The message has to name the number as written.
             l["data"][3] = -1;
             return l;
         }()}))
             .dump(),
         "the layer data has -1 where a gid belongs"},
        {"tmj_layers_not_a_list",
         [&] {
             json m = tmj(json::array({good_layer}));
             // A number where the list belongs must give an error of tilekit's own and not an
             // exception from the JSON library.
             m["layers"] = 3;
             return m.dump();
         }(),
         "\"layers\" is not a list"},
        {"tmj_is_a_tileset",
         [] {
             json t = embedded_tsj();
             // Valid JSON from Tiled, but of the wrong kind: the type key decides, before any
             // missing layer is complained about.
             t["type"] = "tileset";
             return t.dump();
         }(),
         "not a Tiled map"},
    };
}

//------------------------------------------------------------------------------------
// Nesting: refused past the limit while parsing, in every shape Tiled files nest
//------------------------------------------------------------------------------------
std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

// A map whose tile layer sits in `groups` nested group layers.
std::string tmx_in_groups(std::size_t groups) {
    // The map is level 1 and each group adds one, then come the layer and its data. 61 groups give
    // 1 + 61 + 2 = 64 levels, exactly the limit.
    const std::string layer = tmx_layer(csv_data(gids_of(sample_map())));
    return tmx(repeated("<group>", groups) + layer + repeated("</group>", groups));
}
std::string tmj_in_groups(std::size_t groups) {
    // Each group adds two levels, an object and its list. The map and its layers make 2, the layer
    // and its data 2 more, so 30 groups give 2 + 60 + 2 = 64.
    const std::string layer = tmj_layer(gids_of(sample_map())).dump();
    // The groups are pasted in as text where "slot" stood. Building them as json values would mean
    // a value nested 200000 deep, which the library writes out by recursion.
    return replaced(tmj(json::array({"slot"})).dump(), "\"slot\"",
                    repeated(R"({"type":"group","layers":[)", groups) + layer +
                        repeated("]}", groups));
}
// A map with a class property whose value holds another, `levels` times.
std::string tmx_class_properties(std::size_t levels) {
    // Every level opens two elements, property and properties. With the map and the outer
    // properties that makes 2 + 2 * 31 = 64 levels at the limit.
    return replaced(tmx(tmx_layer(csv_data(gids_of(sample_map())))), "</map>",
                    "<properties>" +
                        repeated("<property name=\"p\" type=\"class\"><properties>", levels) +
                        repeated("</properties></property>", levels) + "</properties>\n</map>");
}
std::string tmj_class_properties(std::size_t levels) {
    // Each level is an object with one key and the innermost value is the number 1, which adds no
    // level.
    const std::string value = repeated(R"({"q":)", levels) + "1" + repeated("}", levels);
    // The first "{" is the map's own, so the properties become its first key. Map, property list
    // and property make 3 levels, and 61 nested values bring them to 64.
    return replaced(tmj(json::array({tmj_layer(gids_of(sample_map()))})).dump(), "{",
                    R"({"properties":[{"name":"p","type":"class","value":)" + value + "}],");
}
// Elements or values Tiled does not know, nested `levels` deep beside the layer.
std::string tmx_plain(std::size_t levels) {
    // The quoted ">" does not end the tag. Counting must respect quotes here, or it would lose
    // track of where each element starts. With the map, 63 elements reach level 64.
    return replaced(tmx(tmx_layer(csv_data(gids_of(sample_map())))), "</map>",
                    repeated("<a x=\">\">", levels) + repeated("</a>", levels) + "\n</map>");
}
std::string tmj_plain(std::size_t levels) {
    // The key goes in front of the map's other keys, so the limit is met before any layer has been
    // read. The map and 63 lists make 64 levels.
    return replaced(tmj(json::array({tmj_layer(gids_of(sample_map()))})).dump(), "{",
                    "{\"x\":" + repeated("[", levels) + repeated("]", levels) + ",");
}

struct nesting_shape {
    const char* name;
    // A function and not a finished text, because one shape is needed at three depths, the largest
    // of them 200000 levels.
    std::string (*text)(std::size_t);
    std::size_t deepest; // the largest argument the limit lets through
    const char* reason;
};
void PrintTo(const nesting_shape& c, std::ostream* os) {
    *os << c.name;
}

// XML: <map> is level 1, the layer's <data> one below the layer. JSON: the map is level 1
// (depth 0), and each group adds an object and its list.
const nesting_shape nesting_shapes[] = {
    {"tmx_group_layers", tmx_in_groups, 61, "m: elements nested more than 64 levels deep"},
    {"tmx_class_properties", tmx_class_properties, 31, "m: elements nested more than 64"},
    {"tmx_plain_elements", tmx_plain, 63, "m: elements nested more than 64 levels deep (line "},
    {"tmj_group_layers", tmj_in_groups, 30, "m: values nested more than 64 levels deep"},
    {"tmj_class_properties", tmj_class_properties, 61, "m: values nested more than 64"},
    {"tmj_plain_values", tmj_plain, 63, "m: values nested more than 64"},
};

class tiled_nesting : public ::testing::TestWithParam<nesting_shape> {};

// Checks both sides of the limit: the deepest permitted text must still give the right cells,
// which shows that the limit is not one too low, and the next deeper one must be refused.
TEST_P(tiled_nesting, is_read_up_to_the_limit_and_refused_past_it) {
    const nesting_shape& shape = GetParam();
    EXPECT_EQ(parse_tiled_map(shape.text(shape.deepest), "m").cells, sample_map());
    // One level more, and the depth that overflowed the stack before there was a limit.
    for (std::size_t levels : {shape.deepest + 1, std::size_t(200000)}) {
        try {
            parse_tiled_map(shape.text(levels), "m");
            // Without leaving the test, so that the second depth is tried as well.
            ADD_FAILURE() << levels << " levels were read";
        } catch (const error& e) {
            EXPECT_NE(std::string(e.what()).find(shape.reason), std::string::npos)
                << levels << " levels: " << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(tiled, tiled_nesting, ::testing::ValuesIn(nesting_shapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(tiled_nesting_in, tilesets_and_markup_that_holds_no_elements) {
    // Inside the tileset element these make 66 levels, and the 64 lists in the JSON text below
    // make 65 with their object. Tileset files are parsed by a function of their own, which has to
    // keep the same limit.
    const std::string deep_xml = repeated("<a>", 65) + repeated("</a>", 65);
    EXPECT_THROW(parse_tiled_tileset("<tileset>" + deep_xml + "</tileset>", "t.tsx"), error);
    EXPECT_THROW(
        parse_tiled_tileset("{\"x\":" + repeated("[", 64) + repeated("]", 64) + "}", "t.tsj"),
        error);
    // Comments, CDATA, processing instructions, a document type and quoted '>' or "/>"
    // open no element, so they count for nothing.
    const std::string text =
        replaced(tmx_in_groups(61), "<group>",
                 "<!-- <a><a> --><![CDATA[<a><a>]]><?pi <a> ?><group name=\"/>\" class='>'>");
    // The 61 groups already use all 64 levels, so a single piece of the markup counted as an
    // element would have the map refused. The first line is dropped because an XML declaration may
    // stand only at the very start, where the document type now is.
    EXPECT_EQ(parse_tiled_map("<!DOCTYPE map [ <!ELEMENT map ANY> <!-- ]> --> ]>\n" +
                                  text.substr(text.find('\n') + 1),
                              "m")
                  .cells,
              sample_map());
}

class tiled_refuses : public ::testing::TestWithParam<refused> {};

// Looks for the reason anywhere in the message, so most cases need to give only the telling part
// of it.
TEST_P(tiled_refuses, saying_why) {
    try {
        parse_tiled_map(GetParam().text, "m");
        FAIL() << "accepted";
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos)
            << "message: " << e.what() << "\nexpected: " << GetParam().reason;
    }
}

INSTANTIATE_TEST_SUITE_P(tiled, tiled_refuses, ::testing::ValuesIn(refused_maps()),
                         [](const auto& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------------
// Export
//------------------------------------------------------------------------------------
class export_ : public ::testing::Test {
  protected:
    // The three inputs of an export. They are const because the round trip compares them with what
    // was read back.
    const map_cells cells = sample_map();
    const tile_set tiles = patterned_tiles();
    const palette pal = distinct_palette();
};

TEST_F(export_, tmx_is_an_8_by_8_csv_map_with_gids_one_above_the_tile_numbers) {
    // The first name is the base of the tileset and image files: "til16-16" gives til16-16.tsx and
    // til16-16.png. The map refers to the one and the tileset to the other.
    const tiled_export out =
        export_tiled(cells, tiles, pal, tiled_format::tmx, "til16-16", "map8-8");
    EXPECT_EQ(out.tileset_file, "til16-16.tsx");
    EXPECT_EQ(out.image_file, "til16-16.png");
    pugi::xml_document doc;
    // Parsed with pugixml directly and not with the reader under test, so a mistake shared by
    // writer and reader cannot hide.
    ASSERT_TRUE(doc.load_string(out.map.c_str()));
    const pugi::xml_node map = doc.child("map");
    EXPECT_STREQ(map.attribute("orientation").value(), "orthogonal");
    EXPECT_EQ(map.attribute("width").as_int(), 8);
    EXPECT_EQ(map.attribute("tilewidth").as_int(), 16);
    EXPECT_EQ(map.child("tileset").attribute("firstgid").as_int(), 1);
    EXPECT_STREQ(map.child("tileset").attribute("source").value(), "til16-16.tsx");
    const pugi::xml_node data = map.child("layer").child("data");
    EXPECT_STREQ(data.attribute("encoding").value(), "csv");
    // Compares the text itself, line breaks included: eight gids to a line, each one above its
    // tile number.
    EXPECT_EQ(std::string(data.text().get()), csv(gids_of(cells)));

    // Loading the tileset into the same document discards the map's tree. The nodes `map` and
    // `data` must not be used from here on.
    ASSERT_TRUE(doc.load_string(out.tileset.c_str()));
    const pugi::xml_node ts = doc.child("tileset");
    EXPECT_EQ(ts.attribute("tilecount").as_int(), 256);
    EXPECT_EQ(ts.attribute("columns").as_int(), 16);
    EXPECT_STREQ(ts.child("image").attribute("source").value(), "til16-16.png");
    EXPECT_EQ(ts.child("image").attribute("width").as_int(), 256);
}

// Reads the output with the JSON library alone. The base name "set" gives set.tsj and set.png, so
// the extension of the tileset follows the format while the image stays a PNG.
TEST_F(export_, tmj_holds_the_same_in_tileds_json_form) {
    const tiled_export out = export_tiled(cells, tiles, pal, tiled_format::tmj, "set", "layer");
    EXPECT_EQ(out.tileset_file, "set.tsj");
    const json map = json::parse(out.map);
    EXPECT_EQ(map["type"], "map");
    EXPECT_EQ(map["width"], 8);
    EXPECT_EQ(map["tilesets"][0]["firstgid"], 1);
    EXPECT_EQ(map["tilesets"][0]["source"], "set.tsj");
    EXPECT_EQ(map["layers"][0]["type"], "tilelayer");
    // The gids are written as a plain list of numbers, so they can be compared without decoding.
    EXPECT_EQ(map["layers"][0]["data"].get<gid_list>(), gids_of(cells));
    const json ts = json::parse(out.tileset);
    EXPECT_EQ(ts["type"], "tileset");
    EXPECT_EQ(ts["image"], "set.png");
    EXPECT_EQ(ts["tilecount"], 256);
}

// Closes the loop with the readers: the map gives back the cells, and the tileset with its image
// gives back the tiles. The image is matched against the palette it was drawn with.
TEST_F(export_, both_forms_round_trip_map_and_tile_set) {
    for (const tiled_format format : {tiled_format::tmx, tiled_format::tmj}) {
        const tiled_export out = export_tiled(cells, tiles, pal, format, "t", "m");
        const tiled_map back = parse_tiled_map(out.map, "m");
        EXPECT_EQ(back.cells, cells);
        const tiled_tileset ts = parse_tiled_tileset(out.tileset, "t");
        EXPECT_EQ(ts.image, out.image_file);
        EXPECT_EQ(
            tiles_from_tileset(ts, decode_png(out.image, "t.png"), &pal, nullptr, "t.png", nullptr),
            tiles);
    }
}

// The map lies in the top folder, the tileset in sets and the image in img. Each reference is
// relative to the file that holds it, so "../img/sheet.png" starts from sets. Taken from the map's
// folder it would lead out of the scratch folder.
TEST(tiled_files, the_tileset_image_is_found_relative_to_the_tileset_file) {
    scratch_folder dir;
    fs::create_directories(dir / "sets");
    fs::create_directories(dir / "img");
    const tiled_export out = export_tiled(sample_map(), patterned_tiles(), distinct_palette(),
                                          tiled_format::tmx, "t", "m");
    std::string tsx = out.tileset;
    // The 5 is the length of "t.png", and of "t.tsx" below. Both names come from the base name "t"
    // given to the export, so another name there needs other numbers here.
    tsx.replace(tsx.find("t.png"), 5, "../img/sheet.png");
    std::string map = out.map;
    map.replace(map.find("t.tsx"), 5, "sets/t.tsx");
    write_text(dir / "sets" / "t.tsx", tsx);
    write_bytes(dir / "img" / "sheet.png", out.image);
    write_text(dir / "level.tmx", map);

    const tiled_map parsed = read_tiled_map(dir / "level.tmx");
    fs::path image;
    // Finds the tileset from the map's reference and the map's own path, and returns the path of
    // the image through the last argument.
    const tiled_tileset ts = read_tiled_tileset(parsed, dir / "level.tmx", image);
    // The path may still contain "sets/..", so both sides are brought to one form before they are
    // compared.
    EXPECT_EQ(fs::weakly_canonical(image), fs::weakly_canonical(dir / "img" / "sheet.png"));
    const palette pal = distinct_palette();
    EXPECT_EQ(
        tiles_from_tileset(ts, decode_png(read_bytes(image), "i"), &pal, nullptr, "i", nullptr),
        patterned_tiles());
}

TEST(tiled_files, a_tileset_unlike_the_sheet_is_refused) {
    const palette pal = distinct_palette();
    const picture image = tile_sheet_picture(patterned_tiles(), pal);
    // Describes the sheet as the export lays it out. Margin and spacing keep their defaults, which
    // the messages below show to be 0.
    tiled_tileset good;
    good.tile_width = good.tile_height = 16;
    good.tile_count = 256;
    good.columns = 16;
    good.image = "t.png";
    // The sizes in the messages follow from 16 columns of 16 pixels: a margin of 1 on both sides
    // gives 256 + 2 = 258, and a spacing of 2 in the 15 gaps gives 256 + 30 = 286. The image is
    // 256 x 256, so neither fits.
    const std::pair<std::function<void(tiled_tileset&)>, const char*> table[] = {
        {[](tiled_tileset& t) { t.tile_width = t.tile_height = 8; }, "tiles are 8 x 8 pixels"},
        {[](tiled_tileset& t) { t.margin = 1; }, "with margin 1 and spacing 0 take 258 x 258"},
        {[](tiled_tileset& t) { t.spacing = 2; }, "with margin 0 and spacing 2 take 286 x 286"},
        {[](tiled_tileset& t) { t.margin = 65; }, "margin or spacing is above 64"},
        {[](tiled_tileset& t) { t.columns = 8; }, "256 tiles in 8 columns"},
        {[](tiled_tileset& t) { t.tile_count = 128; }, "128 tiles in 16 columns"},
        {[](tiled_tileset& t) { t.image.clear(); }, "collection of separate images"},
    };
    for (const auto& [change, reason] : table) {
        // A fresh copy for each case, so that one change does not carry over into the next.
        tiled_tileset t = good;
        change(t);
        try {
            tiles_from_tileset(t, image, &pal, nullptr, "t.png", nullptr);
            ADD_FAILURE() << reason;
        } catch (const error& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    // The unchanged description is accepted with the same image and palette, which shows that each
    // refusal above came from its one change.
    EXPECT_EQ(tiles_from_tileset(good, image, &pal, nullptr, "t.png", nullptr), patterned_tiles());
}

// One case each for a tag that is never closed, a wrong root element, a wrong type key and a
// number given as text. The second and third are well-formed and fail only on what they describe.
TEST(tiled_files, a_damaged_tileset_file_is_refused) {
    EXPECT_THROW(parse_tiled_tileset("<tileset tilewidth=\"16\"", "t.tsx"), error);
    EXPECT_THROW(parse_tiled_tileset("<map/>", "t.tsx"), error);
    EXPECT_THROW(parse_tiled_tileset("{\"type\":\"map\"}", "t.tsj"), error);
    EXPECT_THROW(parse_tiled_tileset("{\"tilewidth\":\"16\",\"tileheight\":16}", "t.tsj"), error);
}

} // namespace
