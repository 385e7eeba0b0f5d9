/*******************************************************************************************
 *
 *   start - the page's start-up: every part's listeners, the view the page's tests read,
 *   and webHost, the calls the backend makes into the page (web_backend.cpp's EM_JS)
 *
 ********************************************************************************************/
var webHost = (function () {
    'use strict';

    const state = webPage.state;
    const folder = webPage.folder,
        dataFiles = webPage.dataFiles;

    function bytesToBase64(data) {
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000)
            text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
        return btoa(text);
    }

    // For the page's tests: what the program has done, and the picture as it is.
    function showTests() {
        const input = webPage.input,
            storage = webPage.storage;
        Object.defineProperty(window, 'tileEditor', {
            value: Object.freeze({
                get passes() {
                    return state.passes;
                },
                get framesShown() {
                    return state.framesShown;
                },
                get firstFrameMs() {
                    return state.firstFrameMs;
                },
                get keysWaiting() {
                    return state.keysWaiting;
                },
                get asleep() {
                    return state.asleep;
                },
                get pendingInput() {
                    return input.pending();
                },
                get mode() {
                    return state.mode;
                },
                get running() {
                    return state.running;
                },
                get scale() {
                    return state.scale;
                },
                get unsaved() {
                    return webPage.run.unsaved();
                },
                get fileSizes() {
                    return Object.assign({}, state.fileSizes);
                },
                get storage() {
                    return Object.assign({ tab: storage.tabId }, state.storage);
                },
                // The folder in memory: every name in it, and the data files' bytes (base64).
                folderNames: () =>
                    FS.readdir(folder)
                        .filter((n) => n !== '.' && n !== '..')
                        .sort(),
                folderFiles: () => {
                    const files = {};
                    for (const name of dataFiles) {
                        const record = storage.recordOf(name);
                        if (record) files[name] = bytesToBase64(record.contents);
                    }
                    return files;
                },
                canvasRGBA: () => bytesToBase64(webPage.canvas.rgba()),
                // The getch codes a key press with these KeyboardEvent fields gives.
                keyCodes: (init) => {
                    const codes = [];
                    for (const c of webPage.keys.translateKey(new KeyboardEvent('keydown', init))) {
                        if (c[0] === input.kindExtended) codes.push(0);
                        codes.push(c[1]);
                    }
                    return codes;
                },
            }),
        });
    }

    // The screen takes the focus once the page is laid out (before it is first painted),
    // unless something else has it by then.
    function focusOnce() {
        const active = document.activeElement;
        if (!active || active === document.body) webPage.focusEditor();
    }

    function start() {
        webPage.canvas.watch(focusOnce);
        webPage.keys.watch();
        webPage.pointer.watch();
        webPage.run.watch();
        webPage.help.watch();
        webPage.files.watch();
        webPage.commands.watch();
        webPage.tabs.watch();
        showTests();
    }

    // What the first frame does not wait for: the help's lists (unless the help is open
    // already: they are built at the first present then) and the question of the storage.
    // Once, after the first frame, or at the end of a run that showed none.
    let startedFully = false;
    webPage.afterFirstFrame = () => {
        if (startedFully) return;
        startedFully = true;
        webPage.help.build();
        webPage.storage.askPersistence();
    };

    // The program's code, compiled while the scripts loaded (index.html started it). A page
    // without it (the program inside the page itself) leaves it to the generated script.
    // Code compiled already is instantiated at once: the program then starts in this
    // script's task (once the storage is known), before the page is first drawn.
    function compileEarly() {
        const compiling = typeof compiledProgram === 'undefined' ? null : compiledProgram;
        if (!compiling) return;
        Module.instantiateWasm = (imports, receive) => {
            if (compiling.module) {
                receive(new WebAssembly.Instance(compiling.module, imports), compiling.module);
                return {}; // the exports came through `receive`
            }
            compiling
                .then((module) =>
                    WebAssembly.instantiate(module, imports).then((instance) =>
                        receive(instance, module),
                    ),
                )
                .catch((e) => webPage.status.print('The program could not start: ' + e));
            return {}; // the exports come through `receive`
        };
    }

    compileEarly();
    Module.preRun = (Module.preRun || []).concat([webPage.storage.openStorage]);
    Module.print = (text) => console.log(text);
    Module.printErr = (text) => console.warn(text);
    start();

    const input = webPage.input,
        canvas = webPage.canvas;
    return {
        takeEvent: input.take,
        waitForInput: input.waitForInput,
        showFrame: canvas.showFrame,
        modeChanged: canvas.modeChanged,
        passDone: canvas.passDone,
        console: webPage.status.print,
        runEnded: webPage.run.ended,
        dataFile: webPage.files.dataFile,
        keepFiles: webPage.storage.keepFiles,
        keepUnsavedCopy: webPage.storage.keepUnsavedCopy,
    };
})();
