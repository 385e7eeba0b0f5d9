/*******************************************************************************************
 *
 *   host_files - the operating system's file and folder services, as the kit uses them
 *
 *   The safe write, the save set, the data files' readers, the editor's file commands and
 *   tilekit reach the file system only through these calls. host_files_posix.cpp and
 *   host_files_windows.cpp each supply all of them; CMake links the one that fits the
 *   host. Every name is UTF-8 text; every failure is told as an errno value, for strerror.
 *
 ********************************************************************************************/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// A file the host has open: a descriptor on POSIX, a handle on Windows.
using host_file = std::intptr_t;
inline constexpr host_file no_host_file = -1;

// The longest name one folder entry may have.
inline constexpr std::size_t host_name_max = 255;

// What a name in a folder stands for.
enum class file_kind {
    none,
    regular,
    folder,
    link,
    named_pipe,
    character_device,
    block_device,
    socket,
    other
};

// What the host tells of a file: its kind and size, which file it is (two names of one file
// have the same device and index), and what a replacement of it keeps.
struct file_facts {
    file_kind kind = file_kind::none;
    std::uint64_t size = 0;
    std::uint64_t device = 0, index = 0;
    unsigned mode = 0; // POSIX permission bits; 0 where the host has none
    unsigned owner = 0, group = 0;
};

// What `path` names, links followed or not (a link not followed is of kind link). false
// with the reason in `error` (ENOENT when nothing is there).
bool host_file_facts(const char* path, bool follow_links, file_facts& facts, int& error);

// Opens `path` for reading without ever waiting (a named pipe with no writer, a device),
// through a link only when `follow_links`; what it is goes into `facts` (a folder opens
// too, so that the caller can say what it found). A reader never keeps a save from
// replacing the file. no_host_file with the reason in `error` when it cannot be opened.
host_file host_open_reading(const char* path, bool follow_links, file_facts& facts, int& error);
// Up to `size` bytes into `data`: the count, 0 at the end, -1 with the reason in `error`.
long long host_read(host_file f, void* data, std::size_t size, int& error);
// A buffered stream over a file open for reading, in binary mode; it owns the file from
// then on. nullptr with the reason in `error` (the file is closed then).
std::FILE* host_reading_stream(host_file f, int& error);

// Creates `path` new, for writing: never over anything already there (EEXIST), never
// through a link. A new file gets the host's default permissions (0644 less the umask).
host_file host_create_new(const char* path, int& error);
// Gives the new file `f` what the file it replaces has: its owner (where the process may)
// and its permission bits.
bool host_keep_permissions(host_file f, const file_facts& old, int& error);
// Writes all `size` bytes. false with the reason (ENOSPC for a disk that takes no more).
bool host_write_all(host_file f, const void* data, std::size_t size, int& error);
// Makes what was written last through a crash or a power cut.
bool host_sync(host_file f, int& error);
// Closes the file; a failing close can be the first news of a failed write.
bool host_close(host_file f, int& error);
// Closes the file when nothing more is to be learned from it.
void host_drop(host_file f);

// Gives the file `from` the name `to`, in place of a file standing there, in one step; the
// new name lasts through a crash once the folder is synced.
bool host_rename(const char* from, const char* to, int& error);
// Removes the name `path` itself, following nothing (a link goes, not what it points to).
bool host_remove(const char* path, int& error);
// Syncs a folder, so that renames and removals in it last; file systems that cannot sync
// a folder count as synced.
bool host_sync_folder(const std::string& folder, int& error);
// The names `folder` holds (not "." and ".."). false when it cannot be read.
bool host_folder_names(const char* folder, std::vector<std::string>& names);
// Where the link `path` points to (as written in it: relative to the link's folder or
// whole). false with the reason in `error`.
bool host_read_link(const char* path, std::string& target, int& error);
// Makes `folder` the current folder.
bool host_change_folder(const char* folder, int& error);

// Whether the regular file `path` is kept from being written: its permission bits on POSIX
// (for root, which may write anything, a file with no write bit at all), its read-only
// attribute on Windows.
bool host_read_only(const char* path);

// How a folder can be held for one process alone.
enum class folder_hold { held, taken, unavailable };
// Holds `folder` for this process with a lock on the folder itself (no file is made for
// it): held, with `lock` to keep open for as long as the hold lasts; taken when another
// process holds it; unavailable when the host keeps no such locks there.
folder_hold host_hold_folder(const char* folder, host_file& lock);

// Differs from one call, process and moment to the next, for names nobody else picks.
std::uint64_t host_random_seed();

// Whether the reason `error` is that the disk, or the user's share of it, is full.
bool host_disk_full(int error);

// Whether `c` separates a folder from the name in it.
bool host_is_separator(char c);
// Whether `path` names a file on its own, not relative to the current folder.
bool host_is_whole_path(const std::string& path);

// A path as UTF-8 text, the form every call above takes.
std::string host_path_text(const std::filesystem::path& path);
// The path that the UTF-8 text `text` names: its inverse. A std::string made into a path
// any other way is read in the host's own code page, not as UTF-8.
std::filesystem::path host_path(const std::string& text);

// The program's command line as UTF-8 words, argv[0] first: argv as it is on POSIX, the
// UTF-16 command line on Windows (argv holds it in the legacy code page there). On Windows
// the console's output is set to UTF-8 too, so that names printed as UTF-8 read right.
std::vector<std::string> host_arguments(int argc, char** argv);

// The running program's own file as a whole UTF-8 path, whatever name it was started by, or
// "" where the host does not tell.
std::string host_program_file();
