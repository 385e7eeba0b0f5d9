// The page's buttons for save, load, undo and redo in Debian's Chromium, tapped on a touch
// screen: each does what its key does, guards and refusals too (s's "s again: replace"
// before replacing files the editor did not load, a read-only file, another tab that has
// the files); each is reached with Tab and named for a screen reader.
//
// Needs the page (build-web/web, which scripts/ci-web.sh builds).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

let server, browser, close;

before(async () => {
    ({ server, browser, close } = await h.openBrowser());
});

after(() => close && close());

// Each button, by the name a screen reader gives it, and the key it stands for.
const buttons = [
    { name: 'Save', key: 's', id: 'save-button' },
    { name: 'Load', key: 'l', id: 'load-button' },
    { name: 'Undo', key: 'Control+z', id: 'undo-button' },
    { name: 'Redo', key: 'Control+y', id: 'redo-button' },
];
const buttonOf = (key) => buttons.find((b) => b.key === key);

const tileSet = 'til16-16.til';

function swatch(rgba, color) {
    return h.pixel(rgba, 5 + 4 * (color % 32), 139 + 8 * Math.floor(color / 32));
}
function cell(rgba, x, y) {
    // the middle of grid cell (x, y)
    return h.pixel(rgba, 8 * x + 8, 8 * y + 8);
}
const painted = (rgba, x, y) =>
    JSON.stringify(cell(rgba, x, y)) === JSON.stringify(swatch(rgba, 7));

function newContext() {
    return browser.newContext({ viewport: { width: 1000, height: 700 }, hasTouch: true });
}

async function settle(page) {
    await h.settle(page, 6);
    await page.waitForFunction(() => window.tileEditor.storage.keeping === 0);
}

async function press(page, key) {
    await page.focus('#screen-canvas');
    await page.keyboard.press(key);
    await settle(page);
}

// The key, pressed on the editor's screen, or its button, tapped.
async function act(page, how, key) {
    if (how === 'key') {
        await press(page, key);
        return;
    }
    await page.getByRole('button', { name: buttonOf(key).name, exact: true }).tap();
    await settle(page);
}

// The files as base64, the palette without its colors 248-255: they cycle on the page's
// real clock, and s saves them as they are at that moment.
function base64Files(files) {
    const out = {};
    for (const name of Object.keys(files).sort()) {
        const bytes = name === 'mode13h.pal' ? files[name].subarray(0, 248 * 3) : files[name];
        out[name] = bytes.toString('base64');
    }
    return out;
}

// What a command changes that the user sees, and what the browser keeps: the editing grid's
// pixels (no cycling color is in them), the message row, the title, the folder the editor
// works in and the storage.
async function outcome(page) {
    const rgba = await h.canvasPixels(page);
    const grid = [];
    for (let y = 4; y <= 131; ++y) grid.push(rgba.subarray((y * 320 + 4) * 4, (y * 320 + 132) * 4));
    return {
        rgba,
        seen: {
            grid: Buffer.concat(grid).toString('base64'),
            message: await page.locator('#message').textContent(),
            title: await page.title(),
            folder: base64Files(await h.folderFiles(page)),
            stored: base64Files(await h.storedFiles(page)),
        },
    };
}

async function upload(page, name, bytes) {
    await page.setInputFiles('#upload', {
        name,
        mimeType: 'application/octet-stream',
        buffer: bytes,
    });
    await page.waitForFunction(() =>
        document.getElementById('status').textContent.startsWith('Replaced'),
    );
}

const uploaded = Buffer.alloc(65536, 9);

