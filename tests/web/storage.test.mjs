// The page's storage in Chromium: s is in the browser's storage before the editor says
// "saved", as one set; a reload or a closed tab at chosen moments after s keeps the whole
// old set or the whole new one (the new one whenever "saved" was said); no temporary entry
// survives a start; files stored by the page of old load; with two or three tabs the one
// opened last has the files, the others write nothing until they take them back.
//
// The editor's title loses its " *" exactly when a save is reported done: the tests read
// "saved" there.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

let server, browser, close;

before(async () => {
    ({ server, browser, close } = await h.openBrowser());
});

after(() => close && close());

const saved = ['til16-16.til', 'map8-8.dat', 'mode13h.pal']; // what s writes
const size = { 'til16-16.til': 65536, 'map8-8.dat': 64, 'mode13h.pal': 768 };

function newContext() {
    return browser.newContext({ viewport: { width: 1000, height: 700 } });
}

function openEditor(context) {
    return h.openEditor(context, server.url);
}

// A set of the three files, every byte `seed` (within 0-63 for the palette).
function filledSet(seed) {
    return {
        'til16-16.til': Buffer.alloc(65536, seed),
        'map8-8.dat': Buffer.alloc(64, (seed * 7) & 0xff),
        'mode13h.pal': Buffer.alloc(768, seed & 63),
    };
}

function storedAs(set) {
    const entries = {};
    for (const name of saved) entries[h.folder + '/' + name] = set[name];
    return entries;
}

// Which of the sets the three stored files are, all of them the same one: its index, or
// a failure naming the mix.
function wholeSetIndex(stored, sets, what) {
    const per = saved.map((name) =>
        sets.findIndex((set) => stored[name] && stored[name].equals(set[name])),
    );
    assert.ok(
        per.every((i) => i === per[0]) && per[0] >= 0,
        `${what}: the storage holds a mix or neither set (per file: ${per.join(', ')})`,
    );
    return per[0];
}

// Presses a key in the editor and waits until the program has taken it.
async function press(page, key) {
    await page.keyboard.press(key);
    await h.settle(page, 4);
}

// z, a change: the title gets its mark. The noise of z comes from a generator seeded with
// the start's second, so a run started in the same second as the one that saved what it
// loaded makes the very same noise at its first z: no change. A second z then differs.
async function change(page) {
    const marked = () =>
        page.waitForFunction(() => document.title === 'Tile Editor *', null, { timeout: 1000 });
    await page.keyboard.press('z');
    if (
        await marked().then(
            () => true,
            () => false,
        )
    )
        return;
    await page.keyboard.press('z');
    await marked();
}

// A change and s; resolves once the editor says the save is done.
async function changeAndSave(page) {
    await change(page);
    await page.keyboard.press('s');
    await page.waitForFunction(() => document.title === 'Tile Editor', null, { timeout: 10000 });
    await h.settle(page, 4);
}

const elsewhereShown = (page) => page.locator('#elsewhere').isVisible();

async function waitElsewhere(page, shown) {
    await page.waitForFunction((s) => !document.getElementById('elsewhere').hidden === s, shown, {
        timeout: 10000,
    });
}

