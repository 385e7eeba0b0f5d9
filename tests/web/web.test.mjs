// The browser page in Debian's Chromium: input reaches the editor with the desktop's codes,
// the canvas shows exactly what the headless backend shows for the same input, saved files
// survive a reload, and the page's buttons download and upload the data files.
//
// Needs the page (emcmake build, build-web/web) and the native helper build (build-webnative);
// scripts/ci-web.sh builds both.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

// Timed in passes of the frame cycle, as web_reference times the headless run.
const idlePasses = 8;
const holdPasses = 8; // a click keeps its button down this long
const afterClickPasses = 24; // the click gate opens 250 ms after a click

const outDir = path.join(h.nativeDir, 'tests/web/out');
const referenceDir = path.join(outDir, 'reference');
const scriptFile = path.join(h.here, 'script.txt');

let server, browser, close, context, page;
let position = 0; // the next step of the script
const snapshots = {};

//------------------------------------------------------------------------------------
// The script, played in the page
//------------------------------------------------------------------------------------
function readScript() {
    const steps = [];
    for (const line of readFileSync(scriptFile, 'utf8').split('\n')) {
        const words = line
            .replace(/#.*/, '')
            .trim()
            .split(/\s+/)
            .filter((w) => w);
        if (words.length) steps.push({ verb: words[0], args: words.slice(1) });
    }
    return steps;
}
const steps = readScript();

function swatch(rgba, color) {
    return h.pixel(rgba, 5 + 4 * (color % 32), 139 + 8 * Math.floor(color / 32));
}
function cell(rgba, x, y) {
    // the middle of grid cell (x, y)
    return h.pixel(rgba, 8 * x + 8, 8 * y + 8);
}

async function startRun(first) {
    if (first) {
        await page.goto(server.url);
    } else {
        await waitForStorage();
        await page.reload();
    }
    await h.waitForEditor(page);
}

// Until no set of files is on its way to the browser's storage.
async function waitForStorage() {
    await page.waitForFunction(
        () => {
            const s = window.tileEditor.storage;
            return s.ready && s.keeping === 0;
        },
        null,
        { timeout: 20000 },
    );
}

async function click(x, y, button) {
    const at = await h.pagePoint(page, x, y);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down({ button });
    await h.idlePasses(page, holdPasses);
    await page.mouse.up({ button });
    await h.settle(page, afterClickPasses);
}

// Plays the script up to and including snapshot `name`; returns the canvas there, after
// checking it against the headless frames.
async function playUntil(name) {
    let runs = steps.slice(0, position).filter((s) => s.verb === 'run').length;
    while (position < steps.length) {
        const s = steps[position++];
        switch (s.verb) {
            case 'run':
                await startRun(runs++ === 0);
                break;
            case 'press':
                await page.keyboard.press(s.args[0]);
                await h.settle(page, idlePasses);
                break;
            case 'click':
                await click(Number(s.args[0]), Number(s.args[1]), s.args[2] || 'left');
                break;
            case 'move': {
                const at = await h.pagePoint(page, Number(s.args[0]), Number(s.args[1]));
                await page.mouse.move(at.x, at.y);
                await h.settle(page, idlePasses);
                break;
            }
            case 'snapshot': {
                await h.settle(page, idlePasses);
                const rgba = await h.canvasPixels(page);
                compareWithHeadless(s.args[0], rgba);
                snapshots[s.args[0]] = rgba;
                if (s.args[0] === name) return rgba;
                break;
            }
            default:
                throw new Error('unknown step ' + s.verb);
        }
    }
    throw new Error('the script has no snapshot ' + name);
}

// The page's clock is real: the colours 248-255 may have cycled more often than in the
// headless run before p stopped them. Every pixel must match one of the four turns.
function compareWithHeadless(name, rgba) {
    assert.equal(rgba.length, 320 * 200 * 4);
    const references = [0, 1, 2, 3].map((k) =>
        readFileSync(path.join(referenceDir, `${name}-${k}.rgb`)),
    );
    if (references.some((rgb) => h.firstDifference(rgba, rgb) === null)) return;
    const counts = references.map((rgb) => h.countDifferences(rgba, rgb));
    const best = counts.indexOf(Math.min(...counts));
    const failed = path.join(outDir, `${name}-canvas.png`);
    h.writePng(failed, rgba);
    assert.fail(
        `snapshot ${name}: the canvas differs from the headless frame in ` +
            `${counts[best]} pixels, first ${JSON.stringify(h.firstDifference(rgba, references[best]))}` +
            ` (canvas: ${failed}, headless: ${path.join(referenceDir, name + '.png')})`,
    );
}

//------------------------------------------------------------------------------------
// Set-up
//------------------------------------------------------------------------------------
before(async () => {
    mkdirSync(outDir, { recursive: true });
    const helper = path.join(h.nativeDir, 'tests/web/web_reference');
    execFileSync(
        helper,
        [
            scriptFile,
            path.join(h.nativeDir, 'data/fnt8-8.fnt'),
            path.join(h.nativeDir, 'data/mode13h.pal'),
            referenceDir,
        ],
        { stdio: 'inherit' },
    );
    ({ server, browser, close } = await h.openBrowser());
    context = await browser.newContext({
        viewport: { width: 1000, height: 700 },
        acceptDownloads: true,
    });
    page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
});

after(() => close && close());

//------------------------------------------------------------------------------------
// Tests, in the order the script runs
//------------------------------------------------------------------------------------
test('the page loads and shows the editor sharply at a whole scale', async (t) => {
    assert.equal(steps[0].verb, 'run');
    await startRun(true);
    position = 1;
    const info = await page.evaluate(() => ({
        firstFrameMs: window.tileEditor.firstFrameMs,
        scale: window.tileEditor.scale,
        ratio: window.devicePixelRatio,
        rendering: getComputedStyle(document.getElementById('screen-canvas')).imageRendering,
        width: document.getElementById('screen-canvas').width,
        height: document.getElementById('screen-canvas').height,
    }));
    t.diagnostic(`first frame ${info.firstFrameMs.toFixed(1)} ms after navigation start`);
    assert.equal(info.width, 320);
    assert.equal(info.height, 200);
    assert.equal(info.rendering, 'pixelated');
    assert.ok(Number.isInteger(info.scale) && info.scale >= 1);
    // 1000 x 700 less the button bar: 3 whole device pixels per picture pixel.
    assert.equal(info.scale, 3);
    const box = await page.locator('#screen-canvas').boundingBox();
    const screen = await page.locator('#screen').boundingBox();
    assert.equal(box.width, (320 * info.scale) / info.ratio);
    assert.equal(box.height, (200 * info.scale) / info.ratio);
    assert.ok(Math.abs(box.x - (screen.x + (screen.width - box.width) / 2)) <= 1, 'centred');
    assert.ok(Math.abs(box.y - (screen.y + (screen.height - box.height) / 2)) <= 1, 'centred');
});

test('keys move the cursor and paint', async () => {
    const rgba = await playUntil('keys');
    assert.deepEqual(cell(rgba, 2, 1), swatch(rgba, 7), 'Space painted the cursor cell');
    assert.deepEqual(cell(rgba, 0, 0), swatch(rgba, 0), 'the cell the cursor left is blank');
    // The ring is drawn around the cursor's cell in color 7 and erased where it was.
    assert.deepEqual(h.pixel(rgba, 8 * 1 + 5, 8 * 2 + 5), swatch(rgba, 7));
    assert.deepEqual(h.pixel(rgba, 8 * 2 + 5, 8 * 1 + 5), swatch(rgba, 0));
});

test('a click on the grid paints the pixel under the pointer', async () => {
    const rgba = await playUntil('grid-click');
    assert.deepEqual(cell(snapshots.keys, 7, 9), swatch(rgba, 0));
    assert.deepEqual(cell(rgba, 7, 9), swatch(rgba, 7));
    assert.deepEqual(cell(rgba, 6, 9), swatch(rgba, 0), 'only that cell');
    assert.deepEqual(cell(rgba, 7, 8), swatch(rgba, 0), 'only that cell');
});

test('a color bar click changes the canvas color', async () => {
    const before = swatch(snapshots['grid-click'], 40);
    const rgba = await playUntil('bar-click');
    const now = swatch(rgba, 40);
    assert.notEqual(before[0], 0);
    assert.deepEqual(now, [0, before[1], before[2]], 'color 40 lost its red, nothing else');
    assert.deepEqual(cell(rgba, 12, 2), now, 'the cell painted in color 40 shows it too');
    assert.deepEqual(swatch(rgba, 41), swatch(snapshots['grid-click'], 41));
});

test('s saves, and the saved tiles are there after a reload', async () => {
    await playUntil('saved');
    await waitForStorage();
    // The browser's storage holds the set the folder holds, and nothing but data files.
    const entries = await h.storedEntries(page);
    const folder = await h.folderFiles(page);
    for (const [name, size] of [
        ['til16-16.til', 65536],
        ['map8-8.dat', 64],
        ['mode13h.pal', 768],
    ]) {
        const entry = entries[h.folder + '/' + name];
        assert.ok(entry && entry.bytes, name + ' is stored');
        assert.equal(entry.bytes.length, size);
        assert.ok(entry.bytes.equals(folder[name]), name + ' as saved');
    }
    assert.deepEqual(
        Object.keys(entries).filter(
            (k) =>
                k.startsWith(h.folder + '/') &&
                !/\/(til16-16\.til|map8-8\.dat|mode13h\.pal|fnt8-8\.fnt)$/.test(k),
        ),
        [],
        'no temporary entry',
    );

    const rgba = await playUntil('loaded'); // a reload, p, l
    assert.ok((await page.evaluate(() => window.tileEditor.passes)) < 400, 'a fresh program');
    assert.deepEqual(cell(rgba, 2, 1), swatch(rgba, 7));
    assert.deepEqual(cell(rgba, 7, 9), swatch(rgba, 7));
    assert.deepEqual(cell(rgba, 12, 2), swatch(rgba, 40));
    assert.equal(swatch(rgba, 40)[0], 0, 'the saved palette came back too');
});

test('a download gives the saved tile set', async () => {
    const saved = readFileSync(path.join(referenceDir, 'files/til16-16.til'));
    const download = async (name) => {
        const [file] = await Promise.all([
            page.waitForEvent('download'),
            page.click(`[data-download="${name}"]`),
        ]);
        assert.equal(file.suggestedFilename(), name);
        return readFileSync(await file.path());
    };
    const tiles = await download('til16-16.til');
    assert.equal(tiles.length, 65536);
    assert.equal(tiles[1 * 16 + 2], 7);
    assert.equal(tiles[9 * 16 + 7], 7);
    assert.equal(tiles[2 * 16 + 12], 40);
    assert.ok(tiles.equals(saved), 'the same bytes as the headless run saved');
    const map = await download('map8-8.dat');
    assert.ok(map.equals(readFileSync(path.join(referenceDir, 'files/map8-8.dat'))));
});

test('an uploaded tile set is what l loads, and it stays after a reload', async () => {
    const tiles = Buffer.alloc(65536, 9);
    tiles[5 * 16 + 5] = 44;
    await page.setInputFiles('#upload', {
        name: 'mine.til',
        mimeType: 'application/octet-stream',
        buffer: tiles,
    });
    await page.waitForFunction(() =>
        document.getElementById('status').textContent.includes('til16-16.til'),
    );
    await waitForStorage();
    const check = async () => {
        await page.keyboard.press('l');
        await h.settle(page, idlePasses);
        const rgba = await h.canvasPixels(page);
        assert.deepEqual(cell(rgba, 5, 5), swatch(rgba, 44));
        assert.deepEqual(cell(rgba, 9, 3), swatch(rgba, 9));
    };
    await check();
    await page.reload();
    await h.waitForEditor(page);
    await check();
});

test('keys give the getch codes the desktop gives', async () => {
    const table = [
        [{ key: 'a' }, [97]],
        [{ key: 'A', shiftKey: true }, [65]],
        [{ key: '+', shiftKey: true }, [43]],
        [{ key: '<', shiftKey: true }, [60]],
        [{ key: ' ' }, [32]],
        [{ key: 'Escape' }, [27]],
        [{ key: 'Enter' }, [13]],
        [{ key: 'Enter', altKey: true }, []], // Alt+Enter: full screen instead
        [{ key: 'Backspace' }, [8]],
        [{ key: 'Tab' }, [9]],
        [{ key: 'Tab', shiftKey: true }, [0, 0x0f]],
        [{ key: 'a', ctrlKey: true }, [1]],
        [{ key: 'Z', ctrlKey: true, shiftKey: true }, [30]], // redo, a code of its own
        [{ key: 'z', ctrlKey: true }, [26]],
        [{ key: 'y', ctrlKey: true }, [25]],
        [{ key: 'z', metaKey: true }, [26]], // Cmd+Z, undo on a Mac
        [{ key: 'z', metaKey: true, shiftKey: true }, [30]],
        [{ key: 'c', metaKey: true }, [3]], // Cmd+C and Cmd+V copy and paste a tile on a Mac
        [{ key: 'v', metaKey: true }, [22]],
        [{ key: 'c', ctrlKey: true }, [3]],
        [{ key: 'v', ctrlKey: true }, [22]],
        [{ key: 'x', metaKey: true }, []], // the system's own
        [{ key: 'ArrowUp' }, [0, 0x48]],
        [{ key: 'ArrowDown' }, [0, 0x50]],
        [{ key: 'ArrowLeft' }, [0, 0x4b]],
        [{ key: 'ArrowRight' }, [0, 0x4d]],
        [{ key: 'PageUp' }, [0, 0x49]],
        [{ key: 'PageDown' }, [0, 0x51]],
        [{ key: 'Home' }, [0, 0x47]],
        [{ key: 'End' }, [0, 0x4f]],
        [{ key: 'Insert' }, [0, 0x52]],
        [{ key: 'Delete' }, [0, 0x53]],
        [{ key: 'F1' }, [0, 0x3b]],
        [{ key: 'F10' }, [0, 0x44]],
        [{ key: 'F11' }, []],
        [{ key: 'x', altKey: true }, []], // Alt+letter has no character
        [{ key: '@', ctrlKey: true, altKey: true }, [64]], // AltGr types its character
        [{ key: 'é' }, []], // not ASCII
        [{ key: 'Shift', shiftKey: true }, []],
        [{ key: 'Dead' }, []],
    ];
    for (const [init, codes] of table)
        assert.deepEqual(
            await page.evaluate((i) => window.tileEditor.keyCodes(i), init),
            codes,
            JSON.stringify(init),
        );
});

test('the page keeps the keys the editor uses, and the right button opens no menu', async () => {
    await page.evaluate(() => {
        window.seen = [];
        window.addEventListener('keydown', (e) => window.seen.push([e.key, e.defaultPrevented]));
        document.addEventListener('contextmenu', (e) =>
            window.seen.push(['menu', e.defaultPrevented]),
        );
    });
    for (const key of ['ArrowDown', 'PageDown', 'Space', 'Home', 'f'])
        await page.keyboard.press(key);
    const at = await h.pagePoint(page, 60, 60);
    await page.mouse.click(at.x, at.y, { button: 'right' });
    const seen = await page.evaluate(() => window.seen);
    assert.deepEqual(seen, [
        ['ArrowDown', true],
        ['PageDown', true],
        [' ', true],
        ['Home', true],
        ['f', true],
        ['menu', true],
    ]);
    assert.equal(await page.evaluate(() => window.scrollY), 0);
});

test('Esc asks while changes are unsaved, Esc again ends the run, Enter starts it again', async () => {
    await page.keyboard.press('z'); // a noise fill: a change not saved
    await h.settle(page, idlePasses);
    assert.equal(await page.title(), 'Tile Editor *');
    await page.keyboard.press('Escape');
    await h.settle(page, idlePasses);
    assert.ok(await page.evaluate(() => window.tileEditor.running), 'one Esc only asks');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !window.tileEditor.running, null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.tileEditor.mode), 3);
    assert.ok(await page.locator('#overlay').isVisible());
    await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
    await h.waitForEditor(page);
    assert.ok(await page.evaluate(() => window.tileEditor.running));
});

