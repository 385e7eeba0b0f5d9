// The page's help and status line in Debian's Chromium: F1 and the Help button open a list
// of every key and mouse action, built from the program's own tables (held here to the
// native build's --help); keys typed while it is open never reach the editor; the status
// line under the screen says what the message row says.
//
// Needs the page (build-web/web) and the native helper build (build-webnative);
// scripts/ci-web.sh builds both.
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import * as h from './harness.mjs';

let server, browser, close, context, page;

// The help of the native build, split as it prints its lists: the key rows as
// [keys, does], the mouse rows as [where, left, right] ('' when the right button does
// nothing there).
function nativeHelp() {
    const text = execFileSync(path.join(h.nativeDir, 'tests/web/help_text'), { encoding: 'utf8' });
    const section = (first) => {
        const lines = text.split('\n');
        const at = lines.findIndex((l) => l.startsWith(first));
        assert.ok(at >= 0, `the help has a section "${first}"`);
        const end = lines.indexOf('', at);
        return lines.slice(at + 1, end);
    };
    const keys = section('Keys:').map((line) => {
        const m = /^ {2}(\S.*?) {2,}(\S.*)$/.exec(line);
        assert.ok(m, `a key line: "${line}"`);
        return [m[1], m[2]];
    });
    const mouse = [];
    for (const line of section('Mouse')) {
        const row = /^ {2}(\S.*?) {2,}left: (.*)$/.exec(line);
        const right = /^ +right: (.*)$/.exec(line);
        if (row) mouse.push([row[1], row[2], '']);
        else if (right && mouse.length) mouse[mouse.length - 1][2] = right[1];
        else assert.fail(`a mouse line: "${line}"`);
    }
    return { keys, mouse };
}

// The rows of a table of the help as the user reads them, cell by cell.
function shownRows(selector) {
    return page.$$eval(`${selector} tbody tr`, (rows) =>
        rows.map((r) => Array.from(r.cells, (c) => c.textContent)),
    );
}

const helpOpen = () => page.evaluate(() => document.getElementById('help').open);
const focused = () => page.evaluate(() => document.activeElement.id);
const message = () => page.evaluate(() => document.getElementById('message').textContent);

async function press(key) {
    await page.keyboard.press(key);
    await h.settle(page);
}

before(async () => {
    ({ server, browser, close } = await h.openBrowser());
    context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.goto(server.url);
    await h.waitForEditor(page);
    await page.focus('#screen-canvas');
    await press('p'); // cycling off: the canvas changes only when the editor acts
});

// Each test starts with the help closed and the keys at the editor, whatever the last one
// left behind.
beforeEach(async () => {
    if (page && (await helpOpen()))
        await page.evaluate(() => document.getElementById('help').close());
    if (page) await page.focus('#screen-canvas');
});

after(() => close && close());

test('F1 opens the help, and it lists every key and mouse row the editor has', async () => {
    await page.evaluate(() => {
        window.seen = [];
        window.addEventListener('keydown', (e) => window.seen.push([e.key, e.defaultPrevented]));
    });
    assert.equal(await helpOpen(), false);
    await page.keyboard.press('F1');
    assert.equal(await helpOpen(), true);
    assert.deepEqual(
        await page.evaluate(() => window.seen),
        [['F1', true]],
        "the browser's own F1 is prevented",
    );

    const native = nativeHelp();
    assert.ok(native.keys.length >= 10 && native.mouse.length >= 5, 'the help was read');
    assert.deepEqual(await shownRows('#help-keys'), native.keys);
    const mouse = (await shownRows('#help-mouse')).map((r) =>
        r.map((c) => (c === '\u2014' ? '' : c)),
    );
    assert.deepEqual(mouse, native.mouse);
    // The keys typed as characters are marked as keys, the buttons' names as names.
    assert.deepEqual(
        await page.$$eval('#help-keys tbody tr:nth-child(3) kbd', (k) =>
            k.map((e) => e.textContent),
        ),
        ['g'],
    );
    assert.ok(
        (await page.$$eval('#help-mouse tbody code', (c) => c.map((e) => e.textContent))).includes(
            'z_fill',
        ),
    );

    assert.equal(await page.isVisible('#help-waiting'), false);

    await page.keyboard.press('Escape');
    assert.equal(await helpOpen(), false);
    assert.equal(await focused(), 'screen-canvas', 'the keys go back to the editor');
});

