/*
 * Converts the editor's 6-bit palette to and from four palette file formats. On the way in,
 * read_palette_as picks a reader that turns the bytes into a list of 8-bit colors, and to_6bit
 * then checks the count, rounds the components and fills up the palette. On the way out,
 * write_palette_as expands the components and builds the file directly. Malformed input is thrown
 * as an error that starts with the given name, while losses that do not stop the import go to the
 * optional remarks. Format detection is separate: callers choose a format by name, extension or
 * first bytes and pass it in.
 */
#include "tools/tilekit/palette_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace tilekit {

namespace {

constexpr std::size_t act_bytes = palette_bytes;
constexpr std::size_t act_trailer_bytes = act_bytes + 4;

// A color as the files hold it, before to_6bit reduces it.
struct color8 {
    std::uint8_t r, g, b;
};

// The lines of a text, one at a time and without their line ends (carriage returns are
// dropped wherever they are). Nothing is kept but the line at hand, so a file of many
// lines costs no more memory than a short one.
class line_reader {
  public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit line_reader(const bytes& data) : data_(data) {}
    bool next(std::string& line) {
        // The test is >= because a last line without a line end leaves pos_ one past the size. A
        // final line end does not produce an extra empty line: "a\n" is one line.
        if (pos_ >= data_.size()) return false;
        line.clear();
        while (pos_ < data_.size() && data_[pos_] != '\n') {
            if (data_[pos_] != '\r') line += char(data_[pos_]);
            ++pos_;
        }
        ++pos_; // the line end
        ++count_;
        return true;
    }
    // Valid only after next has returned true; before that, count_ is 0 and the subtraction wraps
    // around.
    std::size_t index() const { return count_ - 1; } // of the line last read, from 0

  private:
    const bytes& data_;
    std::size_t pos_ = 0;
    std::size_t count_ = 0;
};

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A line as a message quotes it: a very long one is cut, so that the message stays a line.
std::string quoted_line(const std::string& line) {
    constexpr std::size_t longest = 60;
    if (line.size() <= longest) return "\"" + line + "\"";
    return "\"" + line.substr(0, longest) + "\"...";
}

std::string at_line(const std::string& name, std::size_t index) {
    return name + ": line " + std::to_string(index + 1) + ": ";
}

// Reads "R G B" from the front of `text`; the rest (a color name in gpl) is left over.
color8 parse_triple(const std::string& text, const std::string& where, std::string* rest) {
    int value[3];
    std::size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        std::size_t start = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        // A number needs one to three digits followed by white space or the end of the text, so
        // "12a" and "1000" are both refused. The length limit also keeps std::stoi from
        // overflowing.
        if (pos == start || pos - start > 3 ||
            (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))))
            throw error(where + "expected red, green and blue as three numbers 0-255, found " +
                        quoted_line(text));
        value[k] = std::stoi(text.substr(start, pos - start));
        if (value[k] > 255)
            throw error(where + std::to_string(value[k]) + " is above 255, the 8-bit maximum");
    }
    // A null `rest` means that nothing may follow the numbers. Otherwise "255 128 0 Sky blue"
    // leaves "Sky blue" there, trimmed.
    if (rest)
        *rest = trimmed(text.substr(pos));
    else if (!trimmed(text.substr(pos)).empty())
        throw error(where + "expected only red, green and blue, found " + quoted_line(text));
    return {std::uint8_t(value[0]), std::uint8_t(value[1]), std::uint8_t(value[2])};
}

// The readers of open-ended formats call this after each color, so a file with too many stops at
// the 257th and the list never grows further. The empty case is caught by the call in to_6bit.
void check_count(std::size_t count, const std::string& name) {
    if (count == 0) throw error(name + ": holds no colors");
    if (count > palette_entries)
        throw error(name + ": holds " + std::to_string(count) +
                    " colors; the editor's palette has 256 entries");
}

palette to_6bit(const std::vector<color8>& colors, const std::string& name, notes* remarks) {
    check_count(colors.size(), name);
    // Starting from zeros is what makes the entries beyond the file's colors black. With 16
    // colors, the loop sets components 0 to 47 and the remark names entries 16-255.
    palette pal{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        pal[3 * i] = nearest_6bit(colors[i].r);
        pal[3 * i + 1] = nearest_6bit(colors[i].g);
        pal[3 * i + 2] = nearest_6bit(colors[i].b);
    }
    if (remarks && colors.size() < palette_entries)
        remarks->push_back(name + ": holds " + std::to_string(colors.size()) + " colors; entries " +
                           std::to_string(colors.size()) + "-255 are black");
    return pal;
}

