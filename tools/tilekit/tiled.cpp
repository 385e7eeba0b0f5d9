/*
 * Converts between the editor's 8 x 8 map with its 256 tiles and the map and tileset files of
 * Tiled, in both their XML and JSON forms. On reading, the first character that is not white space
 * picks the parser, which limits the nesting, checks the sizes, decodes the layer data to 32-bit
 * gids and leaves it to cells_from_gids to turn them into tile indices. A tileset may sit inside
 * the map or in a file of its own, so the map is read first, then read_tiled_tileset finds the
 * tileset and its image, and tiles_from_tileset cuts up the decoded image. Export runs the other
 * way and returns the sheet, tileset and map in memory without writing a file. Input that does not
 * fit is refused with an `error` whose message starts with the name it was given.
 */
#include "tools/tilekit/tiled.h"

#include "kit/host_files.h"
#include "tools/tilekit/packing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace tilekit {

namespace {

constexpr const char* format_version = "1.8"; // the file format of Tiled 1.8 and later
// Gid 0 is Tiled's empty cell, so tiles are numbered from 1: tile 0 is written as gid 1 and tile
// 255 as gid 256. The firstgid written in the map and the numbers in the layer data both come from
// this constant; if they differed, every tile would be read back shifted.
constexpr unsigned export_firstgid = 1;
constexpr std::uint32_t flip_horizontal = 0x80000000u;
constexpr std::uint32_t flip_vertical = 0x40000000u;
constexpr std::uint32_t flip_diagonal = 0x20000000u;
constexpr std::uint32_t rotate_hexagonal = 0x10000000u;
// The four flags above together. They share the 32-bit gid with the tile number: 0x80000005 is gid
// 5 flipped horizontally.
constexpr std::uint32_t flag_bits = 0xf0000000u;
// Layer data never needs more than this once uncompressed; more means a wrong map.
constexpr std::size_t largest_layer_data = 1u << 20;

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

//------------------------------------------------------------------------------------
// Cells
//------------------------------------------------------------------------------------
std::string cell_name(std::size_t k) {
    // Cells are stored row by row, so k = 10 is named "cell (2, 1)": column 10 % 8, row 10 / 8.
    return "cell (" + std::to_string(k % map_side) + ", " + std::to_string(k / map_side) + ")";
}

// Words for the flags set in a gid, joined by commas. Each bit of flag_bits has its line here, so
// the text is never empty for a gid that cells_from_gids refuses; a flag added to the mask needs a
// line too.
std::string flags_text(std::uint32_t gid) {
    std::string text;
    const auto add = [&](const char* what) {
        text += text.empty() ? what : std::string(", ") + what;
    };
    if (gid & flip_horizontal) add("flipped horizontally");
    if (gid & flip_vertical) add("flipped vertically");
    if (gid & flip_diagonal) add("flipped diagonally");
    if (gid & rotate_hexagonal) add("rotated 120 degrees");
    return text;
}

// The one step both formats share at the end: checks the gids and turns them into tile indices
// 0-255. The count is checked first, so the loop can index `gids` freely, and a short or empty
// list is refused here and not by the decoders.
map_cells cells_from_gids(const std::vector<std::uint32_t>& gids, unsigned firstgid,
                          const std::string& name) {
    if (gids.size() != map_bytes)
        throw error(name + ": the layer data holds " + std::to_string(gids.size()) +
                    " cells; an 8 x 8 layer holds 64");
    map_cells cells;
    for (std::size_t k = 0; k < map_bytes; ++k) {
        const std::uint32_t gid = gids[k];
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", gid);
        // Flags are tested before the range. Otherwise 0x80000005 would be taken as the number
        // 2147483653 and reported as outside the tileset, which hides the real cause.
        if (gid & flag_bits)
            throw error(name + ": " + cell_name(k) + " is " + flags_text(gid) + " (gid " + hex +
                        "): flipped tiles are not supported; the editor's map has no flip bits");
        if (gid == 0)
            throw error(name + ": " + cell_name(k) +
                        " is empty; every cell of the editor's map holds a tile");
        // The first comparison keeps the unsigned subtraction from wrapping around. With firstgid
        // 1, gids 1-256 pass and become tiles 0-255, which is why the narrowing to 8 bits below
        // loses nothing.
        if (gid < firstgid || gid - firstgid >= tile_count)
            throw error(name + ": " + cell_name(k) + " has gid " + std::to_string(gid) +
                        ", outside the 256 tiles of the tileset (gids " + std::to_string(firstgid) +
                        "-" + std::to_string(firstgid + 255) + ")");
        cells[k] = std::uint8_t(gid - firstgid);
    }
    return cells;
}

// Layer data in binary is a plain run of 32-bit gids, lowest byte first. Only whole gids are
// checked for here; whether there are 64 of them is left to cells_from_gids.
std::vector<std::uint32_t> gids_from_bytes(const bytes& data, const std::string& name) {
    if (data.size() % 4 != 0)
        throw error(name + ": the layer data is " + std::to_string(data.size()) +
                    " bytes, not a whole number of 4-byte gids");
    std::vector<std::uint32_t> gids(data.size() / 4);
    // Put together byte by byte, so the result does not depend on the byte order of the host: 05
    // 00 00 80 gives 0x80000005. Each byte is widened before the shift, since shifting a promoted
    // int by 24 could run into its sign bit.
    for (std::size_t k = 0; k < gids.size(); ++k)
        gids[k] = std::uint32_t(data[4 * k]) | std::uint32_t(data[4 * k + 1]) << 8 |
                  std::uint32_t(data[4 * k + 2]) << 16 | std::uint32_t(data[4 * k + 3]) << 24;
    return gids;
}

// A gid as XML writes it: a whole number of 32 bits, flags included.
std::uint32_t gid_number(const std::string& text, const std::string& name) {
    // The order of the tests matters: std::stoull throws exceptions of its own on text without
    // digits or on overflow, and it is reached only with 1 to 10 digits, which always fit 64 bits.
    // Ten digits can still be too many for a gid, as in 4294967296, hence the last test.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(text) > 0xffffffffull)
        throw error(name + ": the layer data has gid \"" + text.substr(0, 12) +
                    "\", not a whole number of 32 bits");
    return std::uint32_t(std::stoull(text));
}

// Reads gids separated by commas, with white space allowed around each number, so the line breaks
// between rows need no special care. Empty text gives an empty list, which cells_from_gids then
// refuses by its count.
std::vector<std::uint32_t> gids_from_csv(const std::string& text, const std::string& name) {
    std::vector<std::uint32_t> gids;
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        // The text may end here after a comma as well as before the first number, so "1,2," reads
        // as two gids.
        if (pos == text.size()) break;
        const std::size_t start = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        const std::string digits = text.substr(start, pos - start);
        // No digits means something else stands where a number should, such as the second comma of
        // "1,,2" or a minus sign. The length is tested before std::stoull so that the conversion
        // cannot overflow.
        if (digits.empty() || digits.size() > 10 || std::stoull(digits) > 0xffffffffull)
            throw error(name + ": the CSV layer data has \"" + text.substr(start, 12) +
                        "\" where a gid belongs");
        gids.push_back(std::uint32_t(std::stoull(digits)));
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos < text.size()) {
            if (text[pos] != ',')
                throw error(name + ": the CSV layer data has '" + std::string(1, text[pos]) +
                            "' where a comma belongs");
            // Only a comma leads to a next number; "1 2" has already been refused at the 2.
            ++pos;
        }
    }
    return gids;
}

