/*******************************************************************************************
 *
 *   files - the data files' download buttons, and uploads (chosen or dropped) that replace
 *   them
 *
 ********************************************************************************************/
webPage.files = (function () {
    'use strict';

    const page = webPage.page,
        state = webPage.state;
    const dataFiles = webPage.dataFiles,
        fontFile = webPage.fontFile;
    const say = (text) => webPage.status.say(text);

    function extensionOf(name) {
        const dot = name.lastIndexOf('.');
        return dot < 0 ? null : name.slice(dot + 1).toLowerCase();
    }
    // An uploaded file takes the place of the data file with its extension.
    const byExtension = {};
    for (const name of dataFiles) byExtension[extensionOf(name)] = name;

    // The size of a data file, for each of the four, as the program has it (kit/datafile.h).
    function dataFile(name, bytes) {
        state.fileSizes[name] = bytes;
    }

    function download(name) {
        let bytes;
        try {
            bytes = FS.readFile(webPage.storage.path(name));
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
        return (
            name +
            ': ' +
            bytes +
            ' bytes, not ' +
            whole +
            ' \u2014 ' +
            reading +
            (bytes < whole ? ' it as far as it reaches.' : ' its first ' + whole + '.')
        );
    }

    function sameBytes(a, b) {
        if (a.length !== b.length) return false;
        for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
        return true;
    }

    // Uploaded files replace the data files of their kinds in the folder and in the storage,
    // as one set: all of them or none.
    async function upload(fileList) {
        const storage = webPage.storage,
            path = storage.path;
        const done = [],
            refused = [],
            notes = [],
            chosen = {};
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
        const before = {},
            records = {};
        for (const name of Object.keys(chosen)) {
            const old = storage.recordOf(name);
            before[name] = old && old.contents;
            FS.writeFile(path(name), chosen[name]);
            records[name] = storage.recordOf(name);
        }
        const result =
            done.length && storage.connected() ? await storage.storeRecords(records) : storage.kept;
        if (result !== storage.kept) {
            // The folder as it was, unless the program wrote the file meanwhile (a save).
            for (const name of Object.keys(chosen)) {
                const now = storage.recordOf(name);
                if (!now || !sameBytes(now.contents, chosen[name])) continue;
                if (before[name]) FS.writeFile(path(name), before[name]);
                else FS.unlink(path(name));
            }
            if (result === storage.keptByOtherTab) webPage.tabs.loseOwnership();
            say(
                result === storage.keptByOtherTab
                    ? 'Nothing uploaded: the files are open in another tab.'
                    : "Nothing uploaded: the browser's storage did not take the files.",
            );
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
            text +=
                'Not a data file (' + uploadTypes().join(', ') + '): ' + refused.join(', ') + '.';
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
        page.dropHint.textContent =
            'Drop ' + uploadTypes().join(', ') + " files to replace the editor's.";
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
            webPage.focusEditor();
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

    function watch() {
        makeFileButtons();
        // The file chooser's own input is hidden; its button opens it from the keyboard too.
        page.uploadButton.addEventListener('click', () => page.upload.click());
        for (const button of document.querySelectorAll('[data-download]')) {
            button.addEventListener('click', () => {
                download(button.dataset.download);
                webPage.focusEditor(); // keys go back to the editor
            });
        }
        page.upload.addEventListener('change', () => {
            const files = Array.from(page.upload.files);
            page.upload.value = '';
            webPage.focusEditor();
            upload(files);
        });
        watchDrops();
    }

    return { dataFile, watch };
})();
