/*******************************************************************************************
 *
 *   installed_defaults - the default font and palette an installed editor brings along
 *
 ********************************************************************************************/
#include "editor/installed_defaults.h"

#include "editor/message_row.h"
#include "kit/datafile.h"
#include "kit/host_files.h"
#include "kit/safe_write.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef TILE_EDITOR_DATA_FROM_BIN
#error "the build names the way from the bin folder to the data folder (TILE_EDITOR_DATA_FROM_BIN)"
#endif

namespace {

namespace fs = std::filesystem;

// What start-up did with one default file.
enum class outcome {
    not_tried, // no data folder, or the current folder has a file of that name
    copied,
    no_default, // the data folder holds no whole file of that name
    not_copied, // it does, and writing the copy failed (`error` tells why)
};

struct provided {
    const datafile::format* format;
    outcome what = outcome::not_tried;
    int error = 0;
};

provided font{&datafile::font_format};
provided palette_default{&datafile::palette_format};

std::string folder; // where the defaults are; "" for none

std::string default_path(const datafile::format& f) {
    return host_path_text(host_path(folder) / datafile::file_name(f));
}

// Whether the current folder has anything at all under the name: a file, a folder, a
// link (also one that leads nowhere) is never replaced.
bool name_taken(const std::string& name) {
    std::error_code e;
    const fs::file_status st = fs::symlink_status(name, e);
    return e ? e != std::errc::no_such_file_or_directory : fs::exists(st);
}

void provide(provided& p) {
    p.what = outcome::not_tried;
    p.error = 0;
    const std::string name = datafile::file_name(*p.format);
    if (folder.empty() || name_taken(name)) return;
    std::string bytes;
    if (!read_data_bytes(default_path(*p.format).c_str(), p.format->bytes, true, bytes) ||
        bytes.size() != p.format->bytes) {
        p.what = outcome::no_default;
        return;
    }
    if (!write_file_safely(name.c_str(), bytes.data(), bytes.size(), &p.error)) {
        p.what = outcome::not_copied;
        return;
    }
    p.what = outcome::copied;
    dos::printf("%s: copied the default from %s\n", name.c_str(), folder.c_str());
}

} // namespace

std::string data_folder_of_program(const std::string& program) {
    if (program.empty()) return "";
    fs::path data =
        (host_path(program).parent_path() / TILE_EDITOR_DATA_FROM_BIN).lexically_normal();
    // "folder/." comes out as "folder/": the folder is named without the separator.
    if (!data.has_filename() && data.has_relative_path()) data = data.parent_path();
    return host_path_text(data);
}

std::string running_program(const char* argv0) {
    // The host tells where the running program is, whatever name it was started by.
    std::string self = host_program_file();
    if (!self.empty()) return self;
    // Elsewhere the name it was started by, when that names its folder (not a search of
    // PATH).
    std::error_code e;
    if (argv0 && std::strchr(argv0, '/')) {
        const fs::path started = fs::absolute(host_path(argv0), e);
        if (!e) return host_path_text(started);
    }
    return "";
}

std::string installed_data_folder(const char* argv0) {
    const std::string data = data_folder_of_program(running_program(argv0));
    std::error_code e;
    return !data.empty() && fs::is_directory(host_path(data), e) ? data : "";
}

void use_installed_defaults(const std::string& data_folder) {
    folder = data_folder;
    font.what = palette_default.what = outcome::not_tried;
}

const std::string& installed_defaults_folder() {
    return folder;
}

void provide_installed_defaults() {
    provide(font);
    provide(palette_default);
}

void explain_missing_default_font() {
    if (folder.empty()) return;
    const std::string where = default_path(*font.format);
    switch (font.what) {
    case outcome::no_default:
        dos::printf("The default font would be %s, which is missing or not a whole font.\n",
                    where.c_str());
        break;
    case outcome::not_copied:
        dos::printf("The default font is %s; it could not be copied here: %s.\n", where.c_str(),
                    std::strerror(font.error));
        break;
    default: dos::printf("The default font is %s.\n", where.c_str()); break;
    }
}

void tell_provided_defaults() {
    const bool f = font.what == outcome::copied, p = palette_default.what == outcome::copied;
    if (f && p)
        show_message("defaults copied");
    else if (f)
        show_message("font copied");
    else if (p)
        show_message("palette copied");
    font.what = palette_default.what = outcome::not_tried;
}
