// The page's program: the editor's run in the folder kept in the browser's storage.
#include "editor/editor.h"
#include "platform/web/web_backend.h"

int main() {
    web::open_storage();
    int status = run_editor();
    web::run_ended(status);
    return status;
}
