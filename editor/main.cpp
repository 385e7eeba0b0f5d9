// The desktop program: the editor's run under the window backend.
#include "editor/editor.h"

int main() {
    return run_editor();
}