//------------------------------------------------------------------------------------
// One tab
//------------------------------------------------------------------------------------
test("s says saved only once the browser's storage holds the whole set", async (t) => {
    const context = await newContext();
    // Every transaction that writes, as the browser runs it: when it was made, how durable,
    // and when it completed (this listener comes before any of the page's own).
    await context.addInitScript(() => {
        window.writes = [];
        const transaction = IDBDatabase.prototype.transaction;
        IDBDatabase.prototype.transaction = function (...args) {
            const made = transaction.apply(this, args);
            if (made.mode === 'readwrite') {
                const write = { at: performance.now(), durability: made.durability, done: null };
                window.writes.push(write);
                made.addEventListener('complete', () => {
                    write.done = performance.now();
                });
            }
            return made;
        };
    });
    try {
        const page = await openEditor(context);
        // The moment the title loses its mark, the page itself reads the storage.
        await page.evaluate((folder) => {
            window.checks = [];
            window.addEventListener('keydown', (e) => {
                if (e.key === 's') window.sAt = performance.now();
            });
            new MutationObserver(() => {
                if (document.title !== 'Tile Editor') return;
                const at = performance.now();
                const writes = window.writes
                    .filter((w) => w.at >= window.sAt)
                    .map((w) => ({ durability: w.durability, done: w.done !== null }));
                const request = indexedDB.open(folder);
                request.onsuccess = () => {
                    const db = request.result;
                    const files = {};
                    const transaction = db.transaction('FILE_DATA', 'readonly');
                    for (const name of ['til16-16.til', 'map8-8.dat', 'mode13h.pal']) {
                        const get = transaction.objectStore('FILE_DATA').get(folder + '/' + name);
                        get.onsuccess = () => {
                            const c = get.result && get.result.contents;
                            files[name] = c
                                ? btoa(String.fromCharCode.apply(null, Array.from(c)))
                                : null;
                        };
                    }
                    transaction.oncomplete = () => {
                        db.close();
                        window.checks.push({ files, writes, savedMs: at - window.sAt });
                    };
                };
            }).observe(document.querySelector('title'), {
                childList: true,
                characterData: true,
                subtree: true,
            });
        }, h.folder);
        const times = [];
        for (let round = 1; round <= 5; ++round) {
            await changeAndSave(page);
            await page.waitForFunction((n) => window.checks.length === n, round);
            const check = await page.evaluate(() => window.checks[window.checks.length - 1]);
            // One write since s, done before "saved", to disk ('strict').
            assert.deepEqual(
                check.writes,
                [{ durability: 'strict', done: true }],
                `round ${round}`,
            );
            const folder = await h.folderFiles(page);
            for (const name of saved) {
                assert.ok(
                    check.files[name] !== null,
                    `${name} was in the storage when "saved" came`,
                );
                const bytes = Buffer.from(check.files[name], 'base64');
                assert.equal(bytes.length, size[name]);
                assert.ok(
                    bytes.equals(folder[name]),
                    `${name}: the new file, not an older one (round ${round})`,
                );
            }
            const s = await page.evaluate(() => window.tileEditor.storage);
            times.push({ stored: s.lastKeepDone - s.lastKeepAsked, saved: check.savedMs });
        }
        t.diagnostic(
            'handed over to stored (ms): ' + times.map((x) => x.stored.toFixed(1)).join(', '),
        );
        t.diagnostic('key s to "saved" (ms): ' + times.map((x) => x.saved.toFixed(1)).join(', '));
    } finally {
        await context.close();
    }
});