// Before the program runs there are no tables to read: the help says so, and fills itself
// in as soon as the editor starts.
test('F1 while the program is still on its way opens the help, which fills in when it runs', async () => {
    const early = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    try {
        let release;
        const held = new Promise((done) => {
            release = done;
        });
        await early.route('**/tile-editor.wasm', async (route) => {
            await held;
            await route.continue();
        });
        const tab = await early.newPage();
        tab.on('pageerror', (e) => console.error('page error:', e.message));
        await tab.goto(server.url, { waitUntil: 'domcontentloaded' });
        await tab.waitForFunction(() => window.tileEditor !== undefined);
        await tab.keyboard.press('F1');
        assert.equal(await tab.evaluate(() => document.getElementById('help').open), true);
        assert.equal(await tab.isVisible('#help-waiting'), true);
        assert.equal(await tab.locator('#help-keys tbody tr').count(), 0);
        release();
        await h.waitForEditor(tab);
        assert.equal(await tab.isVisible('#help-waiting'), false);
        assert.equal(await tab.locator('#help-keys tbody tr').count(), nativeHelp().keys.length);
        assert.equal(
            await tab.evaluate(() => document.getElementById('help').open),
            true,
            'it stays open',
        );
    } finally {
        await early.close();
    }
});

// PgDn scrolls the strip away from the current tile, and any key that is no command brings
// it back one tile: a key that reaches the editor shows on the canvas.
test('keys pressed while the help is open do not reach the editor; after Esc they do', async () => {
    await press('PageDown');
    const scrolled = await h.canvasPixels(page);
    const title = await page.title();

    await page.keyboard.press('F1');
    assert.equal(await helpOpen(), true);
    for (const key of ['f', 'z', 'ArrowDown', 'Space', 'x', 'Control+z', 'F1', 'Enter']) {
        if (!(await helpOpen())) await page.keyboard.press('F1'); // Enter on Close closes it
        await page.keyboard.press(key);
    }
    if (!(await helpOpen())) await page.keyboard.press('F1');
    await page.keyboard.press('Escape'); // closes the help, and is no Esc of the editor's
    assert.equal(await helpOpen(), false);
    await h.settle(page);
    assert.ok(scrolled.equals(await h.canvasPixels(page)), 'the editor saw none of the keys');
    assert.equal(await page.title(), title, 'nothing changed');
    assert.ok(await page.evaluate(() => window.tileEditor.running));
    assert.equal(await message(), '', 'no question of the quit guard');

    assert.equal(await focused(), 'screen-canvas');
    await press('x'); // no command: the strip comes back
    assert.ok(!scrolled.equals(await h.canvasPixels(page)), 'the editor has the keys again');
});

test('the Help button, reached with Tab, opens the help; Close closes it', async () => {
    await page.focus('#screen-canvas');
    const controls = await page.evaluate(() => document.querySelectorAll('#bar button').length);
    for (let i = 0; i < controls && (await focused()) !== 'help-button'; ++i)
        await page.keyboard.press('Tab');
    assert.equal(await focused(), 'help-button');
    await page.keyboard.press('Shift+Tab'); // and it is left as it was reached
    assert.notEqual(await focused(), 'help-button');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'help-button');
    await page.keyboard.press('Enter');
    assert.equal(await helpOpen(), true);
    assert.equal(await focused(), 'help-close', 'the focus is in the help');
    await page.click('#help-close');
    assert.equal(await helpOpen(), false);
    assert.equal(await focused(), 'screen-canvas');

    await page.click('#help-button');
    assert.equal(await helpOpen(), true);
    // Its table of keys is what the first opening showed: built once, from the program.
    assert.deepEqual(await shownRows('#help-keys'), nativeHelp().keys);
    await page.keyboard.press('Escape');
    assert.equal(await helpOpen(), false);
});

