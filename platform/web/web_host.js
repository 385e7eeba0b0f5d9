/*******************************************************************************************
 *
 *   web_host - the page's side of the browser backend
 *
 *   Included ahead of the generated program (--pre-js), so it shares its scope: FS, HEAPU8
 *   and the run dependencies are at hand. It owns
 *     - the canvas: 320 x 200, shown at the largest whole scale that fits, letterboxed;
 *     - the input queue: keys become DOS getch codes (the desktop's rules: the character as
 *       typed, Ctrl+letter 1-26, 0 + scan code for keys without one), pointer events become
 *       mouse driver positions (x in half pixels 0-639) and button bits; Alt+Enter is
 *       the page's own, as the desktop's: full screen and back;
 *     - the storage folder: the data files in the page's memory for the program, and in
 *       the browser's storage (IndexedDB) between visits: loaded before main, written back
 *       as one set when the program asks after a save and for an upload, and only by the
 *       tab that owns the storage (the one opened last; the others say so and wait);
 *     - the buttons that download the four data files and upload replacements;
 *     - the status line under the screen: the message row's message as the row shows it
 *       (read from the program at every present), the page's own messages and the storage;
 *     - the help (F1 or its button): the editor's key and mouse rows, taken from the
 *       program's own tables once it runs, in a modal dialog that keeps every key from
 *       the editor while it is open.
 *
 *   The program takes the queue at every poll of the keyboard or the mouse. Events are
 *   packed in one integer: kind << 24 | payload, kinds 1 key (code), 2 extended key (scan
 *   code), 3 pointer motion (hx << 8 | y), 4 buttons (bits 0-2), 5 the keyboard BIOS's shift
 *   flags (Shift, Ctrl, Alt, Caps Lock, Num Lock, Scroll Lock as dos::bios_keyboard_flags has
 *   them), queued before the key or the button that comes with them. 0 means the queue is
 *   empty.
 *
 ********************************************************************************************/
