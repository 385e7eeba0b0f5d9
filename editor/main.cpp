// The desktop program: tile-editor [FOLDER], the editor's run under the window backend.
#include "editor/command_line.h"
#include "editor/editor.h"
#include "editor/icon.h"
#include "editor/installed_defaults.h"
#include "platform/sdl/sdl_backend.h"

int main(int argc, char** argv) {
    // Found before the run enters its folder, while a relative argv[0] still leads to it.
    use_installed_defaults(installed_data_folder(argv[0]));
    if (int status = before_the_run(argc, argv); status >= 0) return status;
    constexpr int window_icon_scale = 2; // 32 x 32, the size window frames ask for
    sdl_backend::set_window_icon(icon_rgba(window_icon_scale).data(),
                                 icon_side * window_icon_scale);
    return run_editor();
}
