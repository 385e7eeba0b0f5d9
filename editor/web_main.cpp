// The browser program: the editor's run in the folder kept in the browser's storage, with
// the default font and palette built in, and what the page reads of the editor: the message
// row's text for the status line under the screen, and the key and mouse rows for its help
// (the page's script calls these once per present, and the help once; none of them sleeps),
// and whether it has unsaved changes, for the question before the page is left.
#include "editor/editor.h"
#include "editor/keys.h"
#include "editor/message_row.h"
#include "editor/session.h"
#include "editor/web_defaults.h"
#include "kit/datafile.h"
#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Puts a default file in place unless the folder has one: the user's own font or palette
// (saved or uploaded) stays. The folder is in the page's memory, where a write is whole
// once it returns and nothing outlives the page but what the browser's storage keeps (a
// saved set, dos::keep_files): a plain write of a new file does here what the safe write
// does on a disk, with a few calls instead of a dozen.
bool provide_default(const datafile::format& format, const unsigned char* data, std::size_t size) {
    const std::string name = datafile::file_name(format);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) return true;
    int error = fd < 0 ? errno : 0;
    for (std::size_t done = 0; fd >= 0 && error == 0 && done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            error = n < 0 ? errno : EIO;
    }
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return true;
    if (fd >= 0) ::unlink(name.c_str()); // no part of a default in its place
    std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(error));
    return false;
}

} // namespace

extern "C" {

// The message on the row now, "" when there is none.
EMSCRIPTEN_KEEPALIVE const char* tile_editor_message() {
    return message_text().c_str();
}

// How many messages the row has shown: a new one, even with the same text, counts.
EMSCRIPTEN_KEEPALIVE unsigned tile_editor_messages_shown() {
    return messages_shown();
}

// The key rows and the mouse rows, a line each, fields separated by tabs (editor/keys.h).
EMSCRIPTEN_KEEPALIVE const char* tile_editor_key_rows() {
    static const std::string lines = key_rows_lines();
    return lines.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* tile_editor_mouse_rows() {
    static const std::string lines = mouse_rows_lines();
    return lines.c_str();
}

// Whether the editor has unsaved changes (a plain call, made by the page also while the
// program is suspended in a sleep).
EMSCRIPTEN_KEEPALIVE int tile_editor_unsaved() {
    return unsaved() ? 1 : 0;
}

} // extern "C"

int main() {
    for (const datafile::format& f : datafile::formats)
        web::tell_data_file(datafile::file_name(f).c_str(), f.bytes);
    // Without the storage the run goes on in the page's memory, with the defaults there.
    web::open_storage();
    provide_default(datafile::font_format, web_defaults::font, web_defaults::font_size);
    provide_default(datafile::palette_format, web_defaults::palette, web_defaults::palette_size);
    int status = run_editor();
    web::run_ended(status);
    return status;
}
