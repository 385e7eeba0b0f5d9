// The page as one file (tile-editor.html) opened from disk in Debian's Chromium: it starts
// with nothing fetched beside it, takes keys, keeps a save across a reload and across a
// restart of the browser on the same profile, and two tabs behave as they do served (the
// one opened last has the files). Every page opened from disk shares one storage, whatever
// folder the file is in: a copy elsewhere finds the files the first one saved.
//
// Needs the page (build-web/web, which scripts/ci-web.sh builds).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import * as h from './harness.mjs';

let browser;
const scratch = mkdtempSync(path.join(os.tmpdir(), 'tile-editor-disk-'));

before(async () => {
    browser = await h.launch();
});

after(async () => {
    if (browser) await browser.close();
    rmSync(scratch, { recursive: true, force: true });
});

const saved = ['til16-16.til', 'map8-8.dat', 'mode13h.pal']; // what s writes

function swatch(rgba, color) {
    return h.pixel(rgba, 5 + 4 * (color % 32), 139 + 8 * Math.floor(color / 32));
}
function cell(rgba, x, y) {
    // the middle of grid cell (x, y)
    return h.pixel(rgba, 8 * x + 8, 8 * y + 8);
}

// Opens `url` in a new tab and waits for the editor's first picture. The tab's `problems`
// are what went wrong on the way: a request for anything beside the file itself, a request
// that failed, an error of the page or of its console.
async function openFromDisk(context, url = h.singleFileUrl) {
    const page = await context.newPage();
    page.problems = [];
    page.on('request', (r) => {
        if (r.url() !== url && !r.url().startsWith('data:'))
            page.problems.push('fetched ' + r.url());
    });
    page.on('requestfailed', (r) => page.problems.push('failed ' + r.url().slice(0, 80)));
    page.on('pageerror', (e) => page.problems.push('page error: ' + e.message));
    page.on('console', (m) => {
        if (m.type() === 'error') page.problems.push('console: ' + m.text());
    });
    await page.goto(url);
    await h.waitForEditor(page);
    return page;
}

async function press(page, key) {
    await page.keyboard.press(key);
    await h.settle(page, 4);
}

// s, once the page says the editor saved (the title loses its mark) and the browser's
// storage holds the set; resolves to the saved files.
async function save(page) {
    await page.keyboard.press('s');
    await page.waitForFunction(() => document.title === 'Tile Editor', null, { timeout: 10000 });
    await page.waitForFunction(() => window.tileEditor.storage.keeping === 0);
    const files = await h.folderFiles(page);
    const stored = await h.storedFiles(page);
    for (const name of saved) assert.ok(stored[name].equals(files[name]), `${name} is stored`);
    return files;
}

// Space at cell (x, 0) from a fresh start (the cursor at (0, 0), color 7), then s.
async function paintAndSave(page, x) {
    for (let i = 0; i < x; ++i) await press(page, 'ArrowRight');
    await press(page, 'Space');
    assert.equal(await page.title(), 'Tile Editor *');
    return save(page);
}

// The folder the program starts with is the set that was saved; l shows its painted cell.
async function findsSave(page, files, x, what) {
    const found = await h.folderFiles(page);
    for (const name of saved) assert.ok(found[name].equals(files[name]), `${what}: ${name}`);
    await press(page, 'l');
    const rgba = await h.canvasPixels(page);
    assert.deepEqual(cell(rgba, x, 0), swatch(rgba, 7), `${what}: l shows the painted cell`);
    assert.equal(await page.title(), 'Tile Editor', `${what}: nothing unsaved after l`);
}

async function waitElsewhere(page, shown) {
    await page.waitForFunction((s) => !document.getElementById('elsewhere').hidden === s, shown, {
        timeout: 10000,
    });
}