std::vector<std::uint32_t> gids_from_base64(const std::string& text, const std::string& compression,
                                            const std::string& name) {
    const bytes packed = decode_base64(text, name);
    // Without compression the decoded bytes are the gids themselves.
    if (compression.empty()) return gids_from_bytes(packed, name);
    if (compression == "zlib" || compression == "gzip") {
        // inflate takes either header, so make sure the data is what the map says it is.
        if ((compression == "gzip") != is_gzip(packed))
            throw error(name + ": the layer data is said to be " + compression +
                        "-compressed but is not");
        // An 8 x 8 layer inflates to 64 * 4 = 256 bytes, far below the limit passed here. The
        // limit is there for data that would unpack to something huge.
        return gids_from_bytes(inflate_data(packed, largest_layer_data, name), name);
    }
    if (compression == "zstd")
        throw error(name + ": zstd-compressed layer data is not supported; save the map with "
                           "zlib, gzip or no compression (Map > Map Properties > Tile Layer "
                           "Format)");
    throw error(name + ": unknown layer compression \"" + compression + "\"");
}

// Shared by the XML and JSON readers, so both refuse the same maps with the same words. It runs
// before tilesets and layers are looked at, so a map of the wrong size is reported as that first.
void check_map_size(unsigned width, unsigned height, unsigned tile_width, unsigned tile_height,
                    const std::string& name) {
    if (width != map_side || height != map_side)
        throw error(name + ": the map is " + std::to_string(width) + " x " +
                    std::to_string(height) + " tiles; the editor's map is 8 x 8");
    if (tile_width != tile_side || tile_height != tile_side)
        throw error(name + ": its tiles are " + std::to_string(tile_width) + " x " +
                    std::to_string(tile_height) + " pixels; the editor's tiles are 16 x 16");
}

// Once this returns there is exactly one tileset and one tile layer; both readers rely on that
// when they take element [0] of their lists without a further check.
void check_single(std::size_t tilesets, std::size_t layers, const std::string& name) {
    if (tilesets == 0) throw error(name + ": the map uses no tileset");
    if (tilesets > 1)
        throw error(name + ": the map uses " + std::to_string(tilesets) +
                    " tilesets; the editor's map draws from one tile set of 256 tiles");
    if (layers == 0) throw error(name + ": the map has no tile layer");
    if (layers > 1)
        throw error(name + ": the map has " + std::to_string(layers) +
                    " tile layers; the editor's map is a single layer");
}

