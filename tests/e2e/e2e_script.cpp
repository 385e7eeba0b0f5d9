/*
 * Turns the text of an input script into a list of checked steps, one for each line that holds
 * more than blanks or a comment. read_script loads the file and passes its text to parse_script,
 * which tests key names through dos_codes and pointer positions against the picture's bounds. The
 * first bad line stops the parse, so a caller that heeds the result plays no part of a faulty
 * script.
 */
#include "tests/e2e/e2e_script.h"

#include <fstream>
#include <map>
#include <sstream>

namespace e2e {

namespace {

// Second codes of extended keys: getch gives 0 first, and without that 0 Up (0x48) would read as
// 'H'.
constexpr int up = 0x48, down = 0x50, left = 0x4B, right = 0x4D, page_up = 0x49, page_down = 0x51;

bool picture_pixel(int x, int y) {
    return x >= 0 && x < 320 && y >= 0 && y < 200;
}

} // namespace

std::vector<int> dos_codes(const std::string& keysym) {
    static const std::map<std::string, std::vector<int>> named = {
        {"space", {' '}},      {"plus", {'+'}},         {"minus", {'-'}},
        {"equal", {'='}},      {"period", {'.'}},       {"comma", {','}},
        {"greater", {'>'}},    {"less", {'<'}},         {"question", {'?'}},
        {"Up", {0, up}},       {"Down", {0, down}},     {"Left", {0, left}},
        {"Right", {0, right}}, {"Prior", {0, page_up}}, {"Next", {0, page_down}},
    };
    // Letters and digits stand for themselves; punctuation needs its keysym name, so "plus" works
    // and "+" gives no codes.
    if (keysym.size() == 1) {
        char c = keysym[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return {static_cast<unsigned char>(c)};
        return {};
    }
    auto it = named.find(keysym);
    return it == named.end() ? std::vector<int>{} : it->second;
}

bool parse_script(const std::string& text, script& out, std::string& error) {
    out.steps.clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // A line holding only a comment becomes blank and is skipped below, but it has already
        // been counted, so error numbers match the file.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) continue;
        step s;
        s.line = number;
        bool ok = true;
        if (verb == "key") {
            s.kind = step::key;
            ok = static_cast<bool>(words >> s.name) && !dos_codes(s.name).empty();
        } else if (verb == "move") {
            s.kind = step::move;
            ok = static_cast<bool>(words >> s.x >> s.y) && picture_pixel(s.x, s.y);
        } else if (verb == "tap" || verb == "hold") {
            s.kind = step::press;
            s.ms = verb == "tap" ? tap_ms : hold_ms;
            std::string button;
            ok = static_cast<bool>(words >> button >> s.x >> s.y) && picture_pixel(s.x, s.y);
            if (button == "left")
                s.button = 1;
            else if (button == "right")
                s.button = 3;
            else
                ok = false;
        } else if (verb == "wait") {
            s.kind = step::wait;
            ok = static_cast<bool>(words >> s.ms) && s.ms > 0;
        } else {
            ok = false;
        }
        std::string rest;
        // Leftover text refuses the line: "move 10 20.5" reads 10 and 20, then finds ".5".
        if (ok && (words >> rest)) ok = false;
        if (!ok) {
            error = "line " + std::to_string(number) + ": cannot use \"" + line + "\"";
            // Steps from earlier lines stay in `out` after a failure.
            return false;
        }
        out.steps.push_back(s);
    }
    return true;
}

bool read_script(const std::string& file_name, script& out, std::string& error) {
    std::ifstream in(file_name);
    if (!in) {
        error = "cannot read " + file_name;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!parse_script(text.str(), out, error)) {
        error = file_name + ": " + error;
        return false;
    }
    return true;
}

} // namespace e2e
