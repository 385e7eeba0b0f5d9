//------------------------------------------------------------------------------
// build_data: turns the readable sources of the default font and palette into
// the raw files the editor reads at start-up.
//
//   build_data font    font.txt    fnt8-8.fnt
//   build_data palette palette.txt mode13h.pal
//
// (the formats of both outputs are those of kit/datafile.h)
//
// Font source: blocks of a header line "0x41 A" (code in hex, then any label)
// followed by exactly 8 rows of exactly 8 characters, '#' set and '.' clear,
// leftmost character = leftmost pixel = bit 0 of the row byte. Codes that are
// never given stay blank. Lines starting with ';' and blank lines between
// glyphs are ignored.
//
// Palette source: "I: r g b" gives one entry; "I-J: r g b" gives entries I..J
// one color; "I-J: r g b  r g b" a straight ramp from the first color at I to
// the second at J. Components are 6-bit DAC values, 0-63. Everything after ';'
// is a comment. Every entry 0-255 must be given exactly once.
//
// Malformed input is refused with "file:line: error: ..." and exit status 1,
// and no output is written: a half-right font or palette would slip into the
// build unnoticed. The output is written with the project's safe write (a
// finished, synced temporary file renamed into place), so a reader never sees a
// partial file.
//------------------------------------------------------------------------------

#include "kit/datafile.h"
#include "kit/safe_write.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int glyph_count = datafile::glyph_count;
constexpr int glyph_rows = datafile::glyph_rows;
constexpr int glyph_columns = 8; // one bit of a row byte each
constexpr int palette_entries = datafile::palette_entries;
constexpr int max_component = datafile::dac_max;

using font_bytes = std::array<std::uint8_t, datafile::font_bytes>;
using palette_bytes = std::array<std::uint8_t, datafile::palette_bytes>;

// The first problem found in a source; parsing stops there, as one clear
// message beats a cascade of follow-on complaints.
struct source_error {
    int line = 0; // 0 when the problem belongs to no single line
    std::string message;
};

void report(const std::string& file, const source_error& error) {
    if (error.line > 0)
        std::fprintf(stderr, "%s:%d: error: %s\n", file.c_str(), error.line, error.message.c_str());
    else
        std::fprintf(stderr, "%s: error: %s\n", file.c_str(), error.message.c_str());
}

bool read_lines(const std::string& file, std::vector<std::string>& lines) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: error: cannot open for reading\n", file.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Sources edited on DOS-style systems end their lines in CR LF; trailing
        // blanks are invisible in an editor and should not decide a row's length.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
    }
    if (in.bad()) {
        std::fprintf(stderr, "%s: error: read failed\n", file.c_str());
        return false;
    }
    return true;
}

std::string hex_code(int code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

bool is_skippable(std::string_view line) {
    return line.empty() || line.front() == ';';
}

bool looks_like_header(std::string_view line) {
    return line.size() >= 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X');
}

// A header is "0x" and one or two hex digits, alone or followed by blanks and a
// label. Returns the code, or nullopt for a line that is no header at all;
// sets error for a header whose code is unusable.
std::optional<int> parse_header(std::string_view line, int line_number,
                                std::optional<source_error>& error) {
    if (!looks_like_header(line)) return {};
    std::size_t end = 2;
    int code = 0;
    while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[end])));
        if (code < glyph_count) code = code * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
        ++end;
    }
    if (end == 2) {
        error = source_error{line_number, "header needs a hex code after 0x, as in '0x41 A'"};
        return {};
    }
    if (code >= glyph_count) {
        error = source_error{line_number,
                             "glyph code " + std::string(line.substr(0, end)) + " is above 0xFF"};
        return {};
    }
    if (end < line.size() && line[end] != ' ' && line[end] != '\t') {
        error = source_error{line_number, "header code must be followed by a blank and a label, "
                                          "as in '0x41 A'"};
        return {};
    }
    return code;
}

std::optional<source_error> parse_font(const std::vector<std::string>& lines, font_bytes& font) {
    font.fill(0);
    std::array<int, glyph_count> defined_at{}; // line of each code's header, 0 = not yet
    int glyphs = 0;
    std::size_t i = 0;
    while (i < lines.size()) {
        const int header_line = static_cast<int>(i) + 1;
        const std::string& line = lines[i];
        if (is_skippable(line)) {
            ++i;
            continue;
        }
        std::optional<source_error> error;
        const std::optional<int> code = parse_header(line, header_line, error);
        if (error) return error;
        if (!code) {
            if (line.find_first_not_of("#.") == std::string::npos)
                return source_error{header_line, "glyph row outside a glyph: each glyph starts "
                                                 "with a header such as '0x41 A'"};
            return source_error{header_line,
                                "expected a glyph header such as '0x41 A', found '" + line + "'"};
        }
        if (defined_at[*code] != 0)
            return source_error{header_line, "glyph " + hex_code(*code) +
                                                 " is given twice (first at line " +
                                                 std::to_string(defined_at[*code]) + ")"};
        defined_at[*code] = header_line;
        ++i;
        for (int row = 0; row < glyph_rows; ++row, ++i) {
            const int row_line = static_cast<int>(i) + 1;
            if (i >= lines.size() || is_skippable(lines[i]) || looks_like_header(lines[i]))
                return source_error{i >= lines.size() ? header_line : row_line,
                                    "glyph " + hex_code(*code) + " has " + std::to_string(row) +
                                        " rows, expected " + std::to_string(glyph_rows)};
            const std::string& text = lines[i];
            if (text.size() != glyph_columns)
                return source_error{row_line,
                                    "glyph " + hex_code(*code) + " row " + std::to_string(row) +
                                        " has " + std::to_string(text.size()) +
                                        " characters, expected " + std::to_string(glyph_columns)};
            std::uint8_t bits = 0;
            for (int column = 0; column < glyph_columns; ++column) {
                const char c = text[column];
                if (c == '#')
                    bits |= static_cast<std::uint8_t>(1u << column);
                else if (c != '.')
                    return source_error{row_line,
                                        "glyph " + hex_code(*code) + " row " + std::to_string(row) +
                                            " column " + std::to_string(column) + ": '" +
                                            std::string(1, c) + "' is neither '#' nor '.'"};
            }
            font[*code * glyph_rows + row] = bits;
        }
        ++glyphs;
    }
    if (glyphs == 0) return source_error{0, "no glyphs: the font source is empty"};
    return {};
}

