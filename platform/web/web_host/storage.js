/*******************************************************************************************
 *
 *   storage - the data files in the browser's storage (IndexedDB), and the storage line
 *
 ********************************************************************************************/
webPage.storage = (function () {
    'use strict';

    const page = webPage.page,
        state = webPage.state;
    const folder = webPage.folder,
        dataFiles = webPage.dataFiles;
    const unsavedCopy = webPage.unsavedCopy;

    // The database and its one store, opened by index.html while the scripts load.
    const storeName = pageStorage.store;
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
    const kept = 0,
        keptByOtherTab = 1,
        storageFull = 2,
        notStored = 3;
    let db = null;

    function path(name) {
        return folder + '/' + name;
    }

    // The browser's storage takes tens of milliseconds to open the first time in a page, and
    // the program cannot start before its folder is loaded: the opening starts as soon as the
    // page is read (index.html), and this tab takes the storage as soon as it is open, while
    // the program is still being compiled: its files are then at hand when the program is
    // ready to start. A new database has none, which is known before it is made: the
    // program need not wait for that.
    const fresh = pageStorage.fresh.then(() => ({}));
    const claiming = pageStorage.opened.then((base) => {
        db = base;
        return db ? takeIn(db.transaction(storeName, 'readwrite')) : null;
    });
    let opening = true; // until the storage is open, or known to be unusable
    // Settles once the storage is open (db set) or known to be unusable (db null); what writes
    // to the storage waits for it.
    const opened = claiming.then(
        () => {
            opening = false;
        },
        () => {
            opening = false;
        },
    );

    // A mode's file type is a regular file's (FS.isFile's rule: this runs also before the
    // program's script, when the browser's files are first looked at).
    function isRegularFile(mode) {
        return (mode & 0o170000) === 0o100000;
    }

    function isDataFileRecord(name, value) {
        return (
            (dataFiles.includes(name) || (unsavedCopy !== null && name === unsavedCopy)) &&
            value &&
            typeof value === 'object' &&
            value.contents instanceof Uint8Array &&
            isRegularFile(value.mode)
        );
    }

    // This tab takes the storage: its id becomes the owner's, and the data files (and the
    // copy of unsaved work) come back, read in the same transaction. Every other entry under
    // the folder goes: temporary files and records of interrupted saves stored by the page of
    // old (this one never writes them). Resolves to { name: record } of the files.
    async function claim() {
        await opened;
        return takeIn(db.transaction(storeName, 'readwrite'));
    }

    // The claim in `transaction`, one that may write to the store.
    function takeIn(transaction) {
        return new Promise((resolve, reject) => {
            const found = {};
            const files = transaction.objectStore(storeName);
            files.put({ tab: tabId, since: new Date() }, ownerKey);
            // Every key that starts with the folder and a slash ('0' follows '/').
            const cursor = files.openCursor(
                IDBKeyRange.bound(folder + '/', folder + '0', false, true),
            );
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

    // Writes { name: record } in one transaction, all of them or none, and removes the
    // records of the names in `gone`, if this tab still owns the storage; resolves once the
    // storage holds them ('strict': on disk, not in a cache) or when they are refused.
    async function storeRecords(records, gone) {
        await opened;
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
                for (const name of gone || []) files.delete(path(name));
                if (transaction.commit) transaction.commit();
            };
            transaction.oncomplete = () => resolve(kept);
            transaction.onabort = () => {
                const error = transaction.error;
                resolve(
                    otherOwner
                        ? keptByOtherTab
                        : error && error.name === 'QuotaExceededError'
                          ? storageFull
                          : notStored,
                );
            };
        });
    }

    // The program's keep_unsaved_copy: its copy of unsaved work to the storage, or out of it
    // when the folder no longer holds one. The program does not wait: transactions on one
    // store run in the order they were made, so the last copy is the one kept.
    function keepUnsavedCopy() {
        if (!state.storage.owner || (!db && !opening) || unsavedCopy === null) return;
        const record = recordOf(unsavedCopy);
        const records = {};
        if (record) records[unsavedCopy] = record;
        storeRecords(records, record ? [] : [unsavedCopy]).then((result) => {
            if (result === keptByOtherTab) webPage.tabs.loseOwnership();
        });
    }

    // The program's keep_files, after a save: every data file of the folder to the storage.
    async function keepFiles() {
        const s = state.storage;
        if (!s.owner) return keptByOtherTab;
        await opened;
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
            if (result === keptByOtherTab) webPage.tabs.loseOwnership();
        }
        showStorage();
        return result;
    }

    // Asks the storage who owns it; calls `lost` when another tab does. Nothing happens
    // when there is no storage or it cannot be asked.
    function checkOwner(lost) {
        if (!db) return;
        let request;
        try {
            request = db.transaction(storeName, 'readonly').objectStore(storeName).get(ownerKey);
        } catch (e) {
            return;
        }
        request.onsuccess = () => {
            const record = request.result;
            if (record && record.tab !== tabId) lost();
        };
    }

    // The storage line: whether the files are on their way to the browser's storage, and
    // whether the browser promised to keep that storage (it may clear storage that is not
    // persistent).
    function showStorage() {
        const s = state.storage;
        if (!page.storage || !s.available) return;
        const where = !s.owner
            ? 'Files kept in this browser by another tab'
            : s.keeping
              ? 'Storing the files in this browser\u2026'
              : 'Files kept in this browser';
        const lasting =
            s.persistent === true
                ? ' (persistent storage granted).'
                : s.persistent === false
                  ? ' (persistent storage not granted: the browser may clear them).'
                  : '.';
        page.storage.textContent = where + lasting;
    }

    function askPersistence() {
        if (!navigator.storage || !navigator.storage.persist) {
            state.storage.persistent = false;
            showStorage();
            return;
        }
        navigator.storage.persist().then(
            (granted) => {
                state.storage.persistent = granted;
                showStorage();
            },
            () => {
                state.storage.persistent = false;
                showStorage();
            },
        );
    }

    function noStorage() {
        db = null;
        state.storage.available = false;
        webPage.status.say('No browser storage here: files last until the page is closed.');
    }

    // Before main: the folder in memory, the data files loaded into it from the storage,
    // which this tab takes.
    function openStorage() {
        FS.mkdir(folder);
        addRunDependency('tile-editor-storage');
        let early = false; // the program started on a new database's files (none)
        claiming.then(
            (found) => early && !found && noStorage(),
            () => early && noStorage(),
        );
        const freshFiles = fresh.then((found) => {
            early = true;
            return found;
        });
        Promise.race([freshFiles, claiming])
            .then(
                (found) => {
                    if (found) {
                        loadFiles(found);
                        webPage.tabs.announceOwnership();
                    } else {
                        noStorage();
                    }
                },
                () => noStorage(),
            )
            .then(() => {
                state.storage.ready = true;
                showStorage();
                removeRunDependency('tile-editor-storage');
            });
    }

    return {
        kept,
        keptByOtherTab,
        tabId,
        path,
        claim,
        loadFiles,
        recordOf,
        storeRecords,
        keepFiles,
        keepUnsavedCopy,
        checkOwner,
        showStorage,
        askPersistence,
        openStorage,
        // The storage is open, or still opening (a write waits for it), and this page may use it.
        connected: () => db !== null || opening,
    };
})();
