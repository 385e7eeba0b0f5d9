/*
 * Turns the table of commands into three levels of help text: the program, one noun and one
 * command. Command help is the most involved: it prints the command's own text, then a paragraph
 * of numeric limits gathered from options and file settings and wrapped to width, then the aligned
 * option list and the input limits. The helpers read the declarations in the table, so a changed
 * option or limit shows up here without editing the text. Output goes to the stream the caller
 * passes, and nothing is kept between calls.
 */
#include "tools/tilekit/help.h"

#include "tools/tilekit/tiled.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace tilekit {

namespace {

constexpr std::size_t help_width = 88;     // the longest line of help
constexpr std::size_t meaning_column = 23; // where an option's meaning starts, at least

// `text` broken into lines of at most help_width at its spaces.
std::string wrapped(const std::string& text) {
    // Reading with >> splits at any white space, so line breaks and repeated blanks in the text
    // become single spaces.
    std::istringstream words(text);
    std::string out, line;
    for (std::string word; words >> word;) {
        // The 1 is the joining space: a line of 80 still takes a word of 7 (80 + 1 + 7 = 88) but
        // not one of 8. A word wider than the limit is not split; it gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > help_width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line is added outside the loop, so empty text still gives one newline.
    return out + line + "\n";
}

// "--columns 1-256, --margin and --spacing 0-64 pixels": the options that have a number
// or range limit, neighbours of the same limit named together; with `dashes` false the
// names as a file's settings ("columns 1-256").
std::string limits_of(const std::vector<option>& options, bool dashes) {
    std::vector<std::pair<std::vector<std::string>, std::string>> groups; // names, limit
    for (const option& o : options) {
        // Options skipped here leave no trace in the groups, so two options with equal limits
        // still count as neighbours when one without a number stands between them.
        if (o.limit != limit_kind::number && o.limit != limit_kind::range) continue;
        const std::string name = (dashes ? "--" : "") + std::string(o.long_name);
        const std::string limit = option_limit(o);
        // Looks at the last group only, which keeps the declared order; a limit that returns after
        // a different one starts a new group.
        if (!groups.empty() && groups.back().second == limit)
            groups.back().first.push_back(name);
        else
            groups.push_back({{name}, limit});
    }
    std::string text;
    for (const auto& [names, limit] : groups) {
        if (!text.empty()) text += ", ";
        text += joined(names, " and ") + " " + limit;
    }
    return text;
}

// The editor's own files, in the order help names their limits.
const input_kind* const editor_inputs[] = {&tile_set_input, &map_input, &palette_input,
                                           &font_input};

// The most of each input a command reads, as the readers enforce it.
void print_input_limits(std::FILE* to, const command& c) {
    // Starts from the inputs the command itself reads, then adds the editor files its options
    // name. Looping over editor_inputs on the outside fixes their order and adds a kind once even
    // if two options read it.
    std::vector<const input_kind*> kinds = c.reads;
    for (const input_kind* kind : editor_inputs)
        if (std::any_of(c.options.begin(), c.options.end(),
                        [&](const option& o) { return o.reads == kind; }))
            kinds.push_back(kind);
    std::fprintf(to,
                 "\nLimits: inputs must be regular files (pipes and devices are refused), and\n");
    for (const input_kind* kind : kinds)
        std::fprintf(to, "  %s %s\n", kind->what, limit_text(*kind).c_str());
    // Input kinds are told apart by address, so this matches only the tiled_input object itself.
    if (std::find(c.reads.begin(), c.reads.end(), &tiled_input) != c.reads.end())
        std::fprintf(to, "  %s nests elements or values at most %zu levels deep\n",
                     tiled_input.what, largest_tiled_nesting);
}

// "  -o, --output FILE" or "      --animate": an option as the Options list begins it.
std::string listed_spelling(const option& o) {
    // The four extra spaces stand where "-o, " would be, which lines up the long names.
    return (o.short_name ? "  " : "      ") + option_spelling(o);
}

} // namespace

std::string options_list(const command& c) {
    std::size_t column = meaning_column;
    // The 2 keeps at least two spaces before a meaning: a spelling of 25 characters moves the
    // column for the whole list to 27. It also keeps the subtraction below from wrapping around.
    for (const option& o : c.options) column = std::max(column, listed_spelling(o).size() + 2);
    std::string lines;
    for (const option& o : c.options) {
        const std::string spelling = listed_spelling(o);
        lines += spelling + std::string(column - spelling.size(), ' ') + option_meaning(o) + "\n";
    }
    return lines;
}

void print_command_help(std::FILE* to, const command& c) {
    std::fputs(c.help, to);
    std::string limits = limits_of(c.options, true);
    const std::string settings = limits_of(c.file_settings, false);
    // The comma is needed only when both parts have text; with neither, the paragraph is left out.
    if (!limits.empty() && !settings.empty()) limits += ", ";
    limits += settings;
    if (!limits.empty()) std::fprintf(to, "\n%s", wrapped("Limits: " + limits + ".").c_str());
    std::fprintf(to, "\nOptions:\n%s", options_list(c).c_str());
    print_input_limits(to, c);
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
    // Empty for the first name and a comma from then on, so none trails before the full stop.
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

// A noun that no command has prints the heading with an empty list, so checking the noun is up to
// the caller.
void print_noun(std::FILE* to, const std::string& noun) {
    std::fprintf(to, "Usage: tilekit %s <command> [options]\n\nCommands:\n", noun.c_str());
    for (const command& c : commands())
        if (noun == c.noun) std::fprintf(to, "  %-8s %s\n", c.verb, c.summary);
}

} // namespace tilekit