// Reads a decimal number from the front of text, skipping leading blanks.
std::optional<int> take_number(std::string_view& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    std::size_t end = 0;
    int value = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        value = value * 10 + (text[end] - '0');
        if (value > 99999) return {};
        ++end;
    }
    if (end == 0 || (end < text.size() && text[end] != ' ' && text[end] != '\t' &&
                     text[end] != ':' && text[end] != '-'))
        return {};
    text.remove_prefix(end);
    return value;
}

std::optional<source_error> parse_palette(const std::vector<std::string>& lines,
                                          palette_bytes& palette) {
    palette.fill(0);
    std::array<int, palette_entries> defined_at{}; // line of each entry, 0 = not yet
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line_number = static_cast<int>(i) + 1;
        std::string_view text = lines[i];
        text = text.substr(0, text.find(';'));
        if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
        const auto fail = [&](const std::string& message) {
            return source_error{line_number, message};
        };

        const std::optional<int> first = take_number(text);
        if (!first) return fail("expected an entry number, as in '7: 63 63 56'");
        int last = *first;
        if (!text.empty() && text.front() == '-') {
            text.remove_prefix(1);
            const std::optional<int> to = take_number(text);
            if (!to) return fail("expected the last entry of the range after '-'");
            last = *to;
        }
        if (*first >= palette_entries || last >= palette_entries)
            return fail("entry " + std::to_string(std::max(*first, last)) + " is above 255");
        if (last < *first)
            return fail("range " + std::to_string(*first) + "-" + std::to_string(last) +
                        " runs backwards");
        const std::size_t colon = text.find_first_not_of(" \t");
        if (colon == std::string_view::npos || text[colon] != ':')
            return fail("expected ':' after the entry number");
        text.remove_prefix(colon + 1);

        std::vector<int> components;
        while (text.find_first_not_of(" \t") != std::string_view::npos) {
            const std::optional<int> value = take_number(text);
            if (!value) return fail("components must be decimal numbers 0-63");
            if (*value > max_component)
                return fail("component " + std::to_string(*value) + " is above " +
                            std::to_string(max_component) + " (the DAC takes 6 bits)");
            components.push_back(*value);
        }
        const bool ramp = components.size() == 6;
        if (components.size() != 3 && !(ramp && last > *first))
            return fail(last > *first ? "a range takes 3 components (one color) or 6 (a ramp "
                                        "from its first color to its last), found " +
                                            std::to_string(components.size())
                                      : "an entry takes 3 components (r g b), found " +
                                            std::to_string(components.size()));

        for (int entry = *first; entry <= last; ++entry) {
            if (defined_at[entry] != 0)
                return fail("entry " + std::to_string(entry) + " is given twice (first at line " +
                            std::to_string(defined_at[entry]) + ")");
            defined_at[entry] = line_number;
            for (int c = 0; c < 3; ++c) {
                int value = components[c];
                if (ramp) {
                    // Rounded to the nearest step so a ramp is symmetric about its middle.
                    const int span = last - *first;
                    const int step = entry - *first;
                    value = (components[c] * (span - step) + components[c + 3] * step + span / 2) /
                            span;
                }
                palette[entry * 3 + c] = static_cast<std::uint8_t>(value);
            }
        }
    }

    std::string missing;
    int count = 0;
    for (int entry = 0; entry < palette_entries; ++entry) {
        if (defined_at[entry] != 0) continue;
        int end = entry;
        while (end + 1 < palette_entries && defined_at[end + 1] == 0) ++end;
        if (!missing.empty()) missing += ", ";
        missing += std::to_string(entry);
        if (end > entry) missing += "-" + std::to_string(end);
        count += end - entry + 1;
        entry = end;
    }
    if (count > 0)
        return source_error{static_cast<int>(lines.size()),
                            "end of source: " + std::to_string(count) +
                                (count == 1 ? " entry is" : " entries are") +
                                " missing: " + missing + " (all of 0-255 must be given)"};
    return {};
}

template <std::size_t N>
bool write_atomically(const std::string& file, const std::array<std::uint8_t, N>& bytes) {
    int error = 0;
    if (!write_file_safely(file.c_str(), bytes.data(), N, &error)) {
        std::fprintf(stderr, "%s: error: cannot write: %s\n", file.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: build_data font SOURCE.txt OUTPUT.fnt\n"
                         "       build_data palette SOURCE.txt OUTPUT.pal\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string kind = argv[1];
    const std::string source = argv[2];
    const std::string output = argv[3];

    std::vector<std::string> lines;
    if (kind == "font") {
        if (!read_lines(source, lines)) return 1;
        font_bytes font;
        if (const auto error = parse_font(lines, font)) {
            report(source, *error);
            return 1;
        }
        return write_atomically(output, font) ? 0 : 1;
    }
    if (kind == "palette") {
        if (!read_lines(source, lines)) return 1;
        palette_bytes palette;
        if (const auto error = parse_palette(lines, palette)) {
            report(source, *error);
            return 1;
        }
        return write_atomically(output, palette) ? 0 : 1;
    }
    return usage();
}