// Each case: what comes first (keys, in a fresh browser), the key, how often it is given,
// and what must have come of it, key or button alike.
const cases = [
    {
        what: 's saves',
        setup: async (page) => press(page, 'Space'),
        key: 's',
        check: (before, now) => {
            assert.equal(now.seen.message, 'saved');
            assert.equal(now.seen.title, 'Tile Editor');
            assert.equal(now.seen.stored[tileSet], now.seen.folder[tileSet]);
            assert.notEqual(now.seen.stored[tileSet], before.seen.stored[tileSet]);
        },
    },
    {
        what: "s asks before it replaces a tile set it did not load: 's again: replace'",
        setup: async (page) => {
            await upload(page, 'other.til', uploaded);
            await press(page, 'Space');
        },
        key: 's',
        check: (before, now) => {
            assert.equal(now.seen.message, 's again: replace');
            assert.equal(now.seen.title, 'Tile Editor *');
            assert.equal(now.seen.stored[tileSet], uploaded.toString('base64'));
        },
    },
    {
        what: 's twice replaces it',
        setup: async (page) => {
            await upload(page, 'other.til', uploaded);
            await press(page, 'Space');
        },
        key: 's',
        times: 2,
        check: (before, now) => {
            assert.equal(now.seen.message, 'saved');
            assert.notEqual(now.seen.stored[tileSet], uploaded.toString('base64'));
            assert.equal(now.seen.stored[tileSet], now.seen.folder[tileSet]);
        },
    },
    {
        what: 's refuses a read-only palette',
        setup: async (page) => {
            await press(page, 's');
            await page.evaluate(() => window.FS.chmod('/tile-editor/mode13h.pal', 0o100444));
            await press(page, 'Space');
        },
        key: 's',
        check: (before, now) => {
            assert.equal(now.seen.message, 'save: read-only');
            assert.equal(now.seen.title, 'Tile Editor *');
            assert.deepEqual(now.seen.stored, before.seen.stored);
        },
    },
    {
        what: 'l loads what s saved',
        setup: async (page) => {
            await press(page, 'Space');
            await press(page, 's');
            await press(page, 'ArrowRight');
            await press(page, 'Space');
        },
        key: 'l',
        check: (before, now) => {
            assert.ok(painted(before.rgba, 1, 0) && !painted(now.rgba, 1, 0), 'cell (1, 0) loaded');
            assert.ok(painted(now.rgba, 0, 0), 'cell (0, 0) as saved');
            assert.equal(now.seen.message, 'loaded');
            assert.equal(now.seen.title, 'Tile Editor');
        },
    },
    {
        what: 'Ctrl+Z undoes the paint',
        setup: async (page) => press(page, 'Space'),
        key: 'Control+z',
        check: (before, now) => {
            assert.ok(painted(before.rgba, 0, 0) && !painted(now.rgba, 0, 0));
        },
    },
    {
        what: 'Ctrl+Y redoes it',
        setup: async (page) => {
            await press(page, 'Space');
            await press(page, 'Control+z');
        },
        key: 'Control+y',
        check: (before, now) => {
            assert.ok(!painted(before.rgba, 0, 0) && painted(now.rgba, 0, 0));
        },
    },
    {
        what: 'with the files in another tab, s saves nothing',
        setup: async (page, context) => {
            await press(page, 'Space');
            await h.openEditor(context, server.url);
            await page.waitForFunction(() => !document.getElementById('elsewhere').hidden);
        },
        key: 's',
        check: (before, now) => {
            assert.deepEqual(now.seen, before.seen);
            assert.equal(now.seen.title, 'Tile Editor *');
        },
    },
    {
        what: 'with the files in another tab, Ctrl+Z undoes nothing',
        setup: async (page, context) => {
            await press(page, 'Space');
            await h.openEditor(context, server.url);
            await page.waitForFunction(() => !document.getElementById('elsewhere').hidden);
        },
        key: 'Control+z',
        check: (before, now) => {
            assert.ok(painted(now.rgba, 0, 0));
            assert.deepEqual(now.seen, before.seen);
        },
    },
];

for (const c of cases) {
    test(`the ${buttonOf(c.key).name} button does what its key does: ${c.what}`, async () => {
        const seen = {};
        for (const how of ['key', 'button']) {
            const context = await newContext();
            try {
                const page = await h.openEditor(context, server.url);
                await c.setup(page, context);
                const before = await outcome(page);
                for (let i = 0; i < (c.times || 1); ++i) await act(page, how, c.key);
                const now = await outcome(page);
                c.check(before, now);
                seen[how] = now.seen;
            } finally {
                await context.close();
            }
        }
        assert.deepEqual(seen.button, seen.key);
    });
}

test('Tab from the screen reaches the four buttons, each named with its key', async () => {
    const context = await newContext();
    try {
        const page = await h.openEditor(context, server.url);
        await page.focus('#screen-canvas');
        for (const b of buttons) {
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.id), b.id);
            const button = page.getByRole('button', { name: b.name, exact: true });
            assert.equal(await button.evaluate((e) => e === document.activeElement), true);
            // The shortcut, as a screen reader announces it, is the key the button gives.
            const shortcut = await button.getAttribute('aria-keyshortcuts');
            assert.equal(shortcut.toLowerCase(), b.key.toLowerCase());
        }
        assert.equal(
            await page.getByRole('group', { name: 'Editor commands' }).getByRole('button').count(),
            buttons.length,
        );
        // Enter on a button is a press: Undo takes back the paint.
        await press(page, 'Space');
        await page.focus('#undo-button');
        await page.keyboard.press('Enter');
        await settle(page);
        assert.ok(!painted(await h.canvasPixels(page), 0, 0), 'Enter on Undo undid the paint');
    } finally {
        await context.close();
    }
});
