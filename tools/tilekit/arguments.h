/*******************************************************************************************
 *
 *   arguments - a command's words read against its declared options
 *
 *   Options are spelled as getopt_long spells them: -oFILE, -o FILE, --output=FILE,
 *   --output FILE; "--" ends them. A word that is no option is an input. Every mistake of
 *   the command line is a usage_error, which the program reports with status 2; the values
 *   are read with the default and held to the limit the option declares.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/options.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tilekit {

// A bad command line: the message says what is wrong with it.
class usage_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct arguments {
    std::map<std::string, std::string> values; // by long name; flags hold ""
    std::vector<std::string> inputs;

    bool has(const option& o) const { return values.count(o.long_name) != 0; }
    // The value given, or else the option's own default.
    std::string get(const option& o) const { return get(o, o.fallback); }
    // The value given, or else `fallback` (a default the command works out).
    std::string get(const option& o, const std::string& fallback) const;
    std::string required(const option& o) const;
};

// The words after a command's name, read against the options it takes.
arguments parse_arguments(const std::vector<std::string>& words,
                          const std::vector<option>& allowed);

// The one input of a command that reads one, `what` naming it.
std::string one_input(const arguments& args, const char* what);
// Refuses inputs for a command whose inputs are all named by options.
void no_inputs(const arguments& args);

// A number option, or its default when it is not given, within its declared limit.
unsigned number_option(const arguments& args, const option& o);
// A choice option, or its default, one of its declared choices.
std::string choice_option(const arguments& args, const option& o);

} // namespace tilekit
