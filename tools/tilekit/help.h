/*******************************************************************************************
 *
 *   help - tilekit's help, made from the table of commands and their declared options
 *
 *   A command's help is its usage and description as the table holds them, then a Limits
 *   paragraph from the limits its options declare, the Options list (each option's
 *   spelling and meaning with its default), and the most of each input it reads.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/commands.h"

#include <cstdio>
#include <string>

namespace tilekit {

// "tilekit --help": every command with its summary, and what all of them share.
void print_overview(std::FILE* to);
// "tilekit map --help": the commands of one noun.
void print_noun(std::FILE* to, const std::string& noun);
// "tilekit map export --help".
void print_command_help(std::FILE* to, const command& c);

// The lines of the Options list of a command's help, each ending in a newline.
std::string options_list(const command& c);

} // namespace tilekit