//------------------------------------------------------------------------------------
// Taps and short clicks, in a page of their own (a touch screen, fresh storage)
//------------------------------------------------------------------------------------
test('a tap paints, a click without a pause paints, a long press is the right button', async () => {
    const touchContext = await browser.newContext({
        viewport: { width: 1000, height: 700 },
        hasTouch: true,
    });
    try {
        const tab = await touchContext.newPage();
        tab.on('pageerror', (e) => console.error('page error:', e.message));
        await tab.goto(server.url);
        await h.waitForEditor(tab);
        // The page says whether the browser keeps its storage for good.
        await tab.waitForFunction(
            () =>
                /^Files kept in this browser \(persistent storage (granted|not granted)/.test(
                    document.getElementById('storage').textContent,
                ),
            null,
            { timeout: 10000 },
        );
        await h.settle(tab, idlePasses);
        const at = (x, y) => h.pagePoint(tab, 8 * x + 4, 8 * y + 4); // grid cell (x, y)
        const session = await touchContext.newCDPSession(tab);
        const touch = (type, p) =>
            session.send('Input.dispatchTouchEvent', {
                type,
                touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y }],
            });

        let p = await at(3, 4);
        await tab.touchscreen.tap(p.x, p.y);
        await h.settle(tab, afterClickPasses);
        p = await at(5, 4);
        await tab.mouse.move(p.x, p.y);
        await tab.mouse.down();
        await tab.mouse.up();
        await h.settle(tab, afterClickPasses);
        // The editor draws its pointer where the finger or the mouse was: off the grid first.
        const awayPointer = async () => {
            const q = await h.pagePoint(tab, 316, 2);
            await tab.mouse.move(q.x, q.y);
            await h.settle(tab, idlePasses);
        };
        await awayPointer();
        let rgba = await h.canvasPixels(tab);
        assert.deepEqual(cell(rgba, 3, 4), swatch(rgba, 7), 'the tap painted its cell');
        assert.deepEqual(cell(rgba, 5, 4), swatch(rgba, 7), 'the short click painted its cell');
        assert.deepEqual(cell(rgba, 4, 4), swatch(rgba, 0), 'nothing between them');

        // A long press on a blank cell picks its color (0); a tap then paints with it.
        p = await at(9, 9);
        await touch('touchStart', p);
        await tab.waitForTimeout(900);
        await touch('touchEnd', p);
        await h.settle(tab, afterClickPasses);
        await awayPointer();
        rgba = await h.canvasPixels(tab);
        assert.deepEqual(cell(rgba, 9, 9), swatch(rgba, 0), 'the long press painted nothing');
        p = await at(3, 4);
        await tab.touchscreen.tap(p.x, p.y);
        await h.settle(tab, afterClickPasses);
        await awayPointer();
        rgba = await h.canvasPixels(tab);
        assert.deepEqual(cell(rgba, 3, 4), swatch(rgba, 0), 'painted with the picked color');
    } finally {
        await touchContext.close();
    }
});