test('a reload or a closed tab at 50, 250 and 800 ms after s keeps a whole set, the new one once saved was said', async (t) => {
    const context = await newContext();
    // The page tells the test the new set the moment the save hands it to the storage, and
    // when the editor says "saved": messages that leave before the reload or the close,
    // whenever that comes.
    let written = null,
        savedShown = false;
    const open = async () => {
        const page = await context.newPage();
        page.on('pageerror', (e) => console.error('page error:', e.message));
        await page.exposeFunction('reportWritten', (files) => written && written.resolve(files));
        await page.exposeFunction('reportSaved', () => {
            savedShown = true;
        });
        await page.goto(server.url);
        await h.waitForEditor(page);
        return page;
    };
    try {
        let page = await open();
        const results = {};
        let round = 0;
        for (const action of ['reload', 'close']) {
            for (const delay of [50, 250, 800]) {
                for (let repeat = 0; repeat < 3; ++repeat) {
                    ++round;
                    const what = `${action} ${delay} ms after s, #${repeat + 1}`;
                    // The old set: one no document of the editor has (every file differs from
                    // the new set), as an earlier save would have left it.
                    const old = filledSet(round + 1);
                    await h.storeEntries(page, storedAs(old));
                    await press(page, 'l'); // the folder's files are the run's own: s asks nothing
                    await change(page);
                    written = {};
                    written.files = new Promise((resolve) => {
                        written.resolve = resolve;
                    });
                    savedShown = false;
                    await page.evaluate(() => {
                        const title = document.querySelector('title');
                        const saidSaved = new MutationObserver(() => {
                            if (document.title !== 'Tile Editor') return;
                            saidSaved.disconnect();
                            window.reportSaved();
                        });
                        saidSaved.observe(title, {
                            childList: true,
                            characterData: true,
                            subtree: true,
                        });
                        const before = window.tileEditor.storage.lastKeepAsked;
                        const poll = () => {
                            if (window.tileEditor.storage.lastKeepAsked !== before)
                                window.reportWritten(window.tileEditor.folderFiles());
                            else setTimeout(poll, 1);
                        };
                        poll();
                    });
                    // Timed from the moment the key goes down.
                    const from = Date.now();
                    await page.keyboard.down('s');
                    const timer = new Promise((resolve) =>
                        setTimeout(resolve, from + delay - Date.now()),
                    );
                    await page.keyboard.up('s');
                    await timer;
                    const said = savedShown;
                    const actedMs = Date.now() - from;
                    if (action === 'reload') {
                        await page.reload();
                        await h.waitForEditor(page);
                    } else {
                        await page.close();
                        page = await open();
                    }
                    const stored = await h.storedFiles(page);
                    const files = await Promise.race([
                        written.files,
                        new Promise((resolve) => setTimeout(() => resolve(null), 2000)),
                    ]);
                    let fresh = null;
                    if (files) {
                        fresh = {};
                        for (const name of saved) {
                            fresh[name] = Buffer.from(files[name], 'base64');
                            assert.ok(
                                !fresh[name].equals(old[name]),
                                `${what}: the new ${name} differs from the old`,
                            );
                        }
                    }
                    // A page gone before the save reached the storage leaves the old set whole.
                    const kept = wholeSetIndex(stored, fresh ? [old, fresh] : [old], what);
                    if (said)
                        assert.equal(
                            kept,
                            1,
                            `${what}: "saved" was said, the new set must be there`,
                        );
                    // The next start works on what the storage holds.
                    const folder = await h.folderFiles(page);
                    for (const name of saved)
                        assert.ok(folder[name].equals(stored[name]), `${what}: ${name} loaded`);
                    const key = `${action} ${delay} ms`;
                    results[key] = results[key] || { new: 0, old: 0, savedShown: 0, actedMs: [] };
                    ++results[key][kept === 1 ? 'new' : 'old'];
                    if (said) ++results[key].savedShown;
                    results[key].actedMs.push(actedMs);
                    await h.settle(page, 4);
                }
            }
        }
        t.diagnostic(JSON.stringify(results));
        assert.ok(
            Object.values(results).some((r) => r.new > 0),
            'no save was ever kept',
        );
    } finally {
        await context.close();
    }
});

test('no temporary entry survives a start, and files stored by the page of old load as they were', async () => {
    const context = await newContext();
    try {
        // The store as the page of old left it, before this page ever ran: the data files,
        // temporaries and the record of a save cut short, and a folder entry.
        const seedPage = await context.newPage();
        await seedPage.goto(server.url + 'nothing-here');
        const files = {
            'til16-16.til': Buffer.from(
                Array.from({ length: 65536 }, (_, i) => (i * 7 + 3) & 0xff),
            ),
            'map8-8.dat': Buffer.from(Array.from({ length: 64 }, (_, i) => 255 - i)),
            'mode13h.pal': Buffer.from(Array.from({ length: 768 }, (_, i) => (i * 5) % 64)),
        };
        const leftovers = {
            [h.folder + '/.til16-16.til.tmp-AbCdEf']: Buffer.alloc(65536, 1),
            [h.folder + '/.mode13h.pal.tmp-QwErTy']: Buffer.alloc(768, 2),
            [h.folder + '/.tile-editor-save']: Buffer.from('a record of a save cut short'),
            [h.folder + '/old']: { timestamp: new Date(), mode: 0o40777 },
        };
        const foreign = { '/another-folder/file': Buffer.from("not the editor's") };
        await h.storeEntries(seedPage, { ...storedAs(files), ...leftovers, ...foreign }, true);
        await seedPage.close();

        const page = await openEditor(context);
        const entries = await h.storedEntries(page);
        assert.deepEqual(
            Object.keys(entries).sort(),
            [...Object.keys(foreign), ...Object.keys(storedAs(files)), h.ownerKey].sort(),
            'the leftovers are gone, nothing else is',
        );
        assert.ok(entries['/another-folder/file'].bytes.equals(foreign['/another-folder/file']));
        assert.deepEqual(await page.evaluate(() => window.tileEditor.folderNames()), [
            'fnt8-8.fnt',
            'map8-8.dat',
            'mode13h.pal',
            'til16-16.til',
        ]);
        const folder = await h.folderFiles(page);
        for (const name of saved) assert.ok(folder[name].equals(files[name]), name);
        // The editor loads them; its save then stores the set in the same records.
        await press(page, 'l');
        assert.equal(await page.title(), 'Tile Editor');
        await changeAndSave(page);
        const after = await h.storedEntries(page);
        for (const name of saved) {
            const entry = after[h.folder + '/' + name];
            assert.equal(entry.bytes.length, size[name]);
            assert.ok(entry.dated, `${name} keeps its date`);
            assert.equal(entry.mode & 0o170000, 0o100000, `${name} is a regular file`);
        }
        assert.ok(
            after[h.folder + '/map8-8.dat'].bytes.equals(files['map8-8.dat']),
            'the map as loaded',
        );
        assert.ok(
            !after[h.folder + '/til16-16.til'].bytes.equals(files['til16-16.til']),
            'z changed a tile',
        );
    } finally {
        await context.close();
    }
});