var webHost = (function () {
    'use strict';

    const folder = '/tile-editor';
    // The names come from kit/datafile.h, through the script generated ahead of this one.
    const dataFiles = Object.values(dataFileNames);
    const fontFile = dataFileNames.font;
    function extensionOf(name) {
        const dot = name.lastIndexOf('.');
        return dot < 0 ? null : name.slice(dot + 1).toLowerCase();
    }
    // An uploaded file takes the place of the data file with its extension.
    const byExtension = {};
    for (const name of dataFiles) byExtension[extensionOf(name)] = name;
    const width = 320, height = 200;

    const kindKey = 1, kindExtended = 2, kindMotion = 3, kindButtons = 4, kindFlags = 5;
    const queue = [];
    let wakeProgram = null; // ends the program's wait for input, while it waits

    function queueEvent(packed) {
        queue.push(packed);
        if (wakeProgram) wakeProgram(true);
    }

    // The program's sleep: `ms` milliseconds, or until input is queued (a negative `ms`:
    // only then). Resolves to 1 when input ended it. Nothing runs for the program meanwhile,
    // no timer when there is no time limit: a page left alone costs nothing.
    function waitForInput(ms) {
        return new Promise((resolve) => {
            let timer = null;
            const done = (byInput) => {
                if (timer !== null) clearTimeout(timer);
                wakeProgram = null;
                state.asleep = false;
                resolve(byInput ? 1 : 0);
            };
            if (queue.length) {
                setTimeout(() => done(true), 0); // still the browser's turn first
                return;
            }
            wakeProgram = done;
            state.asleep = true;
            if (ms >= 0) timer = setTimeout(() => done(false), ms);
        });
    }

    const page = {
        canvas: document.getElementById('screen-canvas'),
        screen: document.getElementById('screen'),
        screenBox: document.getElementById('screen-box'),
        overlay: document.getElementById('overlay'),
        status: document.getElementById('status'),
        messages: document.getElementById('messages'),
        upload: document.getElementById('upload'),
        storage: document.getElementById('storage'),
        uploadButton: document.getElementById('upload-button'),
        message: document.getElementById('message'),
        help: document.getElementById('help'),
        helpButton: document.getElementById('help-button'),
        helpKeys: document.querySelector('#help-keys tbody'),
        helpMouse: document.querySelector('#help-mouse tbody'),
        helpWaiting: document.getElementById('help-waiting'),
        dropHint: document.getElementById('drop-hint'),
        elsewhere: document.getElementById('elsewhere'),
        takeOver: document.getElementById('take-over'),
    };
    const context = page.canvas.getContext('2d', { alpha: false });
    const picture = context.createImageData(width, height);

    const state = {
        passes: 0,          // presents so far, over every run
        framesShown: 0,     // frames drawn on the canvas
        firstFrameMs: null, // performance.now() when the program's first frame was drawn
        firstFrameColors: 0, // the colors that frame showed
        keysWaiting: 0,     // keyboard buffer at the last present
        asleep: false,      // the program waits for input or a time (between passes)
        mode: 3,
        running: true,      // false once the run has ended
        restarting: false,
        scale: 1,
        lastMotion: -1,
        lastButtons: 0,
        lastFlags: 0,
        fileSizes: {},      // the size of each data file, as the program tells it at start
        dragDepth: 0,       // drag enters less leaves: files are being dragged over the page
        storage: {
            ready: false,       // the folder is loaded (or there is no storage)
            available: true,    // the browser's storage can be used
            owner: true,        // this tab may write to it (no other tab took over since)
            keeping: 0,         // sets on their way to the storage
            keeps: 0,           // sets the storage took
            failures: 0,        // sets it did not take
            lastKeepAsked: null, // performance.now() when the last set was handed over
            lastKeepDone: null,  // and when the storage held it
            persistent: null,   // whether the browser promised to keep the storage
        },
    };

    //--------------------------------------------------------------------------------
    // Keyboard
    //--------------------------------------------------------------------------------
    const scan = {
        ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d,
        PageUp: 0x49, PageDown: 0x51, Home: 0x47, End: 0x4f, Insert: 0x52, Delete: 0x53,
        F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42,
        F9: 0x43, F10: 0x44,
    };
    const control = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
    // Ctrl+Shift+Z has a code of its own (dos::ctrl_shift_z in platform/platform.h; the
    // page's test holds the two together).
    const ctrlShiftZ = 30;
    // Keys whose browser default (scrolling, going back, leaving the page) would fight the
    // editor; function keys keep theirs, the editor has no use for them (F1 is the page's
    // help, onKeyDown). Tab never reaches the editor on the page: it moves the focus.
    const ownKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp',
        'PageDown', 'Home', 'End', 'Backspace', 'Escape', 'Enter', ' ']);

    // The getch codes of a key press, as the desktop makes them.
    function translateKey(e) {
        const alt = e.altKey, ctrl = e.ctrlKey, shift = e.shiftKey;
        const altGr = e.getModifierState && e.getModifierState('AltGraph') || (alt && ctrl);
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
        return (e.shiftKey ? 0x02 : 0) | (e.ctrlKey ? 0x04 : 0) | (e.altKey ? 0x08 : 0) |
            (locked('ScrollLock') ? 0x10 : 0) | (locked('NumLock') ? 0x20 : 0) |
            (locked('CapsLock') ? 0x40 : 0);
    }

    function queueFlags(e) {
        const flags = biosFlags(e);
        if (flags === state.lastFlags) return;
        state.lastFlags = flags;
        queueEvent(kindFlags << 24 | flags);
    }

    function onKeyDown(e) {
        if (e.isComposing) return;
        // F1 is the page's help key wherever the focus is: never the editor's, and never the
        // browser's own help.
        if (e.key === 'F1') {
            e.preventDefault();
            if (!e.repeat) openHelp();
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
                requestRestart();
            }
            return;
        }
        if (e.key === 'Enter' && e.altKey && !e.ctrlKey) {
            e.preventDefault();
            if (!e.repeat) toggleFullscreen();
            return;
        }
        queueFlags(e); // before the key: Caps Lock as it was when the key came
        const codes = translateKey(e);
        // (No destructuring here: the build's JavaScript minifier mangles it.)
        for (const c of codes) queueEvent(c[0] << 24 | c[1]);
        if (codes.length && !e.ctrlKey && !e.altKey && (ownKeys.has(e.key) || e.key.length === 1))
            e.preventDefault();
        else if (codes.length && /^[zZyYcCvV]$/.test(e.key))
            e.preventDefault(); // undo, redo, copy and paste are the editor's, not the page's
    }

    // Alt+Enter, as on the desktop: the picture alone on the whole screen, and back.
    function toggleFullscreen() {
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        else if (page.screen.requestFullscreen) page.screen.requestFullscreen().catch(() => {});
    }

    //--------------------------------------------------------------------------------
    // Pointer
    //--------------------------------------------------------------------------------
    function clamp(v, lo, hi) {
        return v < lo ? lo : v > hi ? hi : v;
    }

    function queueMotion(e) {
        const r = page.canvas.getBoundingClientRect();
        if (r.width <= 0 || r.height <= 0) return;
        // The driver counts columns in half pixels.
        const hx = clamp(Math.floor((e.clientX - r.left) * 2 * width / r.width), 0, 2 * width - 1);
        const y = clamp(Math.floor((e.clientY - r.top) * height / r.height), 0, height - 1);
        const packed = hx << 8 | y;
        if (packed === state.lastMotion) return;
        state.lastMotion = packed;
        queueEvent(kindMotion << 24 | packed);
    }

    // Pointer events number the buttons as the driver does: 1 left, 2 right, 4 middle.
    function queueButtons(buttons) {
        buttons &= 7;
        if (buttons === state.lastButtons) return;
        state.lastButtons = buttons;
        queueEvent(kindButtons << 24 | buttons);
    }

    // A finger is the left button, or the right one when it rests 600 ms or more without
    // moving off its spot. Until either is known the touch presses nothing; a tap let go
    // sooner is a left click (the driver keeps it down as long as the editor needs).
    const longPressMs = 600;
    const touchSlopPx = 8; // a finger moved this far paints: the left button, at once
    const touch = { id: null, timer: null, x: 0, y: 0, button: 0 };

    function touchButton(button) {
        if (touch.timer !== null) clearTimeout(touch.timer);
        touch.timer = null;
        touch.button = button;
        queueButtons(button);
    }

    function onTouch(e) {
        if (e.type === 'pointerdown') {
            if (touch.id !== null) return; // one finger is the pointer; others are ignored
            touch.id = e.pointerId;
            touch.x = e.clientX;
            touch.y = e.clientY;
            touch.button = 0;
            queueMotion(e);
            touch.timer = setTimeout(() => touchButton(2), longPressMs);
            return;
        }
        if (e.pointerId !== touch.id) return;
        queueMotion(e);
        if (e.type === 'pointermove') {
            if (touch.button === 0 && Math.hypot(e.clientX - touch.x, e.clientY - touch.y) >= touchSlopPx)
                touchButton(1);
            return;
        }
        // Up or cancelled: a touch that pressed nothing yet was a tap.
        if (touch.button === 0 && e.type === 'pointerup') touchButton(1);
        touchButton(0);
        touch.id = null;
    }

    function onPointer(e) {
        if (!state.storage.owner) return;
        if (!state.running) {
            if (e.type === 'pointerdown') requestRestart();
            return;
        }
        if (e.type === 'pointerdown') {
            page.canvas.setPointerCapture(e.pointerId);
            e.preventDefault(); // no text selection, no middle-button scrolling
            page.canvas.focus({ preventScroll: true }); // (the default that focuses is prevented)
        }
        if (e.pointerType === 'touch') {
            onTouch(e);
            return;
        }
        queueMotion(e);
        queueFlags(e); // Shift held at a click
        queueButtons(e.buttons);
    }

    //--------------------------------------------------------------------------------
    // The canvas
    //--------------------------------------------------------------------------------
    // The largest whole number of device pixels per picture pixel that fits, at a whole
    // device pixel: every picture pixel is then a square of device pixels of one color, at
    // every zoom. The browser lays out in fractions of a CSS pixel (1/64), and a device pixel
    // is 0.8 CSS pixels at 125 %, 0.666... at 150 %: a box given in CSS pixels lands between
    // device pixels and its edges blend. So the canvas sits in a box scaled by 1 / ratio, in
    // which a pixel is a device pixel, and is placed there in whole ones.
    function fitCanvas() {
        const ratio = window.devicePixelRatio || 1;
        const box = page.screen.getBoundingClientRect();
        // The whole device pixels inside the screen's area (a hair of rounding is allowed).
        const left = Math.ceil(box.left * ratio - 1e-3), top = Math.ceil(box.top * ratio - 1e-3);
        const right = Math.floor(box.right * ratio + 1e-3);
        const bottom = Math.floor(box.bottom * ratio + 1e-3);
        const w = right - left, h = bottom - top;
        const scale = Math.max(1, Math.floor(Math.min(w / width, h / height)));
        const x = left + Math.max(0, Math.floor((w - width * scale) / 2));
        const y = top + Math.max(0, Math.floor((h - height * scale) / 2));
        state.scale = scale;
        page.screenBox.style.transform = 'scale(' + 1 / ratio + ')';
        page.screenBox.style.setProperty('--ratio', String(ratio));
        const style = page.canvas.style;
        // The box starts where the screen does, at box.left * ratio device pixels.
        style.left = (x - box.left * ratio) + 'px';
        style.top = (y - box.top * ratio) + 'px';
        style.width = (width * scale) + 'px';
        style.height = (height * scale) + 'px';
    }

    // A change of zoom changes the ratio, often without changing the screen's size in CSS
    // pixels, so neither the size observer nor a resize need see it. A media query for the
    // ratio in force fires once when it stops matching; it is asked anew for the new ratio.
    function watchRatio() {
        const query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        query.addEventListener('change', () => {
            fitCanvas();
            watchRatio();
        }, { once: true });
    }

    function showFrame(pointer) {
        picture.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
        context.putImageData(picture, 0, 0);
        ++state.framesShown;
    }

    function modeChanged(mode) {
        state.mode = mode;
        if (mode !== 19) {
            context.fillStyle = '#000';
            context.fillRect(0, 0, width, height);
        }
    }

    function passDone(presents, keysWaiting) {
        state.passes = presents;
        state.keysWaiting = keysWaiting;
        showMessage(Module['_tile_editor_messages_shown'](),
            UTF8ToString(Module['_tile_editor_message']()));
        if (!help.built) buildHelp();
        if (state.firstFrameMs === null) {
            state.firstFrameMs = performance.now();
            state.firstFrameColors = colorsShown();
        }
    }

    // How many colors the canvas shows (the program's screen has dozens, a cleared one one).
    function colorsShown() {
        const seen = new Set(), words = new Uint32Array(picture.data.buffer);
        for (let i = 0; i < words.length && seen.size < 256; ++i) seen.add(words[i]);
        return seen.size;
    }

    //--------------------------------------------------------------------------------
    // Messages and the end of a run
    //--------------------------------------------------------------------------------
    function say(text) {
        page.status.textContent = text;
    }

    function console_(text) {
        console.log(text);
        page.messages.hidden = false;
        page.messages.textContent += text.endsWith('\n') ? text : text + '\n';
    }

    function runEnded(status) {
        state.running = false;
        queue.length = 0;
        if (!help.built) buildHelp(); // a run that ended before its first frame has keys too
        showMessage(message.count, ''); // the row is gone with the run
        page.overlay.textContent = status === 0
            ? 'The editor has ended. Press Enter or click to start it again.'
            : 'The editor could not start (see the message below). Press Enter or click to try again.';
        page.overlay.hidden = false;
    }

    // A new run is a new program: the page loads again. Nothing waits to be stored: every
    // save was in the storage before the editor said "saved".
    function requestRestart() {
        if (state.restarting) return;
        state.restarting = true;
        page.overlay.textContent = 'Starting again\u2026';
        location.reload();
    }

    //--------------------------------------------------------------------------------
    // The message row on the status line
    //--------------------------------------------------------------------------------
    // The status line says what the row says, while the row says it: the message comes with
    // the frame that shows it and goes when the row is put back (4 s later, or at once when
    // the quit guard's question is taken back). A message kept longer would be wrong soon
    // after: "saved" while the next stroke is unsaved, "Esc again: quit" once a second Esc
    // no longer quits. The title's unsaved mark and the storage line are what last.
    const message = { count: -1, text: '', again: null };

    function showMessage(count, text) {
        if (count === message.count && text === message.text) return;
        // The same text once more (a second save within the 4 s) is a new message: the line
        // is emptied and filled again a moment later, so that a screen reader says it again.
        const again = text !== '' && text === message.text;
        message.count = count;
        message.text = text;
        if (message.again !== null) clearTimeout(message.again);
        message.again = null;
        if (!again) {
            page.message.textContent = text;
            return;
        }
        page.message.textContent = '';
        message.again = setTimeout(() => {
            message.again = null;
            page.message.textContent = message.text;
        }, 100);
    }

    //--------------------------------------------------------------------------------
    // Help: the editor's keys and mouse actions, from its own tables
    //--------------------------------------------------------------------------------
    const help = { built: false };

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

    function buildHelp() {
        fillTable(page.helpKeys, UTF8ToString(Module['_tile_editor_key_rows']()), ['kbd', 'code']);
        fillTable(page.helpMouse, UTF8ToString(Module['_tile_editor_mouse_rows']()),
            ['code', 'code', 'code']);
        help.built = true;
        page.helpWaiting.hidden = true;
    }

    function openHelp() {
        if (page.help.open) return;
        // A button held on the screen is let go: the screen gets no pointer events meanwhile.
        queueButtons(0);
        page.help.showModal();
    }

    //--------------------------------------------------------------------------------
    // Storage: the data files in IndexedDB
    //--------------------------------------------------------------------------------
    // The records are the ones the page kept before it had this layer of its own (through
    // Emscripten's IDBFS), so that files stored then load as they are: a database named
    // after the folder, at IDBFS's version, one store, the file's full path as the key and
    // { timestamp, mode, contents } as the value.
    const databaseVersion = 21;
    const storeName = 'FILE_DATA';
    // Which tab may write: its id, in the same store (under a key that is no file's path),
    // so that a write checks it in the very transaction that writes. IndexedDB runs
    // transactions that write to one store one after the other, across tabs: a check and
    // its write, or a take-over and its read of the files, never interleave with another.
    const ownerKey = folder + ':owner';
    const tabId = (() => {
        const bytes = new Uint8Array(12);
        crypto.getRandomValues(bytes);
        return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    })();
    // What keepFiles and storeRecords resolve to (web_backend.cpp's keep_files reads them).
    const kept = 0, keptByOtherTab = 1, storageFull = 2, notStored = 3;
    // Tells the other tabs of this page that the storage changed hands; each then asks the
    // storage itself who owns it.
    const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(folder) : null;
    let db = null;

    function path(name) {
        return folder + '/' + name;
    }

    // The browser's storage takes tens of milliseconds to open the first time in a page, and
    // the program cannot start before its folder is loaded: the opening starts while the
    // program is still being fetched and compiled (this script runs first).
    function openDatabase() {
        return new Promise((resolve) => {
            let request;
            try {
                request = indexedDB.open(folder, databaseVersion);
            } catch (e) {
                resolve(null); // no storage in this page (a sandboxed frame, say)
                return;
            }
            request.onupgradeneeded = () => {
                const base = request.result;
                const files = base.objectStoreNames.contains(storeName)
                    ? request.transaction.objectStore(storeName) : base.createObjectStore(storeName);
                if (!files.indexNames.contains('timestamp'))
                    files.createIndex('timestamp', 'timestamp', { unique: false });
            };
            request.onsuccess = () => {
                const base = request.result;
                base.onversionchange = () => base.close();
                resolve(base);
            };
            request.onerror = () => resolve(null);
        });
    }
    const opening = openDatabase();

    function isDataFileRecord(name, value) {
        return dataFiles.includes(name) && value && typeof value === 'object' &&
            value.contents instanceof Uint8Array && FS.isFile(value.mode);
    }

    // This tab takes the storage: its id becomes the owner's, and the data files come back,
    // read in the same transaction. Every other entry under the folder goes: temporary files
    // and records of interrupted saves stored by the page of old (this one never writes
    // them). Resolves to { name: record } of the data files.
    function claim() {
        return new Promise((resolve, reject) => {
            const found = {};
            const transaction = db.transaction(storeName, 'readwrite');
            const files = transaction.objectStore(storeName);
            files.put({ tab: tabId, since: new Date() }, ownerKey);
            // Every key that starts with the folder and a slash ('0' follows '/').
            const cursor = files.openCursor(IDBKeyRange.bound(folder + '/', folder + '0', false, true));
            cursor.onsuccess = () => {
                const entry = cursor.result;
                if (!entry) return;
                const name = String(entry.key).slice(folder.length + 1);
                if (isDataFileRecord(name, entry.value)) found[name] = entry.value;
                else entry.delete();
                entry.continue();
            };
            transaction.oncomplete = () => resolve(found);
            transaction.onabort = () => reject(transaction.error);
        });
    }

    // The records into the folder in memory, as the page of old loaded them.
    function loadFiles(found) {
        for (const name of Object.keys(found)) {
            const record = found[name];
            FS.writeFile(path(name), record.contents);
            FS.chmod(path(name), record.mode);
            const t = record.timestamp instanceof Date ? record.timestamp.getTime() : Date.now();
            FS.utime(path(name), t, t);
        }
    }

    // The record of data file `name` as the folder in memory holds it; null when it has none.
    function recordOf(name) {
        let st;
        try {
            st = FS.stat(path(name));
        } catch (e) {
            return null;
        }
        if (!FS.isFile(st.mode)) return null;
        return { timestamp: new Date(st.mtime), mode: st.mode, contents: FS.readFile(path(name)) };
    }

    // Writes { name: record } in one transaction, all of them or none, if this tab still
    // owns the storage; resolves once the storage holds them ('strict': on disk, not in a
    // cache) or when they are refused.
    function storeRecords(records) {
        return new Promise((resolve) => {
            let transaction;
            try {
                transaction = db.transaction(storeName, 'readwrite', { durability: 'strict' });
            } catch (e) {
                resolve(notStored);
                return;
            }
            const files = transaction.objectStore(storeName);
            let otherOwner = false;
            const owner = files.get(ownerKey);
            owner.onsuccess = () => {
                const record = owner.result;
                if (record && record.tab !== tabId) {
                    otherOwner = true;
                    transaction.abort();
                    return;
                }
                // No owner at all: the storage was cleared meanwhile; this tab has it now.
                if (!record) files.put({ tab: tabId, since: new Date() }, ownerKey);
                for (const name of Object.keys(records)) files.put(records[name], path(name));
                if (transaction.commit) transaction.commit();
            };
            transaction.oncomplete = () => resolve(kept);
            transaction.onabort = () => {
                const error = transaction.error;
                resolve(otherOwner ? keptByOtherTab
                    : error && error.name === 'QuotaExceededError' ? storageFull : notStored);
            };
        });
    }

    // The program's keep_files, after a save: every data file of the folder to the storage.
    async function keepFiles() {
        const s = state.storage;
        if (!s.owner) return keptByOtherTab;
        if (!db) return notStored;
        const records = {};
        for (const name of dataFiles) {
            const record = recordOf(name);
            if (record) records[name] = record;
        }
        ++s.keeping;
        s.lastKeepAsked = performance.now();
        showStorage();
        const result = await storeRecords(records);
        --s.keeping;
        if (result === kept) {
            ++s.keeps;
            s.lastKeepDone = performance.now();
        } else {
            ++s.failures;
            if (result === keptByOtherTab) loseOwnership();
        }
        showStorage();
        return result;
    }

    //--------------------------------------------------------------------------------
    // Two tabs: the one opened last owns the storage
    //--------------------------------------------------------------------------------
    function announceOwnership() {
        if (channel) channel.postMessage({ owner: tabId });
    }

    // Asks the storage who owns it (a message from another tab, or the tab shown again).
    function checkOwnership() {
        if (!db || !state.storage.owner) return;
        let request;
        try {
            request = db.transaction(storeName, 'readonly').objectStore(storeName).get(ownerKey);
        } catch (e) {
            return;
        }
        request.onsuccess = () => {
            const record = request.result;
            if (record && record.tab !== tabId) loseOwnership();
        };
    }

    // Another tab has taken the storage: this one writes nothing more, its editor takes no
    // input, and it offers to take the storage back.
    function loseOwnership() {
        if (!state.storage.owner) return;
        state.storage.owner = false;
        queueButtons(0); // a button held down is let go
        const hadKeys = document.activeElement === page.canvas;
        page.elsewhere.hidden = false;
        if (hadKeys) page.takeOver.focus({ preventScroll: true });
        showStorage();
    }

    // Back to this tab: the storage is claimed again and the files another tab saved meanwhile
    // are loaded into the folder. The editor keeps what it has in memory; its s asks before
    // replacing files it did not load.
    async function takeOver() {
        if (!db) return;
        page.takeOver.disabled = true;
        try {
            loadFiles(await claim());
            state.storage.owner = true;
            page.elsewhere.hidden = true;
            announceOwnership();
            say('This tab keeps the files again; l loads what the other tab saved.');
            focusEditor();
        } catch (e) {
            say('The browser\'s storage did not answer; try again.');
        } finally {
            page.takeOver.disabled = false;
            showStorage();
        }
    }

    // The storage line: whether the files are on their way to the browser's storage, and
    // whether the browser promised to keep that storage (it may clear storage that is not
    // persistent).
    function showStorage() {
        const s = state.storage;
        if (!page.storage || !s.available) return;
        const where = !s.owner ? 'Files kept in this browser by another tab'
            : s.keeping ? 'Storing the files in this browser\u2026' : 'Files kept in this browser';
        const lasting = s.persistent === true ? ' (persistent storage granted).'
            : s.persistent === false ? ' (persistent storage not granted: the browser may clear them).'
                : '.';
        page.storage.textContent = where + lasting;
    }

    function askPersistence() {
        if (!navigator.storage || !navigator.storage.persist) {
            state.storage.persistent = false;
            showStorage();
            return;
        }
        navigator.storage.persist().then((granted) => {
            state.storage.persistent = granted;
            showStorage();
        }, () => {
            state.storage.persistent = false;
            showStorage();
        });
    }

    function noStorage() {
        db = null;
        state.storage.available = false;
        say('No browser storage here: files last until the page is closed.');
    }

    // Before main: the folder in memory, the data files loaded into it from the storage,
    // which this tab takes.
    function openStorage() {
        FS.mkdir(folder);
        addRunDependency('tile-editor-storage');
        opening.then((base) => {
            db = base;
            return db ? claim() : null;
        }).then((found) => {
            if (found) {
                loadFiles(found);
                announceOwnership();
            } else {
                noStorage();
            }
        }, () => noStorage()).then(() => {
            state.storage.ready = true;
            showStorage();
            removeRunDependency('tile-editor-storage');
        });
    }

    //--------------------------------------------------------------------------------
    // Download and upload
    //--------------------------------------------------------------------------------
    function download(name) {
        let bytes;
        try {
            bytes = FS.readFile(path(name));
        } catch (e) {
            say(name + ' is not there yet: the editor writes it when you press s.');
            return;
        }
        const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
        say('Downloaded ' + name + ' (' + bytes.length + ' bytes).');
    }

    function targetName(fileName) {
        if (dataFiles.includes(fileName)) return fileName;
        const extension = extensionOf(fileName);
        return extension === null ? null : byExtension[extension] || null;
    }

    // What a file of another size than its kind's gives: the editor reads as far as the
    // file reaches and ignores what lies beyond, on the page as on the desktop.
    function sizeNote(name, bytes) {
        const whole = state.fileSizes[name];
        if (whole === undefined || bytes === whole) return '';
        const reading = name === fontFile ? 'the editor reads' : 'l loads';
        return name + ': ' + bytes + ' bytes, not ' + whole + ' \u2014 ' + reading +
            (bytes < whole ? ' it as far as it reaches.' : ' its first ' + whole + '.');
    }

    function sameBytes(a, b) {
        if (a.length !== b.length) return false;
        for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
        return true;
    }

    // Uploaded files replace the data files of their kinds in the folder and in the storage,
    // as one set: all of them or none.
    async function upload(fileList) {
        const done = [], refused = [], notes = [], chosen = {};
        for (const file of fileList) {
            const name = targetName(file.name);
            if (!name) {
                refused.push(file.name);
                continue;
            }
            chosen[name] = new Uint8Array(await file.arrayBuffer());
            done.push(name);
            const note = sizeNote(name, chosen[name].length);
            if (note) notes.push(note);
        }
        if (done.length && !state.storage.owner) {
            say('Nothing uploaded: the files are open in another tab.');
            return;
        }
        const before = {}, records = {};
        for (const name of Object.keys(chosen)) {
            const old = recordOf(name);
            before[name] = old && old.contents;
            FS.writeFile(path(name), chosen[name]);
            records[name] = recordOf(name);
        }
        const result = done.length && db ? await storeRecords(records) : kept;
        if (result !== kept) {
            // The folder as it was, unless the program wrote the file meanwhile (a save).
            for (const name of Object.keys(chosen)) {
                const now = recordOf(name);
                if (!now || !sameBytes(now.contents, chosen[name])) continue;
                if (before[name]) FS.writeFile(path(name), before[name]);
                else FS.unlink(path(name));
            }
            if (result === keptByOtherTab) loseOwnership();
            say(result === keptByOtherTab ? 'Nothing uploaded: the files are open in another tab.'
                : 'Nothing uploaded: the browser\'s storage did not take the files.');
            return;
        }
        let text = '';
        if (done.length) {
            text = 'Replaced ' + done.join(', ') + '. ';
            if (done.some((n) => n !== fontFile)) text += 'Press l in the editor to load. ';
            if (done.includes(fontFile)) text += 'The font is read when the editor starts. ';
            if (notes.length) text += notes.join(' ') + ' ';
        }
        if (refused.length)
            text += 'Not a data file (' + uploadTypes().join(', ') + '): ' + refused.join(', ') + '.';
        say(text.trim());
    }

    // Files dragged from elsewhere may be dropped anywhere on the page: they are uploads.
    // The hint shows from the first enter to the last leave (each element entered counts).
    function carriesFiles(e) {
        return e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files');
    }

    function showDropHint(shown) {
        page.dropHint.hidden = !shown;
        if (!shown) state.dragDepth = 0;
    }

    function watchDrops() {
        page.dropHint.textContent = 'Drop ' + uploadTypes().join(', ') +
            ' files to replace the editor\'s.';
        window.addEventListener('dragenter', (e) => {
            if (!carriesFiles(e)) return;
            e.preventDefault();
            ++state.dragDepth;
            showDropHint(true);
        });
        window.addEventListener('dragover', (e) => {
            if (!carriesFiles(e)) return;
            e.preventDefault(); // or the browser opens the file in place of the page
            e.dataTransfer.dropEffect = 'copy';
        });
        window.addEventListener('dragleave', (e) => {
            if (!carriesFiles(e)) return;
            if (--state.dragDepth <= 0) showDropHint(false);
        });
        window.addEventListener('drop', (e) => {
            if (!carriesFiles(e)) return;
            e.preventDefault();
            showDropHint(false);
            const files = Array.from(e.dataTransfer.files);
            focusEditor();
            if (files.length) upload(files);
        });
    }

    // The extensions an upload may have, as the file chooser takes them: ".til" and so on.
    function uploadTypes() {
        return Object.keys(byExtension).map((e) => '.' + e);
    }

    // One download button per data file, in the order of the table, before the upload.
    function makeFileButtons() {
        const before = page.uploadButton;
        for (const name of dataFiles) {
            const button = document.createElement('button');
            button.type = 'button';
            button.dataset.download = name;
            button.textContent = name;
            before.parentNode.insertBefore(button, before);
        }
        page.upload.accept = uploadTypes().join(',');
    }

    //--------------------------------------------------------------------------------
    // Start-up of the page
    //--------------------------------------------------------------------------------
    function bytesToBase64(data) {
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000)
            text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
        return btoa(text);
    }

    function canvasRGBA() {
        return bytesToBase64(context.getImageData(0, 0, width, height).data);
    }

    // The editor's own unsaved state, while it runs; a run that has ended has nothing left
    // to lose (its Esc was the answer).
    function editorUnsaved() {
        return state.running && !state.restarting && state.passes > 0 &&
            typeof Module['_tile_editor_unsaved'] === 'function' && Module['_tile_editor_unsaved']() !== 0;
    }

    // The size of a data file, for each of the four, as the program has it (kit/datafile.h).
    function dataFile(name, bytes) {
        state.fileSizes[name] = bytes;
    }

    function focusEditor() {
        page.canvas.focus({ preventScroll: true });
    }

    function start() {
        fitCanvas();
        new ResizeObserver(fitCanvas).observe(page.screen);
        window.addEventListener('resize', fitCanvas);
        watchRatio();

        window.addEventListener('keydown', onKeyDown);
        window.addEventListener('keyup', (e) => {
            if (document.activeElement === page.canvas && state.running && state.storage.owner)
                queueFlags(e);
        });
        for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'])
            page.canvas.addEventListener(type, onPointer);
        page.canvas.addEventListener('contextmenu', (e) => e.preventDefault());
        page.overlay.addEventListener('pointerdown', () => requestRestart());
        // A button let go while the page had no focus sent no event.
        window.addEventListener('blur', () => queueButtons(0));

        makeFileButtons();
        page.helpButton.addEventListener('click', openHelp);
        // Keys typed in the help are the help's (Esc closes it, Tab moves in it): none goes
        // on to the page's handler, which would hand it to the editor.
        page.help.addEventListener('keydown', (e) => {
            if (e.key === 'F1') e.preventDefault();
            e.stopPropagation();
        });
        page.help.addEventListener('close', focusEditor);
        // The file chooser's own input is hidden; its button opens it from the keyboard too.
        page.uploadButton.addEventListener('click', () => page.upload.click());
        focusEditor();
        for (const button of document.querySelectorAll('[data-download]')) {
            button.addEventListener('click', () => {
                download(button.dataset.download);
                focusEditor(); // keys go back to the editor
            });
        }
        page.upload.addEventListener('change', () => {
            const files = Array.from(page.upload.files);
            page.upload.value = '';
            focusEditor();
            upload(files);
        });

        watchDrops();
        // Leaving with unsaved changes asks first, as Esc does in the editor.
        window.addEventListener('beforeunload', (e) => {
            if (!editorUnsaved()) return;
            e.preventDefault();
            e.returnValue = '';
        });

        askPersistence();
        // Another tab may have taken the storage: it says so on the channel, and a tab that
        // comes back into view (or had no channel) asks the storage.
        page.takeOver.addEventListener('click', takeOver);
        if (channel) channel.onmessage = checkOwnership;
        window.addEventListener('focus', checkOwnership);
        document.addEventListener('visibilitychange', () => {
            if (document.visibilityState === 'visible') checkOwnership();
        });

        // For the page's tests: what the program has done, and the picture as it is.
        Object.defineProperty(window, 'tileEditor', {
            value: Object.freeze({
                get passes() { return state.passes; },
                get framesShown() { return state.framesShown; },
                get firstFrameMs() { return state.firstFrameMs; },
                get firstFrameColors() { return state.firstFrameColors; },
                get keysWaiting() { return state.keysWaiting; },
                get asleep() { return state.asleep; },
                get pendingInput() { return queue.length; },
                get mode() { return state.mode; },
                get running() { return state.running; },
                get scale() { return state.scale; },
                get unsaved() { return editorUnsaved(); },
                get fileSizes() { return Object.assign({}, state.fileSizes); },
                get storage() { return Object.assign({ tab: tabId }, state.storage); },
                // The folder in memory: every name in it, and the data files' bytes (base64).
                folderNames: () => FS.readdir(folder).filter((n) => n !== '.' && n !== '..').sort(),
                folderFiles: () => {
                    const files = {};
                    for (const name of dataFiles) {
                        const record = recordOf(name);
                        if (record) files[name] = bytesToBase64(record.contents);
                    }
                    return files;
                },
                canvasRGBA,
                // The getch codes a key press with these KeyboardEvent fields gives.
                keyCodes: (init) => {
                    const codes = [];
                    for (const c of translateKey(new KeyboardEvent('keydown', init))) {
                        if (c[0] === kindExtended) codes.push(0);
                        codes.push(c[1]);
                    }
                    return codes;
                },
            }),
        });
    }

    Module.preRun = (Module.preRun || []).concat([openStorage]);
    Module.print = (text) => console.log(text);
    Module.printErr = (text) => console.warn(text);
    start();

    return { takeEvent: () => queue.length ? queue.shift() : 0, waitForInput, showFrame, modeChanged,
        passDone, console: console_, runEnded, dataFile, keepFiles };
})();