//------------------------------------------------------------------------------------
// XML
//------------------------------------------------------------------------------------
std::size_t line_at(const std::string& text, std::size_t offset) {
    return 1 + std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
}

[[noreturn]] void too_deep(const std::string& text, std::size_t offset, const std::string& name,
                           const char* what) {
    // The line is worked out only here, on failure, because line_at counts from the start of the
    // text; the scan itself carries just an offset.
    throw error(name + ": " + what + " nested more than " + std::to_string(largest_tiled_nesting) +
                " levels deep (line " + std::to_string(line_at(text, offset)) +
                "); a Tiled file is never nested so deep");
}

// pugixml builds a tree of any depth, and walking such a tree takes stack in proportion.
// This scan finds the depth of the elements first, tag by tag as pugixml reads them: for
// a well-formed file it is exactly pugixml's depth, and at a fault pugixml stops building.
void check_xml_nesting(const std::string& text, const std::string& name) {
    const std::size_t n = text.size();
    const auto at = [&](std::size_t i, const char* s) {
        return text.compare(i, std::strlen(s), s) == 0;
    };
    // Past the first `end` from `i`, or to the end of the text.
    const auto past = [&](std::size_t i, const char* end) {
        // An end marker that is missing gives n, and the search for the next '<' then finds
        // nothing, so the scan stops and leaves it to pugixml to report the fault.
        const std::size_t found = text.find(end, i);
        return found == std::string::npos ? n : found + std::strlen(end);
    };
    // Past the '>' that closes the markup starting at `i`, skipping quoted values.
    const auto past_tag = [&](std::size_t i) {
        // The quote character that opened a value is kept, since only the same one closes it: in
        // name="it's > 3" neither the apostrophe nor the '>' ends anything.
        char quote = 0;
        for (; i < n; ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i + 1;
            }
        }
        return n;
    };
    std::size_t depth = 0;
    std::size_t i = 0;
    // Each branch leaves `i` behind the markup it handled. That is why a '<' inside a comment,
    // CDATA section or processing instruction is never taken for a tag and does not change the
    // depth.
    while ((i = text.find('<', i)) != std::string::npos) {
        if (at(i, "<!--")) {
            i = past(i + 4, "-->");
        } else if (at(i, "<![CDATA[")) {
            i = past(i + 9, "]]>");
        } else if (at(i, "<?")) {
            i = past(i + 2, "?>");
        } else if (at(i, "<!")) { // a document type: its internal subset may hold markup
            // Counts the '[' and '<' still open, so that only the '>' of the document type itself
            // ends the loop. In <!DOCTYPE map [<!ELEMENT a ANY>]> the count goes 1, 2, back to 1
            // at the inner '>', 0 at ']', and the last '>' breaks out.
            std::size_t brackets = 0;
            char quote = 0;
            for (i += 2; i < n; ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (at(i, "<!--")) {
                    // One less than the position wanted, because the loop's ++i follows. Comments
                    // are skipped whole, as a lone quote or bracket in one would upset the count.
                    i = past(i + 4, "-->") - 1;
                } else if (at(i, "<?")) {
                    i = past(i + 2, "?>") - 1;
                } else if (c == '[' || c == '<') {
                    ++brackets;
                } else if ((c == ']' || c == '>') && brackets > 0) {
                    --brackets;
                } else if (c == '>') {
                    break;
                }
            }
            // Steps over the closing '>'. If the text ran out first, `i` is now n + 1, which
            // std::string::find accepts and answers with npos.
            ++i;
        } else if (at(i, "</")) {
            // A closing tag too many must not wrap the unsigned depth around to a huge value,
            // which would then be reported as too deep; the mismatch is pugixml's to report.
            if (depth > 0) --depth;
            i = past_tag(i + 2);
        } else {
            const std::size_t start = i;
            i = past_tag(i + 1);
            // An element closed in its own tag, like <tile gid="5"/>, can hold nothing, so the
            // depth stays as it was.
            if (i - start >= 3 && text[i - 2] == '/' && text[i - 1] == '>') continue;
            if (++depth > largest_tiled_nesting) too_deep(text, start, name, "elements");
        }
    }
}

std::string xml_failure(const pugi::xml_parse_result& result, const std::string& text) {
    // Clamped because line_at builds an iterator from it and must not go past the end of the text.
    const std::size_t offset = std::min<std::size_t>(std::size_t(result.offset), text.size());
    return std::string("not valid XML (") + result.description() + " on line " +
           std::to_string(line_at(text, offset)) + ")";
}

pugi::xml_document& parse_xml(pugi::xml_document& doc, const std::string& text,
                              const std::string& name) {
    // Has to come before load_buffer. The limit it enforces is also what bounds the recursion of
    // xml_tile_layers later.
    check_xml_nesting(text, name);
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) throw error(name + ": " + xml_failure(parsed, text));
    return doc;
}

