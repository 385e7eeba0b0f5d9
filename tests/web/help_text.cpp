// Prints the editor's --help text, for the page's tests: the page's help must list every
// key and mouse row that the native build's help lists.
#include "editor/command_line.h"

#include <cstdio>

int main() {
    std::fputs(help_text().c_str(), stdout);
    return 0;
}
