/*******************************************************************************************
 *
 *   make_manual - writes the manual pages tile-editor.1 and tilekit.1 at build time
 *
 *   Each page is made from what the program's --help is made from: the editor's from its
 *   option rows, the key and mouse tables and the data files' table; tilekit's from the
 *   table of commands, whose help (the options' declarations among it) it takes as the
 *   program prints it. No text of the help is written here a second time.
 *
 *   make_manual tile-editor|tilekit OUTPUT
 *
 ********************************************************************************************/
#include "editor/command_line.h"
#include "editor/keys.h"
#include "kit/datafile.h"
#include "kit/safe_write.h"
#include "tools/tilekit/commands.h"
#include "tools/tilekit/help.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#ifndef TILEKIT_VERSION
#error "the build names tilekit's version (TILEKIT_VERSION)"
#endif
#ifndef TILE_EDITOR_DATADIR
#error "the build names the installed data folder (TILE_EDITOR_DATADIR)"
#endif

namespace {

// `text` as roff reads it: backslashes and minus signs spelt out, a line that would start
// with a control character made plain, the typographic dashes named. With `marks` a
// `name` in backticks (a key, a label the screen shows) is set in bold.
std::string roff(std::string_view text, bool marks = false) {
    std::string out;
    bool line_start = true, bold = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        line_start = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (marks && c == '`')
            out += (bold = !bold) ? "\\fB" : "\\fR";
        else if (text.substr(i, 3) == "\u2013") { // –, as in "left–right"
            out += "\\(en";
            i += 2;
        } else
            out += c;
    }
    return out;
}

// `text` with its line breaks kept, as a block of lines.
std::string lines(const std::string& text) {
    return ".nf\n" + roff(text) + ".fi\n";
}

// What one of the help's printing functions writes, as a string.
std::string captured(const std::function<void(std::FILE*)>& print) {
    std::FILE* f = std::tmpfile();
    if (!f) return "";
    print(f);
    std::string text;
    std::rewind(f);
    for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
    std::fclose(f);
    return text;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::string editor_page() {
    std::string m = ".TH TILE\\-EDITOR 1 \"\" \"" + roff(trimmed(version_text())) +
                    "\" \"User Commands\"\n"
                    ".SH NAME\n"
                    "tile\\-editor \\- edit 256 tiles, their palette and a map of them\n"
                    ".SH SYNOPSIS\n"
                    ".B tile\\-editor\n[\\fIFOLDER\\fR]\n.br\n"
                    ".B tile\\-editor\n\\-\\-help | \\-\\-version\n"
                    ".SH DESCRIPTION\n" +
                    roff(about_text()) + ".PP\n" + roff(message_row_text()) + ".SH OPTIONS\n";
    for (const option_row& o : option_rows())
        m += ".TP\n.B " + roff(o.spelling) + "\n" + roff(o.does) + "\n";
    m += ".SH KEYS\n";
    for (const key_row& r : key_rows())
        m += ".TP\n" + roff(r.keys, true) + "\n" + roff(r.does, true) + "\n";
    m += ".SH MOUSE\n";
    for (const mouse_row& r : mouse_rows()) {
        m += ".TP\n" + roff(r.where, true) + "\nleft: " + roff(r.left, true) + "\n";
        if (*r.right) m += ".br\nright: " + roff(r.right, true) + "\n";
    }
    m += ".SH FILES\n";
    for (const datafile::format& f : datafile::formats)
        m += ".TP\n.I " + roff(datafile::file_name(f)) + "\n" + std::to_string(f.bytes) +
             " bytes: " + roff(file_contents(f)) + "\n";
    m += ".TP\n.I " + roff(TILE_EDITOR_DATADIR) + "\n";
    m += "under the install's prefix: the default " +
         roff(datafile::file_name(datafile::font_format)) + " and " +
         roff(datafile::file_name(datafile::palette_format)) +
         ". Started on a folder without them, the editor copies them there first (never over a "
         "file of that name) and says so on the message row.\n";
    m += ".SH SEE ALSO\n.BR tilekit (1)\n";
    return m;
}

std::string tilekit_page() {
    std::string m = ".TH TILEKIT 1 \"\" \"tilekit " + roff(TILEKIT_VERSION) +
                    "\" \"User Commands\"\n"
                    ".SH NAME\n"
                    "tilekit \\- convert the tile editor's files to and from common formats\n"
                    ".SH SYNOPSIS\n"
                    ".B tilekit\n\\fINOUN VERB\\fR [\\fIOPTIONS\\fR]\n.br\n"
                    ".B tilekit\n\\fINOUN VERB\\fR \\-\\-help\n.br\n"
                    ".B tilekit\n\\-\\-help | \\-\\-version\n"
                    ".SH DESCRIPTION\n" +
                    lines(captured(tilekit::print_overview)) + ".SH COMMANDS\n";
    for (const tilekit::command& c : tilekit::commands())
        m += ".SS \"tilekit " + roff(c.noun) + " " + roff(c.verb) + "\"\n" + roff(c.summary) +
             "\n.PP\n" + lines(captured([&](std::FILE* f) { tilekit::print_command_help(f, c); }));
    m += ".SH SEE ALSO\n.BR tile\\-editor (1)\n";
    return m;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "tile-editor") != 0 && std::strcmp(argv[1], "tilekit") != 0)) {
        std::fprintf(stderr, "usage: make_manual tile-editor|tilekit OUTPUT\n");
        return 2;
    }
    const std::string page = std::strcmp(argv[1], "tilekit") == 0 ? tilekit_page() : editor_page();
    int error = 0;
    if (!write_file_safely(argv[2], page.data(), page.size(), &error)) {
        std::fprintf(stderr, "make_manual: %s: %s\n", argv[2], std::strerror(error));
        return 1;
    }
    return 0;
}