// `fallback` stands in only for an attribute that is absent; one that is present but empty or
// malformed is refused even then. Without a fallback the attribute is required.
unsigned xml_number(const pugi::xml_node& node, const char* attribute, const std::string& name,
                    std::optional<unsigned> fallback = std::nullopt) {
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a) {
        if (fallback) return *fallback;
        throw error(name + ": <" + node.name() + "> has no " + attribute + " attribute");
    }
    const std::string value = a.value();
    // Nine digits at most, so the largest value is 999999999, which fits a 32-bit unsigned and
    // cannot make std::stoul throw. Signs, blanks and fractions fail the digit test.
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        throw error(name + ": <" + node.name() + "> " + attribute + "=\"" + value +
                    "\" is not a whole number");
    return unsigned(std::stoul(value));
}

// Only the tile size is required. Values that are absent become 0, and tileset_layout relies on
// this: a tilecount of 0 means not stated, and columns of 0 are worked out from the image's width.
tiled_tileset xml_tileset(const pugi::xml_node& node, const std::string& name) {
    tiled_tileset t;
    t.tile_width = xml_number(node, "tilewidth", name);
    t.tile_height = xml_number(node, "tileheight", name);
    t.tile_count = xml_number(node, "tilecount", name, 0);
    t.columns = xml_number(node, "columns", name, 0);
    t.margin = xml_number(node, "margin", name, 0);
    t.spacing = xml_number(node, "spacing", name, 0);
    // Looks at direct children only. A tileset made of separate images keeps each <image> inside a
    // <tile>, so none is found here, the image name stays empty, and tileset_layout refuses the
    // tileset for that.
    const pugi::xml_node image = node.child("image");
    if (image) {
        t.image = image.attribute("source").value();
        t.image_width = xml_number(image, "width", name, 0);
        t.image_height = xml_number(image, "height", name, 0);
    }
    return t;
}

// Collects the tile layers in document order, going down into groups. Object and image layers are
// passed over, so they neither count towards the single layer allowed nor cause a refusal.
void xml_tile_layers(const pugi::xml_node& parent, std::vector<pugi::xml_node>& layers) {
    for (const pugi::xml_node& child : parent.children()) {
        if (std::string(child.name()) == "layer") layers.push_back(child);
        if (std::string(child.name()) == "group") xml_tile_layers(child, layers);
    }
}

// Checks run from the whole map inwards, so the message names the broadest thing that is wrong.
// The nodes held in the lists are handles into `doc` and are valid only while it lives; what is
// returned is copied out of it.
tiled_map parse_tmx(const std::string& text, const std::string& name) {
    pugi::xml_document doc;
    parse_xml(doc, text, name);
    const pugi::xml_node root = doc.child("map");
    if (!root) throw error(name + ": not a Tiled map (no <map> element)");
    if (std::string(root.attribute("infinite").value()) == "1")
        throw error(name + ": an infinite map has no fixed size; the editor's map is 8 x 8");
    check_map_size(xml_number(root, "width", name), xml_number(root, "height", name),
                   xml_number(root, "tilewidth", name), xml_number(root, "tileheight", name), name);

    std::vector<pugi::xml_node> tilesets;
    for (const pugi::xml_node& t : root.children("tileset")) tilesets.push_back(t);
    std::vector<pugi::xml_node> layers;
    xml_tile_layers(root, layers);
    check_single(tilesets.size(), layers.size(), name);

    tiled_map map;
    map.firstgid = xml_number(tilesets[0], "firstgid", name);
    map.tileset_source = tilesets[0].attribute("source").value();
    // An empty source means that the tileset is embedded in the map. Either `tileset` is set or
    // `tileset_source` names a file, and read_tiled_tileset chooses between the two by this.
    if (map.tileset_source.empty()) map.tileset = xml_tileset(tilesets[0], name);

    const pugi::xml_node layer = layers[0];
    if (xml_number(layer, "width", name) != map_side ||
        xml_number(layer, "height", name) != map_side)
        throw error(name + ": the tile layer is not 8 x 8 cells");
    const pugi::xml_node data = layer.child("data");
    if (!data) throw error(name + ": the tile layer has no <data>");
    // Tested before decoding, because chunks hold the gids in elements of their own; the text of
    // <data> would otherwise be read as too few cells and give a misleading message.
    if (data.child("chunk"))
        throw error(name + ": the layer is stored in chunks, as in an infinite map; the "
                           "editor's map is 8 x 8");
    const std::string encoding = data.attribute("encoding").value();
    const std::string compression = data.attribute("compression").value();
    std::vector<std::uint32_t> gids;
    if (encoding == "csv") {
        gids = gids_from_csv(data.text().get(), name);
    } else if (encoding == "base64") {
        gids = gids_from_base64(data.text().get(), compression, name);
    } else if (encoding.empty()) {
        // A <tile> without gid is Tiled's empty cell.
        for (const pugi::xml_node& tile : data.children("tile"))
            gids.push_back(tile.attribute("gid") ? gid_number(tile.attribute("gid").value(), name)
                                                 : 0);
    } else {
        throw error(name + ": unknown layer data encoding \"" + encoding + "\"");
    }
    map.cells = cells_from_gids(gids, map.firstgid, name);
    return map;
}