test('the status line says what the message row says: saved, saved again, loaded', async () => {
    const line = await page.evaluate(() => {
        const l = document.getElementById('status-line');
        return {
            live: l.getAttribute('aria-live'),
            message: l.contains(document.getElementById('message')),
            storage: l.contains(document.getElementById('storage')),
        };
    });
    assert.deepEqual(line, { live: 'polite', message: true, storage: true });
    // Every text the message takes, in order.
    await page.evaluate(() => {
        window.messages = [];
        new MutationObserver(() =>
            window.messages.push(document.getElementById('message').textContent),
        ).observe(document.getElementById('message'), {
            childList: true,
            characterData: true,
            subtree: true,
        });
    });
    await page.focus('#screen-canvas');
    assert.equal(await message(), '');
    await press('s');
    assert.equal(await message(), 'saved');
    await press('s'); // within the row's 4 s: the same text, a new message
    await page.waitForFunction(() => window.messages.length >= 3);
    assert.deepEqual(await page.evaluate(() => window.messages.slice(0, 3)), [
        'saved',
        '',
        'saved',
    ]);
    // It goes when the row is put back.
    await page.waitForFunction(() => document.getElementById('message').textContent === '', null, {
        timeout: 15000,
    });
    await press('l');
    assert.equal(await message(), 'loaded');
});

// The room the screen gets is what the bars leave: a status line that grew with the text of
// every save would shrink the screen, or change its scale, each time. The message and the
// storage keep their room; what the page says after an upload is shown whole.
test("the status line keeps its height through messages and storage, and shows the page's word whole", async () => {
    const frames = () =>
        page.evaluate(
            () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
        );
    const measure = async () => {
        await frames();
        return page.evaluate(() => {
            const box = document.getElementById('screen-canvas').getBoundingClientRect();
            return {
                line: document.getElementById('status-line').getBoundingClientRect().height,
                canvas: [box.x, box.y, box.width, box.height],
                scale: window.tileEditor.scale,
            };
        });
    };
    const long = 'a text far too long for one line '.repeat(30);
    const kept = await page.evaluate(() =>
        ['status', 'storage'].map((id) => document.getElementById(id).textContent),
    );
    const before = await measure();
    try {
        await page.evaluate((text) => {
            document.getElementById('storage').textContent = text;
        }, long);
        assert.deepEqual(await measure(), before, 'a long storage text moves nothing');
        await page.focus('#screen-canvas');
        await press('s');
        assert.equal(await message(), 'saved');
        assert.deepEqual(await measure(), before, 'a message moves nothing');

        await page.evaluate((text) => {
            document.getElementById('status').textContent = text;
        }, long);
        await frames();
        const shown = await page.evaluate(() => {
            const e = document.getElementById('status'),
                r = e.getBoundingClientRect();
            const line = document.getElementById('status-line').getBoundingClientRect();
            return {
                cut: e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight,
                inside: r.top >= line.top && r.bottom <= line.bottom,
                lines: r.height / parseFloat(getComputedStyle(e).lineHeight),
            };
        });
        assert.equal(shown.cut, false, "the page's word is not cut");
        assert.equal(shown.inside, true);
        assert.ok(shown.lines > 1.5, 'it takes the lines it needs');
    } finally {
        await page.evaluate(
            (texts) =>
                ['status', 'storage'].forEach((id, i) => {
                    document.getElementById(id).textContent = texts[i];
                }),
            kept,
        );
    }
});
