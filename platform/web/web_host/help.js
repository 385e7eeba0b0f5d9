/*******************************************************************************************
 *
 *   help - the editor's keys and mouse actions, from its own tables, in a modal dialog
 *
 ********************************************************************************************/
webPage.help = (function () {
    'use strict';

    const page = webPage.page;
    let built = false;

    // A table text into cells: the parts between backticks are keys (or names the screen
    // shows) and are marked up as such.
    function putText(cell, text, tag) {
        text.split('`').forEach((part, i) => {
            if (i % 2 === 0) {
                if (part) cell.appendChild(document.createTextNode(part));
            } else {
                const mark = document.createElement(tag);
                mark.textContent = part;
                cell.appendChild(mark);
            }
        });
    }

    // Rows as the program gives them: a line each, fields separated by tabs.
    function fillTable(body, lines, tags) {
        body.textContent = '';
        for (const line of lines.split('\n')) {
            if (!line) continue;
            const row = body.insertRow();
            line.split('\t').forEach((field, i) => {
                const cell = i === 0 ? document.createElement('th') : row.insertCell();
                if (i === 0) {
                    cell.scope = 'row';
                    row.appendChild(cell);
                }
                if (field) putText(cell, field, tags[i]);
                else cell.textContent = '\u2014'; // this button does nothing there
            });
        }
    }

    // Once, from the program's rows (they never change while the page lives), as soon as the
    // program can be asked for them (`runtimeInitialized` is the generated script's, which
    // runs after this one).
    function build() {
        if (built || typeof runtimeInitialized === 'undefined' || !runtimeInitialized) return;
        fillTable(page.helpKeys, UTF8ToString(Module['_tile_editor_key_rows']()), ['kbd', 'code']);
        fillTable(page.helpMouse, UTF8ToString(Module['_tile_editor_mouse_rows']()), [
            'code',
            'code',
            'code',
        ]);
        built = true;
        page.helpWaiting.hidden = true;
    }

    function open() {
        if (page.help.open) return;
        // A button held on the screen is let go: the screen gets no pointer events meanwhile.
        webPage.pointer.queueButtons(0);
        // The dialog gives the focus back, as it closes, to what had it before: the editor's
        // screen then, not the Help button, which would hold it until the close event comes.
        webPage.focusEditor();
        page.help.showModal();
        build();
    }

    function watch() {
        page.helpButton.addEventListener('click', open);
        // Keys typed in the help are the help's (Esc closes it, Tab moves in it): none goes
        // on to the page's handler, which would hand it to the editor.
        page.help.addEventListener('keydown', (e) => {
            if (e.key === 'F1') e.preventDefault();
            e.stopPropagation();
        });
        page.help.addEventListener('close', webPage.focusEditor);
    }

    return { build, open, watch };
})();