std::vector<color8> read_gpl(const bytes& data, const std::string& name) {
    line_reader lines(data);
    std::string line;
    // The whole trimmed line must match here, which is stricter than the prefix test in
    // sniff_palette_format.
    if (!lines.next(line) || trimmed(line) != "GIMP Palette")
        throw error(name + ": not a GIMP palette (the first line is not \"GIMP Palette\")");
    std::vector<color8> colors;
    while (lines.next(line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        // Header lines are recognized only before the first color; after it, such a line goes to
        // parse_triple and is refused.
        if (colors.empty() && (line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0))
            continue;
        // The name is dropped, but passing a place for it is what allows text after the three
        // numbers.
        std::string color_name;
        colors.push_back(parse_triple(line, at_line(name, lines.index()), &color_name));
        check_count(colors.size(), name);
    }
    return colors;
}

std::vector<color8> read_jasc(const bytes& data, const std::string& name) {
    line_reader lines(data);
    std::string line;
    if (!lines.next(line) || trimmed(line) != "JASC-PAL")
        throw error(name + ": not a JASC-PAL palette (the first line is not \"JASC-PAL\")");
    if (!lines.next(line) || trimmed(line) != "0100" || !lines.next(line))
        throw error(name + ": the second line of a JASC-PAL palette is its version, 0100");
    const std::string count_text = trimmed(line);
    // Five digits at most keep std::stoul in range; check_count then narrows the value to 1-256.
    if (count_text.empty() || count_text.size() > 5 ||
        count_text.find_first_not_of("0123456789") != std::string::npos)
        throw error(at_line(name, 2) + "expected the number of colors, found " +
                    quoted_line(count_text));
    const std::size_t count = std::stoul(count_text);
    check_count(count, name);
    std::vector<color8> colors;
    while (lines.next(line)) {
        line = trimmed(line);
        if (line.empty()) continue;
        // Surplus rows are refused at the first one, where the line number is known. Missing rows
        // can be noticed only after the loop.
        if (colors.size() == count)
            throw error(at_line(name, lines.index()) + "more colors than the count of " +
                        std::to_string(count) + " on line 3");
        colors.push_back(parse_triple(line, at_line(name, lines.index()), nullptr));
    }
    if (colors.size() != count)
        throw error(name + ": line 3 announces " + std::to_string(count) +
                    " colors, but the file holds " + std::to_string(colors.size()));
    return colors;
}

std::vector<color8> read_hex(const bytes& data, const std::string& name) {
    line_reader lines(data);
    std::string raw;
    std::vector<color8> colors;
    while (lines.next(raw)) {
        std::string line = trimmed(raw);
        if (line.empty() || line[0] == ';') continue; // Paint.NET's comment lines
        if (line[0] == '#') line.erase(0, 1);
        // Checking for exactly six hex digits first means that std::stoul cannot fail or stop
        // early. An eight-digit color with alpha is refused, not cut.
        if (line.size() != 6 ||
            line.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw error(at_line(name, lines.index()) + "expected six hex digits rrggbb, found " +
                        quoted_line(raw));
        const unsigned long v = std::stoul(line, nullptr, 16);
        // The casts keep the low byte of each shift: 1a2b3c gives 0x1a, 0x2b and 0x3c.
        colors.push_back({std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
        check_count(colors.size(), name);
    }
    return colors;
}

std::vector<color8> read_act(const bytes& data, const std::string& name, notes* remarks) {
    // The format has no signature, so the size is the only check on a table without a trailer. It
    // also guarantees that the indexing below stays inside the data.
    if (data.size() != act_bytes && data.size() != act_trailer_bytes)
        throw error(name + ": " + std::to_string(data.size()) +
                    " bytes; a color table is 768 bytes, or 772 with its count trailer");
    std::size_t count = palette_entries;
    if (data.size() == act_trailer_bytes) {
        // Both trailer fields are big-endian: the bytes 0x00 0x10 count 16 colors. The table keeps
        // its full 768 bytes even then, and the entries past the count are ignored.
        count = std::size_t(data[768]) << 8 | data[769];
        const unsigned transparent = unsigned(data[770]) << 8 | data[771];
        if (count == 0 || count > palette_entries)
            throw error(name + ": its trailer counts " + std::to_string(count) +
                        " colors; a color table holds 1 to 256");
        // The value 0xffff means that no color is transparent, so there is nothing to report.
        if (transparent != 0xffff && remarks)
            remarks->push_back(name + ": its transparent index " + std::to_string(transparent) +
                               " is dropped; the editor's colors have no transparency");
    }
    std::vector<color8> colors(count);
    for (std::size_t i = 0; i < count; ++i)
        colors[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2]};
    return colors;
}

} // namespace

// Matches exactly, in lower case, the same words that name_of returns, so a name from there
// converts back to its format.
std::optional<palette_format> palette_format_named(const std::string& name) {
    if (name == "gpl") return palette_format::gpl;
    if (name == "jasc") return palette_format::jasc;
    if (name == "hex") return palette_format::hex;
    if (name == "act") return palette_format::act;
    return std::nullopt;
}

const char* name_of(palette_format format) {
    switch (format) {
    case palette_format::gpl: return "gpl";
    case palette_format::jasc: return "jasc";
    case palette_format::hex: return "hex";
    case palette_format::act: return "act";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

std::optional<palette_format> palette_format_of(const std::filesystem::path& file) {
    const std::string ext = extension_of(file);
    if (ext == ".gpl") return palette_format::gpl;
    if (ext == ".pal") return palette_format::jasc;
    if (ext == ".hex") return palette_format::hex;
    if (ext == ".act") return palette_format::act;
    return std::nullopt;
}

// Looks at the opening bytes alone, so a match does not promise that the reader will accept the
// file. hex and act have no fixed opening text to look for.
std::optional<palette_format> sniff_palette_format(const bytes& data) {
    const auto starts = [&](const std::string& text) {
        return data.size() >= text.size() && std::equal(text.begin(), text.end(), data.begin());
    };
    if (starts("GIMP Palette")) return palette_format::gpl;
    if (starts("JASC-PAL")) return palette_format::jasc;
    return std::nullopt;
}

bytes write_palette_as(const palette& pal, palette_format format, const std::string& title,
                       bool act_trailer) {
    std::string text;
    char line[64];
    // Takes a component index, not a color index: color i has its parts at 3 * i, 3 * i + 1 and 3
    // * i + 2. The result is unsigned to suit the %u and %x conversions.
    const auto level = [&](std::size_t i) { return unsigned(expand_6bit(pal[i])); };
    switch (format) {
    case palette_format::gpl:
        // read_gpl skips these header lines on the way back, as they stand before the first color.
        text = "GIMP Palette\nName: " + title + "\nColumns: 16\n#\n";
        for (std::size_t i = 0; i < palette_entries; ++i) {
            std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %zu\n", level(3 * i),
                          level(3 * i + 1), level(3 * i + 2), i);
            text += line;
        }
        break;
    case palette_format::jasc:
        // This format is written with carriage returns, which line_reader drops again on reading.
        // The count is fixed at 256 because the whole palette is written.
        text = "JASC-PAL\r\n0100\r\n256\r\n";
        for (std::size_t i = 0; i < palette_entries; ++i) {
            std::snprintf(line, sizeof line, "%u %u %u\r\n", level(3 * i), level(3 * i + 1),
                          level(3 * i + 2));
            text += line;
        }
        break;
    case palette_format::hex:
        for (std::size_t i = 0; i < palette_entries; ++i) {
            std::snprintf(line, sizeof line, "%02x%02x%02x\n", level(3 * i), level(3 * i + 1),
                          level(3 * i + 2));
            text += line;
        }
        break;
    case palette_format::act: {
        // The table is binary, so it is returned from here and does not pass through `text`.
        bytes table(act_bytes);
        for (std::size_t i = 0; i < act_bytes; ++i) table[i] = expand_6bit(pal[i]);
        if (act_trailer) table.insert(table.end(), {0x01, 0x00, 0xff, 0xff}); // 256, none
        return table;
    }
    }
    return bytes(text.begin(), text.end());
}

// `remarks` may be null, in which case the notes about black entries and a dropped transparent
// index are left out.
palette read_palette_as(const bytes& data, palette_format format, const std::string& name,
                        notes* remarks) {
    switch (format) {
    case palette_format::gpl: return to_6bit(read_gpl(data, name), name, remarks);
    case palette_format::jasc: return to_6bit(read_jasc(data, name), name, remarks);
    case palette_format::hex: return to_6bit(read_hex(data, name), name, remarks);
    case palette_format::act: return to_6bit(read_act(data, name, remarks), name, remarks);
    }
    throw error(name + ": unknown palette format");
}

} // namespace tilekit
