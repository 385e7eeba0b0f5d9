/*******************************************************************************************
 *
 *   commands - the buttons for save, load, undo and redo, for a screen without keys
 *
 *   Each button is the key press its aria-keyshortcuts names ("S", "Control+Z"), given to
 *   the editor as the keyboard gives it (keys.js): the same codes, so the same command with
 *   the same guards, the editor's (s asks "s again: replace" before it replaces files it
 *   did not load, and says "read-only" of a file it may not write) and the page's (no key
 *   reaches an editor whose files another tab has, or whose run has ended).
 *
 ********************************************************************************************/
webPage.commands = (function () {
    'use strict';

    const modifiers = { Control: 'ctrlKey', Shift: 'shiftKey', Alt: 'altKey', Meta: 'metaKey' };

    // "Control+Z" as the keydown event the keyboard gives for it: { key: 'z', ctrlKey: true }
    // (a letter is typed in lower case unless Shift is named).
    function keyPress(shortcut) {
        const parts = shortcut.split('+');
        const init = {};
        for (const name of parts.slice(0, -1)) {
            if (!(name in modifiers)) throw new Error('no modifier ' + name + ' in ' + shortcut);
            init[modifiers[name]] = true;
        }
        const key = parts[parts.length - 1];
        init.key = init.shiftKey ? key.toUpperCase() : key.toLowerCase();
        return init;
    }

    function watch() {
        for (const button of document.querySelectorAll('#commands button')) {
            const press = keyPress(button.getAttribute('aria-keyshortcuts'));
            button.addEventListener('click', () => {
                webPage.keys.giveKey(new KeyboardEvent('keydown', press));
                webPage.focusEditor(); // keys go back to the editor, as after a download
            });
        }
    }

    return { keyPress, watch };
})();
