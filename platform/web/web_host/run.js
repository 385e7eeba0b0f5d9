/*******************************************************************************************
 *
 *   run - the end of the program's run, and the start of the next
 *
 ********************************************************************************************/
webPage.run = (function () {
    'use strict';

    const page = webPage.page,
        state = webPage.state;

    function ended(status) {
        state.running = false;
        webPage.input.clear();
        webPage.afterFirstFrame(); // a run that ended before its first frame has keys too
        webPage.status.clearRow();
        page.overlay.textContent =
            status === 0
                ? 'The editor has ended. Press Enter or click to start it again.'
                : 'The editor could not start (see the message below). Press Enter or click to try again.';
        page.overlay.hidden = false;
    }

    // A new run is a new program: the page loads again. Nothing waits to be stored: every
    // save was in the storage before the editor said "saved".
    function restart() {
        if (state.restarting) return;
        state.restarting = true;
        page.overlay.textContent = 'Starting again\u2026';
        location.reload();
    }

    // The editor's own unsaved state, while it runs; a run that has ended has nothing left
    // to lose (its Esc was the answer).
    function unsaved() {
        return (
            state.running &&
            !state.restarting &&
            state.passes > 0 &&
            typeof Module['_tile_editor_unsaved'] === 'function' &&
            Module['_tile_editor_unsaved']() !== 0
        );
    }

    function watch() {
        page.overlay.addEventListener('pointerdown', () => restart());
        // Leaving with unsaved changes asks first, as Esc does in the editor.
        window.addEventListener('beforeunload', (e) => {
            if (!unsaved()) return;
            e.preventDefault();
            e.returnValue = '';
        });
    }

    return { ended, restart, unsaved, watch };
})();