test('without browser storage the page runs on, says so, and s says the set is not stored', async () => {
    const context = await newContext();
    // A browser that refuses the page its storage (as some private windows do).
    await context.addInitScript(() => {
        Object.defineProperty(window, 'indexedDB', {
            value: {
                open() {
                    throw new Error('refused');
                },
            },
        });
    });
    try {
        const page = await openEditor(context);
        assert.equal(
            await page.locator('#status').textContent(),
            'No browser storage here: files last until the page is closed.',
        );
        await change(page);
        await press(page, 's');
        await page.waitForFunction(
            () => document.getElementById('message').textContent === 'save: not stored',
        );
        assert.equal(await page.title(), 'Tile Editor *', 'nothing lasts: still unsaved');
        // The folder in memory holds the set all the same, and l loads it.
        const folder = await h.folderFiles(page);
        for (const name of saved) assert.equal(folder[name].length, size[name]);
        await press(page, 'l');
        await page.waitForFunction(
            () => document.getElementById('message').textContent === 'loaded',
        );
        assert.equal(await page.title(), 'Tile Editor');
    } finally {
        await context.close();
    }
});

// What the files hold is what counts as saved after l: a file shorter than its format
// leaves the rest of the document on no disk, a longer one is more than s leaves of it.
test('after l of a tile set longer than its format the title keeps the mark, and the first s saves it at its size', async () => {
    const context = await newContext();
    try {
        const page = await openEditor(context);
        const files = filledSet(9);
        files['til16-16.til'] = Buffer.alloc(70000, 9);
        await h.storeEntries(page, storedAs(files));
        await page.reload(); // the page takes the storage's files at its start
        await h.waitForEditor(page);
        await press(page, 'l');
        await page.waitForFunction(
            () => document.getElementById('message').textContent === 'loaded',
        );
        assert.equal(await page.title(), 'Tile Editor *', 's would cut the file: unsaved');
        await press(page, 's');
        await page.waitForFunction(
            () => document.getElementById('message').textContent === 'saved',
        );
        assert.equal(await page.title(), 'Tile Editor');
        const stored = await h.storedFiles(page);
        assert.equal(stored['til16-16.til'].length, 65536);
        assert.ok(
            stored['til16-16.til'].equals(files['til16-16.til'].subarray(0, 65536)),
            'its start, as loaded',
        );
    } finally {
        await context.close();
    }
});

test('after an edit of tile 5 and l of a short tile set the title keeps the mark, and Esc asks first', async () => {
    const context = await newContext();
    try {
        const page = await openEditor(context);
        const files = filledSet(11);
        files['til16-16.til'] = Buffer.alloc(1024, 11); // tiles 0-3
        await h.storeEntries(page, storedAs(files));
        await page.reload(); // the page takes the storage's files at its start
        await h.waitForEditor(page);
        for (const key of ['.', '.', '.', '.', '.', 'f']) await press(page, key);
        assert.equal(await page.title(), 'Tile Editor *');
        await press(page, 'l');
        await page.waitForFunction(
            () => document.getElementById('message').textContent === 'loaded',
        );
        assert.equal(await page.title(), 'Tile Editor *', "tile 5's edit is on no disk");
        await press(page, 'Escape');
        await page.waitForFunction(
            () => document.getElementById('message').textContent === 'Esc again: quit',
        );
    } finally {
        await context.close();
    }
});

