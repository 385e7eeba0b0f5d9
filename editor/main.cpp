// The desktop program: tile-editor [FOLDER], the editor's run under the window backend.
#include "editor/command_line.h"
#include "editor/editor.h"
#include "editor/icon.h"
#include "editor/installed_defaults.h"
#include "kit/host_files.h"
#include "platform/sdl/sdl_backend.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    sdl_backend::open_console();
    // The words as UTF-8, whatever the host's code page, so that a folder of any name opens.
    const std::vector<std::string> words = host_arguments(argc, argv);
    std::vector<const char*> word_texts;
    for (const std::string& w : words) word_texts.push_back(w.c_str());
    word_texts.push_back(nullptr);
    // Found before the run enters its folder, while a relative argv[0] still leads to it.
    use_installed_defaults(installed_data_folder(word_texts[0]));
    if (int status = before_the_run(static_cast<int>(words.size()), word_texts.data()); status >= 0)
        return sdl_backend::close_console(status);
    constexpr int window_icon_scale = 2; // 32 x 32, the size window frames ask for
    sdl_backend::set_window_icon(icon_rgba(window_icon_scale).data(),
                                 icon_side * window_icon_scale);
    return sdl_backend::close_console(run_editor());
}
