/*******************************************************************************************
 *
 *   keys - key presses into the editor's getch codes, as the desktop makes them
 *
 ********************************************************************************************/
webPage.keys = (function () {
    'use strict';

    const page = webPage.page,
        state = webPage.state,
        input = webPage.input;
    const kindKey = input.kindKey,
        kindExtended = input.kindExtended;

    const scan = {
        ArrowUp: 0x48,
        ArrowDown: 0x50,
        ArrowLeft: 0x4b,
        ArrowRight: 0x4d,
        PageUp: 0x49,
        PageDown: 0x51,
        Home: 0x47,
        End: 0x4f,
        Insert: 0x52,
        Delete: 0x53,
        F1: 0x3b,
        F2: 0x3c,
        F3: 0x3d,
        F4: 0x3e,
        F5: 0x3f,
        F6: 0x40,
        F7: 0x41,
        F8: 0x42,
        F9: 0x43,
        F10: 0x44,
    };
    const control = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
    // Ctrl+Shift+Z has a code of its own (dos::ctrl_shift_z in platform/platform.h; the
    // page's test holds the two together).
    const ctrlShiftZ = 30;
    // Keys whose browser default (scrolling, going back, leaving the page) would fight the
    // editor; function keys keep theirs, the editor has no use for them (F1 is the page's
    // help, onKeyDown). Tab never reaches the editor on the page: it moves the focus.
    const ownKeys = new Set([
        'ArrowUp',
        'ArrowDown',
        'ArrowLeft',
        'ArrowRight',
        'PageUp',
        'PageDown',
        'Home',
        'End',
        'Backspace',
        'Escape',
        'Enter',
        ' ',
    ]);

    // The getch codes of a key press, as the desktop makes them.
    function translateKey(e) {
        const alt = e.altKey,
            ctrl = e.ctrlKey,
            shift = e.shiftKey;
        const altGr = (e.getModifierState && e.getModifierState('AltGraph')) || (alt && ctrl);
        const key = e.key;
        if (key === 'Enter' && alt && !ctrl) return []; // the page's own: full screen
        if (key === 'Tab') return shift ? [[kindExtended, 0x0f]] : [[kindKey, 9]];
        if (key in control) return [[kindKey, control[key]]];
        if (key in scan) return [[kindExtended, scan[key]]];
        if (key.length !== 1) return []; // modifiers, dead keys, IME and other named keys
        // Undo and redo as the system has them: Cmd+Z and Cmd+Shift+Z on a Mac, beside
        // Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z.
        if ((ctrl || e.metaKey) && shift && !alt && (key === 'z' || key === 'Z'))
            return [[kindKey, ctrlShiftZ]];
        if (e.metaKey && !ctrl && !alt && (key === 'z' || key === 'Z')) return [[kindKey, 26]];
        // Copy and paste of a tile: Cmd+C and Cmd+V on a Mac, beside Ctrl+C and Ctrl+V.
        if (e.metaKey && !ctrl && !alt && /^[cvCV]$/.test(key))
            return [[kindKey, key.toLowerCase().charCodeAt(0) - 96]];
        if (e.metaKey) return []; // the system's own shortcuts
        if (ctrl && !alt && /^[a-zA-Z]$/.test(key))
            return [[kindKey, key.toLowerCase().charCodeAt(0) - 96]];
        // Alt+letter and Ctrl+letter speak for the key above, not for the character.
        if (!altGr && (alt || ctrl)) return [];
        const code = key.charCodeAt(0);
        return code >= 0x20 && code < 0x7f ? [[kindKey, code]] : [];
    }

    // The keyboard BIOS's shift flags (platform/platform.h) of an event's modifier state: the
    // browser tells no left Shift from a right one, so Shift is the left Shift's bit.
    function biosFlags(e) {
        const locked = (name) => !!(e.getModifierState && e.getModifierState(name));
        return (
            (e.shiftKey ? 0x02 : 0) |
            (e.ctrlKey ? 0x04 : 0) |
            (e.altKey ? 0x08 : 0) |
            (locked('ScrollLock') ? 0x10 : 0) |
            (locked('NumLock') ? 0x20 : 0) |
            (locked('CapsLock') ? 0x40 : 0)
        );
    }

    function queueFlags(e) {
        const flags = biosFlags(e);
        if (flags === state.lastFlags) return;
        state.lastFlags = flags;
        input.queueEvent((input.kindFlags << 24) | flags);
    }

    // A key press for the editor: its getch codes queued, while this tab has the files and
    // the editor runs. The keyboard's path and the command buttons' (commands.js); returns
    // the codes it queued.
    function giveKey(e) {
        if (!state.storage.owner || !state.running) return [];
        const codes = translateKey(e);
        // (No destructuring here: the build's JavaScript minifier mangles it.)
        for (const c of codes) input.queueEvent((c[0] << 24) | c[1]);
        return codes;
    }

    function onKeyDown(e) {
        if (e.isComposing) return;
        // F1 is the page's help key wherever the focus is: never the editor's, and never the
        // browser's own help.
        if (e.key === 'F1') {
            e.preventDefault();
            if (!e.repeat) webPage.help.open();
            return;
        }
        if (e.metaKey && !/^[zZcCvV]$/.test(e.key)) return; // the system's own shortcuts
        // The editor takes keys only while its screen has the focus; elsewhere they are the
        // page's (Tab and Shift+Tab move between the controls, Enter presses a button).
        if (document.activeElement !== page.canvas) return;
        // Tab and Shift+Tab move the focus on to the page's controls: a key that leaves the
        // screen is the page's, and the editor must not take it as well.
        if (e.key === 'Tab') return;
        // Another tab has the files: this one's editor takes nothing until it takes over.
        if (!state.storage.owner) return;
        if (!state.running) {
            if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                webPage.run.restart();
            }
            return;
        }
        if (e.key === 'Enter' && e.altKey && !e.ctrlKey) {
            e.preventDefault();
            if (!e.repeat) toggleFullscreen();
            return;
        }
        queueFlags(e); // before the key: Caps Lock as it was when the key came
        const codes = giveKey(e);
        if (codes.length && !e.ctrlKey && !e.altKey && (ownKeys.has(e.key) || e.key.length === 1))
            e.preventDefault();
        // Undo, redo, copy, paste and recover are the editor's, not the page's (Ctrl+R no reload).
        else if (codes.length && /^[zZyYcCvVr]$/.test(e.key)) e.preventDefault();
    }

    // Alt+Enter, as on the desktop: the picture alone on the whole screen, and back.
    function toggleFullscreen() {
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        else if (page.screen.requestFullscreen) page.screen.requestFullscreen().catch(() => {});
    }

    function watch() {
        window.addEventListener('keydown', onKeyDown);
        window.addEventListener('keyup', (e) => {
            if (document.activeElement === page.canvas && state.running && state.storage.owner)
                queueFlags(e);
        });
    }

    return { translateKey, queueFlags, giveKey, watch };
})();