std::string xml_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, " ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

// Laid out as eight rows of eight: a comma after every gid but the last, and a line break after
// each row, so the comma stands at the end of its line. cells[k] is added to an unsigned, so tile
// 255 becomes 256 and does not wrap to 0.
std::string csv_of(const map_cells& cells) {
    std::string text = "\n";
    for (std::size_t k = 0; k < map_bytes; ++k) {
        text += std::to_string(cells[k] + export_firstgid);
        if (k + 1 < map_bytes) text += ',';
        if (k % map_side == map_side - 1) text += '\n';
    }
    return text;
}

//------------------------------------------------------------------------------------
// JSON
//------------------------------------------------------------------------------------
json parse_json(const std::string& text, const std::string& name) {
    // The parser tells of each object and array as it opens, with its depth; one too deep
    // ends the parse there, before the tree below it exists.
    const auto limit_depth = [&](int depth, json::parse_event_t event, json&) {
        // The parser reports the outermost value at depth 0, so a value opening at depth d is on
        // level d + 1. Hence >= here, where the XML scan, which counts the element first, uses >.
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            std::size_t(depth) >= largest_tiled_nesting)
            throw error(name + ": values nested more than " +
                        std::to_string(largest_tiled_nesting) +
                        " levels deep; a Tiled file is never nested so deep");
        return true;
    };
    try {
        return json::parse(text, limit_depth);
    } catch (const json::exception& e) {
        throw error(name + ": not valid JSON (" + e.what() + ")");
    }
}

// A value as a message quotes it: a long one is cut, so that the message stays a line.
std::string shown(const json& value) {
    // For the message only; a key may hold a whole list or object where a number belongs, and
    // dump() would quote all of it.
    constexpr std::size_t longest = 60;
    const std::string text = value.dump();
    return text.size() <= longest ? text : text.substr(0, longest) + "...";
}

// The JSON counterpart of xml_number, with the same rule: `fallback` covers a missing key, never a
// value of the wrong kind.
unsigned json_number(const json& object, const char* key, const std::string& name,
                     std::optional<unsigned> fallback = std::nullopt) {
    const auto found = object.find(key);
    if (found == object.end()) {
        if (fallback) return *fallback;
        throw error(name + ": \"" + key + "\" is missing");
    }
    // The parser stores whole numbers without a sign as unsigned, so -1, 8.0 and "8" all fail the
    // first test. The value is fetched as 64 bits so that 4294967296 is refused and not cut down
    // to 0.
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > 0xffffffffull)
        throw error(name + ": \"" + key + "\" is " + shown(*found) + ", not a whole number");
    return unsigned(found->get<std::uint64_t>());
}

// A missing key gives an empty string, and callers give that a meaning: no "source" is an embedded
// tileset, no "encoding" a plain list, no "compression" raw bytes. A key holding something else,
// null included, is an error.
std::string json_string(const json& object, const char* key, const std::string& name) {
    const auto found = object.find(key);
    if (found == object.end()) return {};
    if (!found->is_string()) throw error(name + ": \"" + key + "\" is not a string");
    return found->get<std::string>();
}

tiled_tileset json_tileset(const json& t, const std::string& name) {
    tiled_tileset out;
    out.tile_width = json_number(t, "tilewidth", name);
    out.tile_height = json_number(t, "tileheight", name);
    out.tile_count = json_number(t, "tilecount", name, 0);
    out.columns = json_number(t, "columns", name, 0);
    out.margin = json_number(t, "margin", name, 0);
    out.spacing = json_number(t, "spacing", name, 0);
    out.image = json_string(t, "image", name);
    out.image_width = json_number(t, "imagewidth", name, 0);
    out.image_height = json_number(t, "imageheight", name, 0);
    return out;
}

// Same walk as xml_tile_layers, into groups and past other kinds of layer. `out` points into the
// parsed document, which must stay alive and unchanged while the pointers are in use. The depth of
// the recursion is bounded by the limit in parse_json.
void json_tile_layers(const json& layers, std::vector<const json*>& out, const std::string& name) {
    if (!layers.is_array()) throw error(name + ": \"layers\" is not a list");
    for (const json& layer : layers) {
        if (!layer.is_object()) throw error(name + ": a layer is not an object");
        const std::string type = json_string(layer, "type", name);
        if (type == "tilelayer") out.push_back(&layer);
        if (type == "group" && layer.contains("layers"))
            json_tile_layers(layer["layers"], out, name);
    }
}

