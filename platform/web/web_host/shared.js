/*******************************************************************************************
 *
 *   web_host - the page's side of the browser backend, one script a concern
 *
 *   The page owns
 *     - the canvas: 320 x 200, shown at the largest whole scale that fits, letterboxed
 *       (canvas.js);
 *     - the input queue (input.js): keys become DOS getch codes (keys.js: the desktop's
 *       rules: the character as typed, Ctrl+letter 1-26, 0 + scan code for keys without
 *       one), pointer events become mouse driver positions (x in half pixels 0-639) and
 *       button bits (pointer.js); Alt+Enter is the page's own, as the desktop's: full
 *       screen and back;
 *     - the storage folder: the data files in the page's memory for the program, and in
 *       the browser's storage (IndexedDB) between visits: loaded before main, written back
 *       as one set when the program asks after a save and for an upload (storage.js), and
 *       only by the tab that owns the storage (tabs.js: the one opened last; the others
 *       say so and wait);
 *     - the buttons that download the four data files and upload replacements (files.js);
 *     - the buttons for save, load, undo and redo, each the key press it names
 *       (commands.js);
 *     - the status line under the screen: the message row's message as the row shows it
 *       (read from the program at every present), the page's own messages (status.js) and
 *       the storage (storage.js);
 *     - the help (F1 or its button): the editor's key and mouse rows, taken from the
 *       program's own tables once it runs, in a modal dialog that keeps every key from
 *       the editor while it is open (help.js);
 *     - the end of a run and the start of the next (run.js), and the page's start-up
 *       (start.js: the listeners, the tests' view, and webHost, the calls the backend
 *       makes into the page).
 *
 *   The scripts are joined in the order of platform/web/CMakeLists.txt into page.js, which
 *   the page runs just before the generated program (the page as one file has them inside
 *   the program, --pre-js): they share the page's global scope, where FS, HEAPU8 and the
 *   run dependencies are at hand once the program's script has run (which is before the
 *   page is first drawn, and before anything of the page's is called but the storage's
 *   first look at the browser's files, which needs none of them). They are plain scripts,
 *   not ES modules: the page as one file pastes them into the program's own script, a
 *   classic one, where import and export cannot stand. So each is one function, run at
 *   once, that keeps its names to itself and gives its part to the namespace below:
 *   webPage.keys, webPage.storage and so on. This script and input.js come first, and the
 *   others take their parts as they load; any other part is reached through webPage when it
 *   is called, so the order of the rest is free.
 *
 ********************************************************************************************/
// The settings of the generated program, which start.js fills in (a page's test may have
// begun them); the program's script keeps what it finds here.
var Module = typeof Module !== 'undefined' ? Module : {};

var webPage = (function () {
    'use strict';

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

    const state = {
        passes: 0, // presents so far, over every run
        framesShown: 0, // frames drawn on the canvas
        firstFrameMs: null, // performance.now() when the program's first frame was drawn
        keysWaiting: 0, // keyboard buffer at the last present
        asleep: false, // the program waits for input or a time (between passes)
        mode: 3,
        running: true, // false once the run has ended
        restarting: false,
        scale: 1,
        lastMotion: -1,
        lastButtons: 0,
        lastFlags: 0,
        fileSizes: {}, // the size of each data file, as the program tells it at start
        dragDepth: 0, // drag enters less leaves: files are being dragged over the page
        storage: {
            ready: false, // the folder is loaded (or there is no storage)
            available: true, // the browser's storage can be used
            owner: true, // this tab may write to it (no other tab took over since)
            keeping: 0, // sets on their way to the storage
            keeps: 0, // sets the storage took
            failures: 0, // sets it did not take
            lastKeepAsked: null, // performance.now() when the last set was handed over
            lastKeepDone: null, // and when the storage held it
            persistent: null, // whether the browser promised to keep the storage
        },
    };

    function focusEditor() {
        page.canvas.focus({ preventScroll: true });
    }

    return {
        folder: pageStorage.folder, // index.html names it, and opens its storage
        // The names come from kit/datafile.h, through the program's script run ahead of
        // these (editor/CMakeLists.txt).
        dataFiles: Object.values(dataFileNames),
        fontFile: dataFileNames.font,
        // The program's copy of unsaved work, kept in the storage beside the data files so
        // that it outlives a reload or a closed tab (`unsavedCopyName`, from the same script;
        // null when the program keeps none).
        unsavedCopy: typeof unsavedCopyName === 'string' ? unsavedCopyName : null,
        width: 320,
        height: 200,
        page,
        state,
        focusEditor,
    };
})();
