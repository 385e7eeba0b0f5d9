// The desktop program: tile-editor [FOLDER], the editor's run under the window backend.
#include "editor/command_line.h"
#include "editor/editor.h"

int main(int argc, char** argv) {
    if (int status = before_the_run(argc, argv); status >= 0) return status;
    return run_editor();
}