test('Tab reaches every control and leaves it; a click on the screen gives the editor the keys', async () => {
    await h.waitForEditor(page);
    const focused = () =>
        page.evaluate(() => {
            const e = document.activeElement;
            return e.id || e.dataset.download || e.tagName;
        });
    await page.focus('#screen-canvas');
    const order = [
        'screen-canvas',
        'til16-16.til',
        'map8-8.dat',
        'mode13h.pal',
        'fnt8-8.fnt',
        'upload-button',
    ];
    const names = await page.evaluate(() =>
        Array.from(document.querySelectorAll('[data-download]'), (b) => b.dataset.download),
    );
    assert.deepEqual(order.slice(1, -1).sort(), names.slice().sort());
    // Every control of the page, in the order of the page: the screen, then each button
    // (those of the help are there only while it is open, the take-over button only while
    // another tab has the files).
    const expected = await page.evaluate(() =>
        Array.from(document.querySelectorAll('#screen-canvas, button'), (e) => e)
            .filter((e) => !e.closest('dialog:not([open])') && !e.closest('[hidden]'))
            .map((e) => e.id || e.dataset.download),
    );
    assert.equal(expected[0], 'screen-canvas');
    for (const id of [...order, 'help-button'])
        assert.ok(expected.includes(id), `${id} is one of the controls`);
    assert.ok(expected.indexOf('upload-button') > expected.indexOf(names[names.length - 1]));
    assert.equal(await focused(), expected[0]);
    for (const id of expected.slice(1)) {
        await page.keyboard.press('Tab');
        assert.equal(await focused(), id);
    }
    // Past the last control the focus leaves the page's controls, and comes back to them.
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'BODY', 'Tab leaves the last control');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), expected[expected.length - 1]);
    for (const id of expected.slice(0, -1).reverse()) {
        await page.keyboard.press('Shift+Tab');
        assert.equal(await focused(), id);
    }
    // Backwards off the screen the browser takes the focus (to its own controls; with none,
    // as here, round to the page's last).
    await page.keyboard.press('Shift+Tab');
    assert.notEqual(await focused(), 'screen-canvas', 'Shift+Tab leaves the screen backwards');
    await page.focus('#screen-canvas');
    // On a button the keys are the page's: the editor sees none of them.
    await page.keyboard.press('Tab');
    assert.equal(await focused(), expected[1]);
    await page.evaluate(() => {
        window.seen = [];
        window.addEventListener('keydown', (e) => window.seen.push([e.key, e.defaultPrevented]));
    });
    // The Shift of the Shift+Tab that left the screen was pressed on it, so the editor got
    // the shift flags it changed: under load they may still be queued here, so the queue is
    // let empty before the key.
    await page.waitForFunction(() => window.tileEditor.pendingInput === 0);
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => window.tileEditor.pendingInput), 0);
    assert.deepEqual(await page.evaluate(() => window.seen), [['ArrowDown', false]]);
    const at = await h.pagePoint(page, 250, 100);
    await page.mouse.click(at.x, at.y);
    assert.equal(await focused(), 'screen-canvas');
    assert.equal(
        await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle),
        'solid',
        'the focus ring shows',
    );
    await h.settle(page, afterClickPasses);
    // The key reaches the editor: the cursor ring moves down from cell (0, 0) to (0, 1).
    const ring = (rgba, x, y) => h.pixel(rgba, 8 * x + 5, 8 * y + 5);
    let rgba = await h.canvasPixels(page);
    assert.deepEqual(ring(rgba, 0, 1), swatch(rgba, 0), 'no ring at (0, 1) yet');
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await page.evaluate(() => window.seen), [
        ['ArrowDown', false],
        ['ArrowDown', true],
    ]);
    await h.settle(page, idlePasses);
    rgba = await h.canvasPixels(page);
    assert.deepEqual(ring(rgba, 0, 1), swatch(rgba, 7), 'the ring moved down');
});

test('a Tab that leaves the screen is not also given to the editor', async () => {
    // Esc with unsaved changes asks; any other key the editor takes would take the question
    // back, so a second Esc after a Tab out and a click back ends the run only if the
    // editor never saw the Tab.
    await page.focus('#screen-canvas');
    await page.keyboard.press('z');
    await h.settle(page, idlePasses);
    await page.keyboard.press('Escape');
    await h.settle(page, idlePasses);
    assert.ok(await page.evaluate(() => window.tileEditor.running), 'one Esc only asks');
    await page.keyboard.press('Tab');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'screen-canvas');
    const at = await h.pagePoint(page, 316, 2);
    await page.mouse.click(at.x, at.y);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen-canvas');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !window.tileEditor.running, null, { timeout: 10000 });
    await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
    await h.waitForEditor(page);
});