// Goes through the same checks as parse_tmx in the same order. `root` is const, and operator[] on
// a const json must not be given a missing key, so each lookup by [] comes after a contains()
// test.
tiled_map parse_tmj(const std::string& text, const std::string& name) {
    const json root = parse_json(text, name);
    // A file without "type" is let through and judged by its contents; only a "type" that says
    // something else is refused.
    if (!root.is_object() || (root.contains("type") && root["type"] != "map"))
        throw error(name + ": not a Tiled map (no \"type\": \"map\")");
    // Missing counts as false. A value that is not a boolean makes value() throw a json exception,
    // which parse_tiled_map turns into an `error`.
    if (root.value("infinite", false) == true)
        throw error(name + ": an infinite map has no fixed size; the editor's map is 8 x 8");
    check_map_size(json_number(root, "width", name), json_number(root, "height", name),
                   json_number(root, "tilewidth", name), json_number(root, "tileheight", name),
                   name);
    if (!root.contains("tilesets") || !root["tilesets"].is_array())
        throw error(name + ": \"tilesets\" is missing or not a list");
    std::vector<const json*> layers;
    if (root.contains("layers")) json_tile_layers(root["layers"], layers, name);
    check_single(root["tilesets"].size(), layers.size(), name);

    const json& tileset = root["tilesets"][0];
    if (!tileset.is_object()) throw error(name + ": a tileset is not an object");
    tiled_map map;
    map.firstgid = json_number(tileset, "firstgid", name);
    map.tileset_source = json_string(tileset, "source", name);
    if (map.tileset_source.empty()) map.tileset = json_tileset(tileset, name);

    const json& layer = *layers[0];
    if (json_number(layer, "width", name) != map_side ||
        json_number(layer, "height", name) != map_side)
        throw error(name + ": the tile layer is not 8 x 8 cells");
    if (layer.contains("chunks"))
        throw error(name + ": the layer is stored in chunks, as in an infinite map; the "
                           "editor's map is 8 x 8");
    if (!layer.contains("data")) throw error(name + ": the tile layer has no \"data\"");
    const json& data = layer["data"];
    const std::string encoding = json_string(layer, "encoding", name);
    std::vector<std::uint32_t> gids;
    // In JSON the plain form is a list of numbers, not text, so gids_from_csv has no part here.
    // Flagged gids such as 2147483653 are read as they are and refused later by cells_from_gids.
    if (encoding.empty() || encoding == "csv") {
        if (!data.is_array()) throw error(name + ": the layer \"data\" is not a list of gids");
        for (const json& gid : data) {
            if (!gid.is_number_unsigned() || gid.get<std::uint64_t>() > 0xffffffffull)
                throw error(name + ": the layer data has " + gid.dump() + " where a gid belongs");
            gids.push_back(std::uint32_t(gid.get<std::uint64_t>()));
        }
    } else if (encoding == "base64") {
        if (!data.is_string()) throw error(name + ": base64 layer \"data\" is not a string");
        gids = gids_from_base64(data.get<std::string>(), json_string(layer, "compression", name),
                                name);
    } else {
        throw error(name + ": unknown layer data encoding \"" + encoding + "\"");
    }
    map.cells = cells_from_gids(gids, map.firstgid, name);
    return map;
}

// Decides by the first character that is not white space. Everything else, empty text included,
// goes to the XML parser, which then reports the fault.
bool looks_like_json(const std::string& text) {
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        return c == '{' || c == '[';
    }
    return false;
}

std::string text_of(const std::filesystem::path& file) {
    const bytes data = read_file(file, tiled_input);
    return std::string(data.begin(), data.end());
}

} // namespace

// The extension decides only this answer; the parsers in this file go by the text, so a map is
// read correctly whatever its file is called.
std::optional<tiled_format> tiled_format_of(const std::filesystem::path& file) {
    const std::string ext = extension_of(file);
    if (ext == ".tmx") return tiled_format::tmx;
    if (ext == ".tmj" || ext == ".json") return tiled_format::tmj;
    return std::nullopt;
}

