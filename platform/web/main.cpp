// The page's program: the editor's run in the folder kept in the browser's storage, and what
// the page reads of the editor: the message row's text for the status line under the
// screen, and the key and mouse rows for its help (web_host.js calls these once per
// present, and the help once; none of them sleeps), and whether it has unsaved changes,
// for the question before the page is left.
#include "editor/editor.h"
#include "editor/keys.h"
#include "editor/message_row.h"
#include "editor/session.h"
#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <string>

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
    web::tell_data_files();
    web::open_storage();
    int status = run_editor();
    web::run_ended(status);
    return status;
}
