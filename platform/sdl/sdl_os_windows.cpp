// sdl_os on Windows (see sdl_os.h).
#include "platform/sdl/sdl_os.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace sdl_os {

const char* program_name() {
    static const std::string name = [] {
        char path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string whole(path, length);
        whole.erase(0, whole.find_last_of("\\/") + 1);
        const std::size_t dot = whole.rfind('.');
        if (dot != std::string::npos && dot > 0) whole.erase(dot);
        return whole;
    }();
    return name.c_str();
}

void console_write(const char* text, std::size_t length) {
    // The editor is a program of the window kind, so a double click opens no console beside
    // its window. Output sent to a file or a pipe is written there; otherwise the text goes
    // to the console the program was started from, if any.
    static const bool ready = [] {
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN)
            return true;
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
        return std::freopen("CONOUT$", "w", stdout) != nullptr;
    }();
    if (!ready) return;
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace sdl_os