// Builds the three files of an export, which refer to each other by bare names made from `stem`:
// the map names the tileset and the tileset names the image. They therefore have to be stored side
// by side under the names returned.
tiled_export export_tiled(const map_cells& cells, const tile_set& tiles, const palette& pal,
                          tiled_format format, const std::string& stem, const std::string& layer,
                          const sheet_layout& layout) {
    // Only columns, margin and spacing of the caller's layout are kept. The tileset declares 256
    // tiles and the map may use any of them, so the range is always the whole set; and width() and
    // height() are unscaled, so a scaled image would not match the size written beside it.
    sheet_layout sheet = layout;
    sheet.first = 0;
    sheet.last = tile_count - 1;
    sheet.scale = 1;
    tiled_export out;
    out.image_file = stem + ".png";
    out.image = encode_png(layout_picture(tiles, pal, sheet));
    // Widened to int before adding, because tile 255 becomes gid 256. Only the JSON form uses this
    // list; the XML form takes its numbers from csv_of.
    std::vector<int> gids(cells.begin(), cells.end());
    for (int& gid : gids) gid += export_firstgid;

    if (format == tiled_format::tmx) {
        out.tileset_file = stem + ".tsx";
        pugi::xml_document tsx;
        pugi::xml_node decl = tsx.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        pugi::xml_node ts = tsx.append_child("tileset");
        ts.append_attribute("version") = format_version;
        ts.append_attribute("name") = stem.c_str();
        ts.append_attribute("tilewidth") = unsigned(tile_side);
        ts.append_attribute("tileheight") = unsigned(tile_side);
        // Tiled writes spacing and margin only when they are not 0.
        if (sheet.spacing != 0) ts.append_attribute("spacing") = sheet.spacing;
        if (sheet.margin != 0) ts.append_attribute("margin") = sheet.margin;
        ts.append_attribute("tilecount") = unsigned(tile_count);
        ts.append_attribute("columns") = sheet.columns;
        pugi::xml_node image = ts.append_child("image");
        image.append_attribute("source") = out.image_file.c_str();
        image.append_attribute("width") = sheet.width();
        image.append_attribute("height") = sheet.height();
        out.tileset = xml_text(tsx);

        pugi::xml_document tmx;
        decl = tmx.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        pugi::xml_node map = tmx.append_child("map");
        map.append_attribute("version") = format_version;
        map.append_attribute("orientation") = "orthogonal";
        map.append_attribute("renderorder") = "right-down";
        map.append_attribute("width") = unsigned(map_side);
        map.append_attribute("height") = unsigned(map_side);
        map.append_attribute("tilewidth") = unsigned(tile_side);
        map.append_attribute("tileheight") = unsigned(tile_side);
        map.append_attribute("infinite") = 0;
        // The only layer below has id 1, so 2 is the next one free; there are no objects, so their
        // ids still start at 1. The JSON form has the same values.
        map.append_attribute("nextlayerid") = 2;
        map.append_attribute("nextobjectid") = 1;
        pugi::xml_node set = map.append_child("tileset");
        set.append_attribute("firstgid") = export_firstgid;
        set.append_attribute("source") = out.tileset_file.c_str();
        pugi::xml_node lay = map.append_child("layer");
        lay.append_attribute("id") = 1;
        lay.append_attribute("name") = layer.c_str();
        lay.append_attribute("width") = unsigned(map_side);
        lay.append_attribute("height") = unsigned(map_side);
        pugi::xml_node data = lay.append_child("data");
        data.append_attribute("encoding") = "csv";
        data.text() = csv_of(cells).c_str();
        out.map = xml_text(tmx);
    } else {
        out.tileset_file = stem + ".tsj";
        // Holds the place of the gid list while the map is dumped. dump(1) would put each number
        // on a line of its own, so the list is dumped separately without indentation and put in
        // afterwards.
        const std::string data_slot = "tilekit-layer-data";
        ordered_json ts = {{"columns", sheet.columns},
                           {"image", out.image_file},
                           {"imageheight", sheet.height()},
                           {"imagewidth", sheet.width()},
                           {"margin", sheet.margin},
                           {"name", stem},
                           {"spacing", sheet.spacing},
                           {"tilecount", tile_count},
                           {"tileheight", tile_side},
                           {"tilewidth", tile_side},
                           {"type", "tileset"},
                           {"version", format_version}};
        out.tileset = ts.dump(1) + "\n";
        // Tiled writes the gids on one line; one number a line would bury the map.
        ordered_json lay = {{"data", data_slot},
                            {"height", map_side},
                            {"id", 1},
                            {"name", layer},
                            {"opacity", 1},
                            {"type", "tilelayer"},
                            {"visible", true},
                            {"width", map_side},
                            {"x", 0},
                            {"y", 0}};
        ordered_json map = {{"compressionlevel", -1},
                            {"height", map_side},
                            {"infinite", false},
                            {"layers", ordered_json::array({lay})},
                            {"nextlayerid", 2},
                            {"nextobjectid", 1},
                            {"orientation", "orthogonal"},
                            {"renderorder", "right-down"},
                            {"tileheight", tile_side},
                            {"tilesets", ordered_json::array({{{"firstgid", export_firstgid},
                                                               {"source", out.tileset_file}}})},
                            {"tilewidth", tile_side},
                            {"type", "map"},
                            {"version", format_version},
                            {"width", map_side}};
        out.map = map.dump(1) + "\n";
        // Dumped as well, so that the search includes the quotes and the replacement removes them;
        // the result is a list and not a string.
        const std::string slot = ordered_json(data_slot).dump();
        out.map.replace(out.map.find(slot), slot.size(), ordered_json(gids).dump());
    }
    return out;
}

tiled_map parse_tiled_map(const std::string& text, const std::string& name) {
    // pugixml reports faults through its result and not by json exceptions, so the XML path stays
    // outside the try block.
    if (!looks_like_json(text)) return parse_tmx(text, name);
    try {
        return parse_tmj(text, name);
    } catch (const json::exception& e) { // a value of the wrong kind
        throw error(name + ": " + e.what());
    }
}

// Reads a tileset from a file of its own. It carries no firstgid, since that belongs to the map
// using it; parse_tiled_map has already applied it to the cells.
tiled_tileset parse_tiled_tileset(const std::string& text, const std::string& name) {
    if (looks_like_json(text)) {
        try {
            const json root = parse_json(text, name);
            if (!root.is_object() || (root.contains("type") && root["type"] != "tileset"))
                throw error(name + ": not a Tiled tileset (no \"type\": \"tileset\")");
            return json_tileset(root, name);
        } catch (const json::exception& e) {
            throw error(name + ": " + e.what());
        }
    }
    pugi::xml_document doc;
    parse_xml(doc, text, name);
    const pugi::xml_node root = doc.child("tileset");
    if (!root) throw error(name + ": not a Tiled tileset (no <tileset> element)");
    return xml_tileset(root, name);
}