//------------------------------------------------------------------------------------
// Two and three tabs
//------------------------------------------------------------------------------------
// Everything the store holds, compared byte for byte.
async function sameStore(page, before, what) {
    const now = await h.storedEntries(page);
    assert.deepEqual(Object.keys(now).sort(), Object.keys(before).sort(), what);
    for (const key of Object.keys(before))
        assert.ok(
            String(now[key].bytes) === String(before[key].bytes) &&
                (now[key].bytes === null || now[key].bytes.equals(before[key].bytes)),
            `${what}: ${key}`,
        );
}

// An earlier tab: "open in another tab", its upload, keys and saves write nothing.
async function writesNothing(tab, other, what) {
    assert.ok(await elsewhereShown(tab), `${what}: says so`);
    assert.equal(await tab.locator('#elsewhere-text').textContent(), 'open in another tab');
    const before = await h.storedEntries(other);
    const title = await tab.title();
    await tab.setInputFiles('#upload', {
        name: 'mine.til',
        mimeType: 'application/octet-stream',
        buffer: Buffer.alloc(65536, 77),
    });
    await tab.waitForFunction(() =>
        document.getElementById('status').textContent.startsWith('Nothing uploaded'),
    );
    await tab.focus('#screen-canvas');
    for (const key of ['z', 's']) await tab.keyboard.press(key);
    assert.equal(
        await tab.evaluate(() => window.tileEditor.pendingInput),
        0,
        `${what}: no key reached the editor`,
    );
    await h.idlePasses(tab, 8);
    assert.equal(await tab.title(), title, `${what}: the editor saw nothing`);
    // Even asked directly, the page refuses to write for it.
    assert.equal(await tab.evaluate(() => webHost.keepFiles()), 1);
    await sameStore(other, before, `${what}: the storage is as it was`);
}

test('two tabs: the later one has the files, the earlier one writes nothing and takes them back', async () => {
    const context = await newContext();
    try {
        const first = await openEditor(context);
        await changeAndSave(first);
        const firstSave = await h.storedFiles(first);
        assert.ok(!(await elsewhereShown(first)));

        const second = await openEditor(context);
        await waitElsewhere(first, true);
        assert.ok(!(await elsewhereShown(second)));
        // The second tab uploads a palette: the first tab's tile set and map stay.
        const palette = Buffer.from(Array.from({ length: 768 }, (_, i) => (i * 11) % 64));
        await second.setInputFiles('#upload', {
            name: 'colors.pal',
            mimeType: 'application/octet-stream',
            buffer: palette,
        });
        await second.waitForFunction(() =>
            document.getElementById('status').textContent.startsWith('Replaced mode13h.pal'),
        );
        let stored = await h.storedFiles(second);
        assert.ok(
            stored['til16-16.til'].equals(firstSave['til16-16.til']),
            "the first tab's tile set is kept",
        );
        assert.ok(
            stored['map8-8.dat'].equals(firstSave['map8-8.dat']),
            "the first tab's map is kept",
        );
        assert.ok(stored['mode13h.pal'].equals(palette));

        await writesNothing(first, second, 'the first tab');

        // Back to the first tab: it loads what the second stored; its s asks before replacing it.
        await first.click('#take-over');
        await waitElsewhere(first, false);
        await waitElsewhere(second, true);
        assert.ok(
            (await h.folderFiles(first))['mode13h.pal'].equals(palette),
            'the uploaded palette came in',
        );
        assert.equal(await first.evaluate(() => document.activeElement.id), 'screen-canvas');
        const before = await h.storedEntries(first);
        await press(first, 's');
        await sameStore(first, before, 'the first s asks');
        await press(first, 's');
        assert.equal(await first.title(), 'Tile Editor');
        stored = await h.storedFiles(first);
        assert.ok(stored['til16-16.til'].equals(firstSave['til16-16.til']));
        assert.ok(!stored['mode13h.pal'].equals(palette), "the first tab's own palette, as asked");
        await writesNothing(second, first, 'the second tab, after the take-over');
    } finally {
        await context.close();
    }
});

