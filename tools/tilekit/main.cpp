/*******************************************************************************************
 *
 *   tilekit - the tile editor's command-line companion
 *
 *   Converts the editor's four raw files (tile set, map, palette, font) to and from the
 *   formats artists use: PNG sheets, Tiled maps, palette files of paint programs and
 *   Linux console fonts. Commands are "tilekit <noun> <verb>", in the manner of git; they
 *   are in the table of commands.h, their options in options.h, their help in help.h.
 *
 *   Exit status: 0 on success, 1 when an input is refused or an output cannot be written,
 *   2 for a bad command line. Outputs are written all together or not at all.
 *
 ********************************************************************************************/
#include "kit/host_files.h"
#include "tools/tilekit/arguments.h"
#include "tools/tilekit/commands.h"
#include "tools/tilekit/help.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <gif_lib.h>
#include <png.h>
#include <string>
#include <vector>

namespace {

using namespace tilekit;

// The SDL libraries and libpng are asked at run time, so they report the library actually loaded.
// The giflib numbers are macros from its header and give the version this program was built with.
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

// Runs before the options are parsed, so --help works even beside options that would be refused or
// without the required ones. It stops at "--", after which a word like -h is an input.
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
        print_command_help(stdout, *c);
        return exit_ok;
    }
    std::vector<option> allowed = c->options;
    allowed.insert(allowed.end(), c->refused.begin(), c->refused.end());
    try {
        return c->run(parse_arguments(tail, allowed));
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
    std::vector<std::string> words = host_arguments(argc, argv);
    if (!words.empty()) words.erase(words.begin()); // the program's own name
    return run(words);
}