tiled_map read_tiled_map(const std::filesystem::path& file) {
    return parse_tiled_map(text_of(file), host_path_text(file));
}

// Finds the tileset of a map and, in `image`, the path of its sheet. An empty image name is not
// refused here but in tileset_layout, so `image` may be just a folder until that check has been
// made.
tiled_tileset read_tiled_tileset(const tiled_map& map, const std::filesystem::path& map_file,
                                 std::filesystem::path& image) {
    const std::filesystem::path folder = map_file.parent_path();
    if (map.tileset) {
        // Paths in a Tiled file are relative to that file, so for an embedded tileset the map's
        // folder counts.
        image = folder / host_path(map.tileset->image);
        return *map.tileset;
    }
    const std::filesystem::path source = folder / host_path(map.tileset_source);
    tiled_tileset tileset = parse_tiled_tileset(text_of(source), host_path_text(source));
    // Here the tileset's folder counts, not the map's: maps/a.tmx naming ../sets/t.tsx, which
    // names t.png, gives maps/../sets/t.png.
    image = source.parent_path() / host_path(tileset.image);
    return tileset;
}

// Turns a tileset's settings into a layout that fits the image exactly, or refuses. Columns that
// are not stated come from solving the width formula: an image 271 pixels wide with spacing 1 and
// no margin has (271 + 1) / 17 = 16 of them.
sheet_layout tileset_layout(const tiled_tileset& tileset, unsigned image_width,
                            unsigned image_height, const std::string& name) {
    if (tileset.image.empty())
        throw error(name + ": the tileset is a collection of separate images; the tile set "
                           "needs one sheet image");
    if (tileset.tile_width != tile_side || tileset.tile_height != tile_side)
        throw error(name + ": the tileset's tiles are " + std::to_string(tileset.tile_width) +
                    " x " + std::to_string(tileset.tile_height) +
                    " pixels; the editor's tiles are 16 x 16");
    // Starts with the default range 0-255, so rows() below is the number of rows that 256 tiles
    // need, whatever count the tileset states.
    sheet_layout layout;
    layout.margin = tileset.margin;
    layout.spacing = tileset.spacing;
    // Tiled leaves columns out of old files; it then follows from the image's width.
    layout.columns = tileset.columns != 0 ? tileset.columns
                     : image_width + tileset.spacing >= 2 * tileset.margin + tile_side
                         ? (image_width - 2 * tileset.margin + tileset.spacing) /
                               unsigned(tile_side + tileset.spacing)
                         : 0;
    // Tiled counts every cell of the image, so a last row that is not full makes the count
    // larger than 256; fewer can never hold the editor's tiles.
    const unsigned cells = layout.columns * layout.rows();
    if (layout.columns == 0 || layout.columns > largest_columns ||
        (tileset.tile_count != 0 &&
         (tileset.tile_count < tile_count || tileset.tile_count > cells)))
        throw error(name + ": the tileset has " + std::to_string(tileset.tile_count) +
                    " tiles in " + std::to_string(tileset.columns) +
                    " columns; the tile set needs 256 tiles");
    // With at most 256 columns and gaps of at most 64, the sheet is no wider than 2 * 64 + 256 *
    // 16 + 255 * 64 = 20544 pixels, so the sizes compared next cannot overflow.
    if (tileset.margin > largest_gap || tileset.spacing > largest_gap)
        throw error(name + ": the tileset's margin or spacing is above " +
                    std::to_string(largest_gap) + " pixels");
    // Both sides must match to the pixel, as tiles_from_layout demands. This also catches a stated
    // column count that disagrees with the image, and an image with rows beyond those that 256
    // tiles need.
    if (image_width != layout.width() || image_height != layout.height())
        throw error(name + ": is " + std::to_string(image_width) + " x " +
                    std::to_string(image_height) + " pixels, but 256 tiles in " +
                    std::to_string(layout.columns) + " columns with margin " +
                    std::to_string(layout.margin) + " and spacing " +
                    std::to_string(layout.spacing) + " take " + std::to_string(layout.width()) +
                    " x " + std::to_string(layout.height()));
    return layout;
}

tile_set tiles_from_tileset(const tiled_tileset& tileset, const picture& image, const palette* pal,
                            palette* taken, const std::string& name, notes* remarks) {
    const sheet_layout layout = tileset_layout(tileset, image.width, image.height, name);
    // Allocated at full size, because tiles_from_layout writes into an existing set and only the
    // tiles in the layout's range. That range is all 256 here, so no tile keeps its initial value.
    tile_set tiles(tile_set_bytes);
    tiles_from_layout(image, layout, pal, taken, tiles, name, remarks);
    return tiles;
}

} // namespace tilekit
