// The page's start: its first picture is the program's screen, drawn in the task the program
// starts in (nothing cleared first, no wait for the display before it); what can wait (the
// help's lists, the question of the storage) comes after it; the screen has the focus and
// the picture its scale without a click; the program's code is fetched once.
//
// Needs the page (emcmake build, build-web/web); scripts/ci-web.sh builds it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

let server, browser, close;

before(async () => {
    ({ server, browser, close } = await h.openBrowser());
});

after(() => close && close());

// Runs in the page before its scripts: every picture drawn on a canvas with its number of
// colors (up to 9), and whether it was drawn in the task the program's runtime started in.
function watchStart() {
    const seen = { draws: [], started: false, startTask: false };
    Object.defineProperty(window, 'startWatch', { value: seen });
    window.Module = {
        onRuntimeInitialized: () => {
            seen.started = true;
            seen.startTask = true;
            // Runs as soon as the task ends, ahead of any task the program would queue.
            const channel = new MessageChannel();
            channel.port1.onmessage = () => {
                seen.startTask = false;
            };
            channel.port2.postMessage(0);
        },
    };
    const proto = CanvasRenderingContext2D.prototype;
    const put = proto.putImageData;
    proto.putImageData = function (image, ...rest) {
        const words = new Uint32Array(image.data.buffer);
        const colors = new Set();
        for (let i = 0; i < words.length && colors.size < 9; ++i) colors.add(words[i]);
        seen.draws.push({
            colors: colors.size,
            afterStart: seen.started,
            inStartTask: seen.startTask,
            helpBuilt: document.querySelectorAll('#help-keys tbody tr').length > 0,
        });
        return put.call(this, image, ...rest);
    };
    const fill = proto.fillRect;
    proto.fillRect = function (...args) {
        seen.draws.push({ colors: 1, afterStart: seen.started, fill: true });
        return fill.apply(this, args);
    };
}

test('the first picture is the program screen, drawn as the program starts', async () => {
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    try {
        await context.addInitScript(watchStart);
        const page = await context.newPage();
        page.on('pageerror', (e) => console.error('page error:', e.message));
        await page.goto(server.url);
        await h.waitForEditor(page);
        const seen = await page.evaluate(() => window.startWatch);
        assert.ok(seen.draws.length >= 1);
        const first = seen.draws[0];
        assert.equal(first.fill, undefined, 'no cleared canvas before the picture');
        assert.ok(first.colors > 8, `the program's screen, not a cleared one (${first.colors})`);
        assert.equal(first.afterStart, true);
        assert.equal(first.inStartTask, true, 'no wait between the start and the first frame');
        assert.equal(first.helpBuilt, false, "the help's lists wait for the first frame");

        // The rest comes without a click or a key.
        await page.waitForFunction(
            () => document.querySelectorAll('#help-keys tbody tr').length > 0,
            null,
            { timeout: 10000 },
        );
        assert.equal(await page.isVisible('#help-waiting'), false);
        await page.waitForFunction(
            () => /\(persistent storage/.test(document.getElementById('storage').textContent),
            null,
            { timeout: 10000 },
        );
        assert.equal(await page.evaluate(() => document.activeElement.id), 'screen-canvas');
        // 1000 x 700 less the button bar: 3 whole device pixels per picture pixel.
        assert.equal(await page.evaluate(() => window.tileEditor.scale), 3);
        const fetched = await page.evaluate(
            () =>
                performance
                    .getEntriesByType('resource')
                    .filter((r) => r.name.endsWith('/tile-editor.wasm')).length,
        );
        assert.equal(fetched, 1, "the program's code is fetched once");
    } finally {
        await context.close();
    }
});

test('keys typed at once after the first frame reach the editor', async () => {
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    try {
        const page = await context.newPage();
        page.on('pageerror', (e) => console.error('page error:', e.message));
        await page.goto(server.url);
        await h.waitForEditor(page);
        const shown = await h.canvasPixels(page);
        await page.keyboard.press('PageDown'); // the strip moves away from the current tile
        await h.settle(page);
        assert.ok(!shown.equals(await h.canvasPixels(page)), 'the editor took the key');
    } finally {
        await context.close();
    }
});