test('from disk the one file starts with nothing fetched beside it, and takes keys', async (t) => {
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    try {
        const page = await openFromDisk(context);
        assert.equal(new URL(page.url()).protocol, 'file:');
        const firstFrame = await page.evaluate(() => window.tileEditor.firstFrameMs);
        t.diagnostic(`first frame ${firstFrame.toFixed(1)} ms after navigation start`);
        const storage = await page.evaluate(() => window.tileEditor.storage);
        assert.ok(storage.ready && storage.available && storage.owner, 'the storage is there');
        for (const key of ['p', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'Space'])
            await press(page, key);
        const rgba = await h.canvasPixels(page);
        assert.deepEqual(cell(rgba, 2, 1), swatch(rgba, 7), 'Space painted the cursor cell');
        assert.deepEqual(cell(rgba, 0, 0), swatch(rgba, 0), 'and only that one');
        assert.deepEqual(page.problems, []);
    } finally {
        await context.close();
    }
});

test('from disk a save is there after a reload', async () => {
    const context = await browser.newContext();
    try {
        const page = await openFromDisk(context);
        const files = await paintAndSave(page, 3);
        await page.reload();
        await h.waitForEditor(page);
        assert.ok((await h.passes(page)) < 400, 'a fresh program');
        await findsSave(page, files, 3, 'after the reload');
        assert.deepEqual(page.problems, []);
    } finally {
        await context.close();
    }
});

test('from disk a save is there after the browser is closed and started again', async () => {
    const profile = path.join(scratch, 'profile');
    let context = await h.launchWithProfile(profile);
    let files;
    try {
        files = await paintAndSave(await openFromDisk(context), 5);
    } finally {
        await context.close();
    }
    context = await h.launchWithProfile(profile);
    try {
        const page = await openFromDisk(context);
        await findsSave(page, files, 5, 'after the restart');
        assert.deepEqual(page.problems, []);
    } finally {
        await context.close();
    }
});

test('from disk two tabs: the later one has the files, the earlier one takes nothing until it takes them back', async () => {
    const context = await browser.newContext();
    try {
        const first = await openFromDisk(context);
        const second = await openFromDisk(context);
        await waitElsewhere(first, true);
        assert.equal(await first.locator('#elsewhere-text').textContent(), 'open in another tab');
        assert.ok(await second.locator('#elsewhere').isHidden());
        // The earlier tab's editor takes no key: Space paints nothing, s saves nothing.
        await first.focus('#screen-canvas');
        await first.keyboard.press('Space');
        await first.keyboard.press('s');
        await h.idlePasses(first, 8);
        assert.equal(await first.evaluate(() => window.tileEditor.pendingInput), 0);
        const rgba = await h.canvasPixels(first);
        assert.deepEqual(cell(rgba, 0, 0), swatch(rgba, 0), 'Space painted nothing');
        assert.equal(await first.title(), 'Tile Editor');
        assert.equal(await first.evaluate(() => window.tileEditor.storage.keeps), 0);

        const files = await paintAndSave(second, 2);
        await first.click('#take-over');
        await waitElsewhere(first, false);
        await waitElsewhere(second, true);
        await findsSave(first, files, 2, 'the tab that took the files back');
        assert.deepEqual(first.problems, []);
        assert.deepEqual(second.problems, []);
    } finally {
        await context.close();
    }
});

test('pages opened from disk share one storage: a copy in another folder finds the save', async () => {
    const [one, two] = ['one', 'two'].map((name) => {
        const file = path.join(scratch, name, 'tile-editor.html');
        mkdirSync(path.dirname(file));
        copyFileSync(h.singleFile, file);
        return pathToFileURL(file).href;
    });
    const context = await browser.newContext();
    try {
        const first = await openFromDisk(context, one);
        const files = await paintAndSave(first, 4);
        const second = await openFromDisk(context, two);
        await findsSave(second, files, 4, 'the copy in another folder');
        await waitElsewhere(first, true); // and it is a second tab of the same page
        assert.deepEqual(second.problems, []);
    } finally {
        await context.close();
    }
});
