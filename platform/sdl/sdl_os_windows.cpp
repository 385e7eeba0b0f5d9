// sdl_os on Windows (see sdl_os.h).
#include "platform/sdl/sdl_os.h"

#include <windows.h>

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

} // namespace sdl_os
