/*******************************************************************************************
 *
 *   host_files - the file and folder services on Windows (see host_files.h)
 *
 *   Names arrive as UTF-8 and reach the system as UTF-16. Every file is opened in binary,
 *   through the system's own handles; readers share reading, writing and deleting, so that
 *   a save can replace a file that someone is reading. A rename replaces its target and is
 *   written through, which is what syncing the folder does on POSIX. Reparse points
 *   (symbolic links, junctions) are not followed where a link must not be, and count as
 *   links there.
 *
 ********************************************************************************************/
#include "kit/host_files.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, whose types it uses

namespace {

// The errno value that tells the same as a Windows error.
int errno_of(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA: return ENOSPC;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
    }
}

int last_errno() {
    return errno_of(::GetLastError());
}

// `text` (UTF-8) as UTF-16; false (EILSEQ) when it is not UTF-8.
bool wide(const char* text, std::wstring& out, int& error) {
    out.clear();
    if (!text || !*text) return true;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0) {
        error = EILSEQ;
        return false;
    }
    out.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1)); // the terminating NUL
    return true;
}

std::string narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                              nullptr);
    return out;
}

HANDLE handle_of(host_file f) {
    return reinterpret_cast<HANDLE>(f);
}

host_file file_of(HANDLE h) {
    return h == INVALID_HANDLE_VALUE ? no_host_file : reinterpret_cast<host_file>(h);
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` with `access`, folders too, the reparse point itself unless `follow_links`.
HANDLE open_existing(const char* path, DWORD access, bool follow_links, int& error) {
    std::wstring name;
    if (!wide(path, name, error)) return INVALID_HANDLE_VALUE;
    if (name.empty()) {
        error = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE h =
        ::CreateFileW(name.c_str(), access, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) error = last_errno();
    return h;
}

file_kind kind_of(DWORD attributes, bool follow_links, DWORD type) {
    if (!follow_links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return file_kind::link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return file_kind::folder;
    switch (type) {
    case FILE_TYPE_DISK: return file_kind::regular;
    case FILE_TYPE_CHAR: return file_kind::character_device;
    case FILE_TYPE_PIPE: return file_kind::named_pipe;
    default: return file_kind::other;
    }
}

// What the open file `h` is.
bool facts_of(HANDLE h, bool follow_links, file_facts& facts, int& error) {
    facts = file_facts{};
    const DWORD type = ::GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (type != FILE_TYPE_DISK) {
        facts.kind = kind_of(0, follow_links, type);
        return true;
    }
    if (!::GetFileInformationByHandle(h, &info)) {
        error = last_errno();
        return false;
    }
    facts.kind = kind_of(info.dwFileAttributes, follow_links, type);
    facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    facts.device = info.dwVolumeSerialNumber;
    facts.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    facts.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

// The largest count one ReadFile or WriteFile is given.
constexpr std::size_t most_at_once = std::size_t{1} << 30;

} // namespace

bool host_file_facts(const char* path, bool follow_links, file_facts& facts, int& error) {
    facts = file_facts{};
    const HANDLE h = open_existing(path, FILE_READ_ATTRIBUTES, follow_links, error);
    if (h == INVALID_HANDLE_VALUE) {
        // A file that someone holds without sharing still has attributes to tell.
        WIN32_FILE_ATTRIBUTE_DATA data;
        std::wstring name;
        int ignored = 0;
        if (error == ENOENT || !wide(path, name, ignored) ||
            !::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
            return false;
        facts.kind = kind_of(data.dwFileAttributes, follow_links, FILE_TYPE_DISK);
        facts.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        facts.mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
        return true;
    }
    const bool ok = facts_of(h, follow_links, facts, error);
    ::CloseHandle(h);
    return ok;
}

host_file host_open_reading(const char* path, bool follow_links, file_facts& facts, int& error) {
    facts = file_facts{};
    const HANDLE h = open_existing(path, GENERIC_READ, follow_links, error);
    if (h == INVALID_HANDLE_VALUE) return no_host_file;
    if (!facts_of(h, follow_links, facts, error)) {
        ::CloseHandle(h);
        return no_host_file;
    }
    error = 0;
    return file_of(h);
}

long long host_read(host_file f, void* data, std::size_t size, int& error) {
    DWORD n = 0;
    if (::ReadFile(handle_of(f), data, static_cast<DWORD>(std::min(size, most_at_once)), &n,
                   nullptr))
        return n;
    const DWORD code = ::GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    error = errno_of(code);
    return -1;
}

std::FILE* host_reading_stream(host_file f, int& error) {
    const int fd = ::_open_osfhandle(f, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        error = EMFILE;
        ::CloseHandle(handle_of(f));
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, "rb");
    if (!stream) {
        error = errno;
        ::_close(fd); // and with it the handle
    }
    return stream;
}

host_file host_create_new(const char* path, int& error) {
    std::wstring name;
    if (!wide(path, name, error)) return no_host_file;
    // CREATE_NEW never opens what is there, a link included; a reader may look at the new
    // file while it is written.
    const HANDLE h =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) error = last_errno();
    return file_of(h);
}

bool host_keep_permissions(host_file, const file_facts& old, int& error) {
    // A new file takes the permissions its folder gives, as the old one did. A read-only
    // file cannot be renamed over; saying so now, before anything is put in place, keeps a
    // set of files from being half replaced.
    if (old.mode & 0222) return true;
    error = EACCES;
    return false;
}

bool host_write_all(host_file f, const void* data, std::size_t size, int& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        DWORD n = 0;
        if (!::WriteFile(handle_of(f), bytes, static_cast<DWORD>(std::min(size, most_at_once)), &n,
                         nullptr)) {
            error = last_errno();
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        bytes += n;
        size -= n;
    }
    return true;
}

bool host_sync(host_file f, int& error) {
    if (::FlushFileBuffers(handle_of(f))) return true;
    error = last_errno();
    return false;
}

bool host_close(host_file f, int& error) {
    if (::CloseHandle(handle_of(f))) return true;
    error = last_errno();
    return false;
}

void host_drop(host_file f) {
    ::CloseHandle(handle_of(f));
}

namespace {

// What SetFileInformationByHandle takes for a rename (FILE_RENAME_INFO with its flags), laid
// out here so that it does not hang on the Windows version the headers are set to.
struct rename_request {
    DWORD flags;
    HANDLE root;
    DWORD name_bytes;
    WCHAR name[1];
};
constexpr DWORD replace_if_exists = 0x1; // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD posix_semantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
// FileRenameInfoEx, which the headers name only for Windows 10 1607 and later.
constexpr auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// `name` as a whole path of the form the system's own rename takes ("\\?\C:\...").
bool whole_path(const std::wstring& name, std::wstring& out) {
    const DWORD n = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return false;
    full.resize(got);
    if (full.rfind(L"\\\\?\\", 0) == 0)
        out = full;
    else if (full.rfind(L"\\\\", 0) == 0)
        out = L"\\\\?\\UNC\\" + full.substr(2);
    else
        out = L"\\\\?\\" + full;
    return true;
}

// The rename that replaces a file even while someone reads it (the reader keeps the old
// file, as on POSIX): Windows 10 and later on NTFS. false with the system's error when the
// host or the file system cannot; `unsupported` then says that the older rename may try.
bool rename_over_readers(const std::wstring& from, const std::wstring& to, bool& unsupported) {
    unsupported = false;
    std::wstring target;
    if (!whole_path(to, target)) return false;
    const HANDLE h = ::CreateFileW(from.c_str(), DELETE | GENERIC_WRITE, share_all, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::size_t name_bytes = target.size() * sizeof(WCHAR);
    std::vector<std::uint8_t> buffer(sizeof(rename_request) + name_bytes);
    auto* request = reinterpret_cast<rename_request*>(buffer.data());
    request->flags = replace_if_exists | posix_semantics;
    request->root = nullptr;
    request->name_bytes = static_cast<DWORD>(name_bytes);
    std::copy(target.begin(), target.end(), request->name);
    bool ok =
        ::SetFileInformationByHandle(h, rename_info_ex, request, static_cast<DWORD>(buffer.size()));
    DWORD code = ok ? 0 : ::GetLastError();
    // Written through, as MOVEFILE_WRITE_THROUGH writes a rename through.
    if (ok && !::FlushFileBuffers(h)) {
        code = ::GetLastError();
        ok = false;
    }
    ::CloseHandle(h);
    if (!ok) {
        unsupported = code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
                      code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED;
        ::SetLastError(code);
    }
    return ok;
}

} // namespace

// Where a file being read goes while another takes its name: ".<name>.old-<6 letters>"
// beside it.
std::wstring aside_name(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"/\\");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
    std::uint64_t bits = host_random_seed() * 0x9E3779B97F4A7C15ull;
    std::wstring letters;
    for (int i = 0; i < 6; ++i, bits /= 26) letters += static_cast<wchar_t>(L'a' + bits % 26);
    return folder + L"." + name + L".old-" + letters;
}

bool host_rename(const char* from, const char* to, int& error) {
    std::wstring a, b;
    if (!wide(from, a, error) || !wide(to, b, error)) return false;
    bool unsupported = false;
    if (rename_over_readers(a, b, unsupported)) return true;
    if (!unsupported) {
        error = last_errno();
        return false;
    }
    constexpr DWORD replace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(a.c_str(), b.c_str(), replace)) return true;
    const DWORD code = ::GetLastError();
    error = errno_of(code);
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return false;
    // Where the system cannot rename over a file that is open (before Windows 10, other
    // file systems than NTFS), a file whose readers let it be moved is moved aside first and
    // removed once its last reader lets go. For that moment the name stands empty; a save
    // set's record covers it (recovery puts the staged file in place), and the old file
    // stays under the other name, which no sweep removes.
    const std::wstring aside = aside_name(b);
    if (!::MoveFileExW(b.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
    if (!::MoveFileExW(a.c_str(), b.c_str(), replace)) {
        error = last_errno();
        ::MoveFileExW(aside.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH);
        return false;
    }
    ::DeleteFileW(aside.c_str());
    return true;
}

bool host_remove(const char* path, int& error) {
    std::wstring name;
    if (!wide(path, name, error)) return false;
    if (::DeleteFileW(name.c_str())) return true;
    const DWORD code = ::GetLastError();
    // A link to a folder (or a junction) is removed as a folder, which leaves what it
    // points to alone.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    const DWORD folder_link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & folder_link) == folder_link &&
        ::RemoveDirectoryW(name.c_str()))
        return true;
    error = errno_of(code);
    return false;
}

bool host_sync_folder(const std::string& folder, int& error) {
    // Renames are written through (MOVEFILE_WRITE_THROUGH), and Windows syncs no folder on
    // its own: there is nothing more to do than to find the folder there.
    std::wstring name;
    if (!wide(folder.c_str(), name, error)) return false;
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = last_errno();
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

bool host_folder_names(const char* folder, std::vector<std::string>& names) {
    names.clear();
    std::wstring pattern;
    int error = 0;
    if (!wide(folder, pattern, error) || pattern.empty()) return false;
    if (pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(narrow(name.data(), name.size()));
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return true;
}

bool host_read_link(const char* path, std::string& target, int& error) {
    // The file the link finally leads to, as a whole path: Windows tells no more of a link
    // than that without reading its reparse data.
    const HANDLE h = open_existing(path, FILE_READ_ATTRIBUTES, true, error);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= name.size()) {
        name.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= name.size()) {
        error = n == 0 ? last_errno() : ENAMETOOLONG;
        ::CloseHandle(h);
        return false;
    }
    ::CloseHandle(h);
    name.resize(n);
    // "\\?\C:\..." is "C:\...", and "\\?\UNC\server\..." is "\\server\...".
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    target = narrow(name.data(), name.size());
    return true;
}

bool host_change_folder(const char* folder, int& error) {
    std::wstring name;
    if (!wide(folder, name, error)) return false;
    if (::SetCurrentDirectoryW(name.c_str())) return true;
    error = last_errno();
    return false;
}

bool host_read_only(const char* path) {
    std::wstring name;
    int error = 0;
    if (!wide(path, name, error)) return false;
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

folder_hold host_hold_folder(const char* folder, host_file& lock) {
    // The hold is a handle on the folder itself that asks to add files to it and shares
    // that with nobody: a second editor asking the same is refused. Creating, reading and
    // writing the files in the folder, listing it or making it current open no handle of
    // the folder with that right, so they all go on. No lock file is made.
    std::wstring name;
    int error = 0;
    if (!wide(folder, name, error) || name.empty()) return folder_hold::unavailable;
    const HANDLE h = ::CreateFileW(name.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION ? folder_hold::taken
                                                           : folder_hold::unavailable;
    lock = file_of(h);
    return folder_hold::held;
}

std::uint64_t host_random_seed() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return static_cast<std::uint64_t>(counter.QuadPart) +
           ((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) +
           (std::uint64_t{::GetCurrentProcessId()} << 32);
}

bool host_disk_full(int error) {
    return error == ENOSPC; // a quota that is used up comes as ENOSPC too (errno_of)
}

bool host_is_separator(char c) {
    return c == '/' || c == '\\';
}

bool host_is_whole_path(const std::string& path) {
    if (!path.empty() && host_is_separator(path[0])) return true; // "\\server\..." or "\..."
    return path.size() >= 2 && path[1] == ':';                    // "C:\..." or "C:..."
}

std::string host_path_text(const std::filesystem::path& path) {
    const std::wstring& name = path.native();
    return narrow(name.data(), name.size());
}

std::filesystem::path host_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::vector<std::string> host_arguments(int argc, char** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(words[i], std::wcslen(words[i])));
    ::LocalFree(words);
    return out;
}

std::string host_program_file() {
    // Long enough for any path the system gives (32767 wide characters and the end).
    std::wstring name(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) return "";
    return narrow(name.data(), length);
}
