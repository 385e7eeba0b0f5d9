/*
 * Sorts the words of a command line into options and inputs, then reads values out of the result
 * with their defaults and limits. parse_arguments files each option under its long name, so -o and
 * --output reach the same entry and the readers below look it up by that key. Syntax is judged
 * while parsing; whether a number or choice is acceptable is judged when a reader asks for it.
 */
#include "tools/tilekit/arguments.h"

namespace tilekit {

std::string arguments::get(const option& o, const std::string& fallback) const {
    const auto found = values.find(o.long_name);
    return found == values.end() ? fallback : found->second;
}

// An explicitly empty value, as in --output=, counts as given and is returned.
std::string arguments::required(const option& o) const {
    if (!has(o)) throw usage_error(std::string("--") + o.long_name + " is required");
    return get(o, "");
}

arguments parse_arguments(const std::vector<std::string>& words,
                          const std::vector<option>& allowed) {
    arguments args;
    bool options_ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone - and an empty word are inputs too.
        if (options_ended || word.size() < 2 || word[0] != '-') {
            args.inputs.push_back(word);
            continue;
        }
        if (word == "--") {
            options_ended = true;
            continue;
        }
        std::string name = word, value;
        bool has_value = false;
        const option* match = nullptr;
        if (word[1] == '-') {
            name = word.substr(2);
            // The first = splits, so --name=a=b gives the value a=b.
            const std::size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                has_value = true;
            }
            for (const option& o : allowed)
                if (name == o.long_name) match = &o;
        } else {
            for (const option& o : allowed)
                if (o.short_name != 0 && word[1] == o.short_name) match = &o;
            // Text after the letter is a value, so flags cannot be bundled behind one dash.
            if (match && word.size() > 2) { // -oFILE
                value = word.substr(2);
                has_value = true;
            }
        }
        if (!match) throw usage_error("unknown option " + word);
        const bool takes_value = match->value != nullptr;
        if (takes_value && !has_value) {
            if (i + 1 == words.size()) throw usage_error("option " + word + " needs a value");
            // The next word is taken unexamined, so "-o -" and even "-o --" pass the dashes on as
            // the value. word still refers to the option after i moves on.
            value = words[++i];
        } else if (!takes_value && has_value) {
            throw usage_error("option --" + name + " takes no value");
        }
        if (args.has(*match)) throw usage_error("option " + word + " is given twice");
        args.values[match->long_name] = value;
    }
    return args;
}

std::string one_input(const arguments& args, const char* what) {
    if (args.inputs.empty()) throw usage_error(std::string("name the ") + what + " to read");
    if (args.inputs.size() > 1) throw usage_error("unexpected argument " + args.inputs[1]);
    return args.inputs[0];
}

void no_inputs(const arguments& args) {
    if (!args.inputs.empty())
        throw usage_error("unexpected argument " + args.inputs[0] +
                          " (inputs of this command are named with options)");
}

unsigned number_option(const arguments& args, const option& o) {
    const std::string text = args.get(o);
    // Length and digits are tested before stoul, which could otherwise throw its own exceptions:
    // 007 passes as 7, +7 and 123456 are refused. The default goes through the same tests.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoul(text) < o.lo ||
        std::stoul(text) > o.hi)
        throw usage_error(std::string("--") + o.long_name + " takes a whole number from " +
                          std::to_string(o.lo) + " to " + std::to_string(o.hi));
    return unsigned(std::stoul(text));
}

std::string choice_option(const arguments& args, const option& o) {
    const std::string text = args.get(o);
    for (const char* c : o.choices)
        if (text == c) return text;
    throw usage_error(std::string("--") + o.long_name + " takes " + option_limit(o));
}

} // namespace tilekit
