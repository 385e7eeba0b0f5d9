// sdl_os on Windows (see sdl_os.h and sdl_os_windows.h).
#include "platform/sdl/sdl_os_windows.h"
#include "platform/sdl/sdl_os.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace sdl_os {

namespace {

std::string utf8_of(const std::wstring& text) {
    if (text.empty()) return "";
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

std::wstring utf16_of(std::string_view text) {
    if (text.empty()) return L"";
    // Bytes that are not UTF-8 come out as U+FFFD rather than stopping the conversion.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

void show_with_windows(const wchar_t* text, const wchar_t* title, unsigned icon) {
    // No owner: the window is closed by the time the program ends.
    MessageBoxW(nullptr, text, title, MB_OK | MB_SETFOREGROUND | icon);
}

message_box shown_by = show_with_windows;

HANDLE kept = INVALID_HANDLE_VALUE; // the file keep_messages writes into

// Ties `stream` to descriptor `fd`, which it is not tied to: a stream the C library started
// with no handle behind it (a program of the window kind started by a double click) is
// tied to no descriptor at all.
bool tie_stream(std::FILE* stream, int fd) {
    // Reopened, it has a descriptor of its own, which then takes `fd`'s place.
    if (std::freopen("NUL", "w", stream)) return _dup2(fd, _fileno(stream)) == 0;
#ifdef _UCRT
    return false;
#else
    // Wine's msvcrt reopens no such stream; its streams are plain structures, and the
    // descriptor is one of their fields.
    stream->_file = fd;
    return true;
#endif
}

// Points `stream` (stdout with descriptor 1, or stderr with 2) and the standard handle
// `which` at a copy of `target`.
bool send_into(std::FILE* stream, int fd, DWORD which, HANDLE target) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), target, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    const int from = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_WRONLY);
    if (from < 0) {
        CloseHandle(copy);
        return false;
    }
    std::fflush(stream);
    const bool sent = _dup2(from, fd) == 0;
    _close(from);
    if (!sent || (_fileno(stream) != fd && !tie_stream(stream, fd))) return false;
    // Unbuffered, so that what goes to standard output and standard error stays in order.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
    return true;
}

// Points `stream` at the console just attached.
void send_to_console(std::FILE* stream, int fd, DWORD which) {
    if (std::freopen("CONOUT$", "w", stream)) return;
    // Where the stream cannot be reopened (see tie_stream), the console's handle is given.
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    send_into(stream, fd, which, console);
    CloseHandle(console);
}

// What the file holds, at most its last 64 KiB (far more than a box shows).
std::string kept_text() {
    constexpr std::int64_t most = 64 * 1024;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(kept, &size) || size.QuadPart <= 0) return "";
    const std::int64_t from = size.QuadPart > most ? size.QuadPart - most : 0;
    std::string text(static_cast<std::size_t>(size.QuadPart - from), '\0');
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD got = 0;
    if (!ReadFile(kept, text.data(), static_cast<DWORD>(text.size()), &got, &at)) return "";
    text.resize(got);
    // A line cut by the 64 KiB is not shown.
    if (from > 0) text.erase(0, text.find('\n') + 1);
    return text;
}

bool attach_parent_console() {
    return AttachConsole(ATTACH_PARENT_PROCESS) != 0;
}

message_place place() {
    static const message_place chosen = [] {
        const bool err_leads = leads_somewhere(GetStdHandle(STD_ERROR_HANDLE));
        const message_place p = choose_message_place(
            leads_somewhere(GetStdHandle(STD_OUTPUT_HANDLE)), err_leads, attach_parent_console);
        if (p == message_place::console) {
            send_to_console(stdout, 1, STD_OUTPUT_HANDLE);
            if (!err_leads) send_to_console(stderr, 2, STD_ERROR_HANDLE);
        }
        if (p == message_place::box && !keep_messages()) return message_place::stream;
        return p;
    }();
    return chosen;
}

} // namespace

bool leads_somewhere(void* handle) {
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

message_place choose_message_place(bool out_leads, bool err_leads, bool (*attach_console)()) {
    if (out_leads) return message_place::stream;
    if (attach_console()) return message_place::console;
    return err_leads ? message_place::stream : message_place::box;
}

std::wstring box_text(std::string_view written) {
    std::string text;
    for (char c : written)
        if (c != '\r') text += c;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // The start of the last box_lines lines.
    std::size_t start = text.size();
    int lines = 0;
    while (start > 0 && lines < box_lines) {
        const std::size_t end = text.rfind('\n', start - 1);
        start = end == std::string::npos ? 0 : end;
        if (start > 0) ++lines;
    }
    if (start > 0) text.replace(0, start, "...");
    return utf16_of(text);
}

std::wstring program_title() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.erase(0, path.find_last_of(L"\\/") + 1);
    const std::size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) path.erase(dot);
    return path;
}

bool keep_messages() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || !GetTempFileNameW(folder, L"tem", 0, name))
        return false;
    // Deleted when its last handle closes, so that even a crash leaves nothing behind.
    HANDLE file = CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return false;
    }
    if (!send_into(stdout, 1, STD_OUTPUT_HANDLE, file)) {
        CloseHandle(file);
        return false;
    }
    send_into(stderr, 2, STD_ERROR_HANDLE, file); // standard output's text is kept all the same
    kept = file;
    return true;
}

void show_kept_messages(int status) {
    if (kept == INVALID_HANDLE_VALUE) return;
    std::fflush(stdout);
    std::fflush(stderr);
    const std::wstring text = box_text(kept_text());
    CloseHandle(kept);
    kept = INVALID_HANDLE_VALUE;
    // A run that ends well has said what it did on its own screen (a copied default is
    // named on the message row): only a failure's lines are worth a box after the window.
    if (text.empty() || status == 0) return;
    shown_by(text.c_str(), program_title().c_str(), MB_ICONERROR);
}

void use_message_box(message_box show) {
    shown_by = show ? show : show_with_windows;
}

const char* program_name() {
    static const std::string name = utf8_of(program_title());
    return name.c_str();
}

void open_console() {
    place();
}

void close_console(int status) {
    if (place() == message_place::box) show_kept_messages(status);
}

void console_write(const char* text, std::size_t length) {
    place();
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace sdl_os