test('a tab that missed the news of another tab finds out when it saves, and writes nothing', async () => {
    const context = await newContext();
    try {
        const tab = await openEditor(context);
        await changeAndSave(tab);
        const before = await h.storedEntries(tab);
        // As if a tab had taken the storage and its message had not come.
        await h.storeEntries(tab, {
            [h.ownerKey]: { tab: 'a tab opened later', since: new Date() },
        });
        const changed = await h.storedEntries(tab);
        await change(tab);
        await tab.keyboard.press('s');
        await waitElsewhere(tab, true);
        await h.settle(tab, 4);
        assert.equal(await tab.title(), 'Tile Editor *', 'not saved');
        await sameStore(tab, changed, 'nothing written');
        assert.ok(String(changed[h.ownerKey].bytes) === 'null' && before[h.ownerKey] !== undefined);
        assert.equal(await tab.evaluate(() => window.tileEditor.storage.failures), 1);
    } finally {
        await context.close();
    }
});

test('three tabs: each take-over moves the files to that tab, and no save is lost', async () => {
    const context = await newContext();
    try {
        const tabs = [];
        for (let i = 0; i < 3; ++i) tabs.push(await openEditor(context));
        const [a, b, c] = tabs;
        const owner = async (who) => {
            for (const tab of tabs) await waitElsewhere(tab, tab !== who);
        };
        await owner(c);
        await changeAndSave(c);
        let last = { name: 'c', files: await h.storedFiles(c) }; // the tab that saved last
        // b takes the files from c, then a from b: each finds the last save, saves its own,
        // and the others write nothing.
        for (const [name, tab] of [
            ['b', b],
            ['a', a],
        ]) {
            await tab.click('#take-over');
            await owner(tab);
            const found = await h.folderFiles(tab);
            for (const file of saved)
                assert.ok(
                    found[file].equals(last.files[file]),
                    `${name} has ${last.name}'s ${file}`,
                );
            await press(tab, 'l');
            await changeAndSave(tab);
            const files = await h.storedFiles(tab);
            assert.ok(!files['til16-16.til'].equals(last.files['til16-16.til']));
            for (const other of tabs.filter((t) => t !== tab))
                await writesNothing(other, tab, `a tab ${name} took over from`);
            last = { name, files };
        }
    } finally {
        await context.close();
    }
});

//------------------------------------------------------------------------------------
// Unsaved work
//------------------------------------------------------------------------------------
const unsavedKey = h.folder + '/.tile-editor-unsaved';

async function waitStored(page, key, present, what) {
    const deadline = Date.now() + 15000;
    for (;;) {
        const entries = await h.storedEntries(page);
        if (!!entries[key] === present) return entries[key];
        assert.ok(Date.now() < deadline, what);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

test('unsaved work outlives Esc Esc and a reload: the next start offers it, Ctrl+R brings it back', async () => {
    const context = await newContext();
    try {
        const page = await openEditor(context);
        await change(page);
        // A little after the last change the copy is in the browser's storage.
        const copy = await waitStored(
            page,
            unsavedKey,
            true,
            'no copy of the unsaved work was stored',
        );
        assert.equal(copy.bytes.length, 65536 + 64 + 768);
        // Another change, and Esc Esc at once, before the quiet time: the run's end copies it.
        await change(page);
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => !window.tileEditor.running, null, { timeout: 5000 });

        await page.reload();
        await h.waitForEditor(page);
        const last = (await h.storedEntries(page))[unsavedKey];
        assert.ok(
            last && !last.bytes.equals(copy.bytes),
            'the change before Esc Esc is not in the copy',
        );
        // The message row's text, as the page shows it under the screen.
        await page.waitForFunction(
            () => document.getElementById('message').textContent === 'Ctrl+R: recover',
            null,
            { timeout: 5000 },
        );
        assert.equal(await page.title(), 'Tile Editor');
        await page.evaluate(() => {
            window.stillThisPage = true;
        });
        await page.keyboard.press('Control+r');
        await page.waitForFunction(() => document.title === 'Tile Editor *', null, {
            timeout: 5000,
        });
        assert.equal(
            await page.evaluate(() => window.stillThisPage),
            true,
            'Ctrl+R reloaded the page',
        );

        await page.keyboard.press('s');
        await page.waitForFunction(() => document.title === 'Tile Editor', null, {
            timeout: 10000,
        });
        const stored = await h.storedFiles(page);
        assert.ok(
            stored['til16-16.til'].equals(last.bytes.subarray(0, 65536)),
            'the saved tile set is the recovered one',
        );
        assert.ok(stored['map8-8.dat'].equals(last.bytes.subarray(65536, 65536 + 64)));
        await waitStored(page, unsavedKey, false, 'the copy stayed after the save');
    } finally {
        await context.close();
    }
});
