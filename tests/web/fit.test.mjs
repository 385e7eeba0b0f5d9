// The page in Debian's Chromium at any zoom and with files from elsewhere: the picture stays
// sharp at every device pixel ratio and size, and re-fits when either changes; files dropped
// on the page are uploads; a file of another size than its kind's is taken and the status
// line says so; leaving with unsaved changes asks first.
//
// Needs the page (emcmake build, build-web/web); scripts/ci-web.sh builds it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const width = 320,
    height = 200;
const idlePasses = 8;

let server, browser, close;

before(async () => {
    ({ server, browser, close } = await h.openBrowser());
});

after(() => close && close());

// A page of its own (fresh storage) with the editor running in it; cycling is off, so the
// picture stands still while it is compared.
async function openEditor(options) {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.goto(server.url);
    await h.waitForEditor(page);
    await page.keyboard.press('p');
    await h.settle(page, idlePasses);
    return { context, page };
}

function swatch(rgba, color) {
    return h.pixel(rgba, 5 + 4 * (color % 32), 139 + 8 * Math.floor(color / 32));
}

//------------------------------------------------------------------------------------
// Sharp at any zoom
//------------------------------------------------------------------------------------
const near = (a, b) => Math.abs(a - b) < 0.02;

// Where the canvas lies in device pixels, and the scale the room allows.
async function layout(page) {
    const info = await page.evaluate(() => {
        const r = (e) => {
            const b = e.getBoundingClientRect();
            return { left: b.left, top: b.top, right: b.right, bottom: b.bottom };
        };
        return {
            ratio: window.devicePixelRatio,
            scale: window.tileEditor.scale,
            canvas: r(document.getElementById('screen-canvas')),
            screen: r(document.getElementById('screen')),
            viewport: { width: innerWidth, height: innerHeight },
        };
    });
    const d = (v) => v * info.ratio;
    // The whole device pixels inside the screen's area.
    const room = {
        left: Math.ceil(d(info.screen.left) - 1e-3),
        top: Math.ceil(d(info.screen.top) - 1e-3),
        right: Math.floor(d(info.screen.right) + 1e-3),
        bottom: Math.floor(d(info.screen.bottom) + 1e-3),
    };
    room.width = room.right - room.left;
    room.height = room.bottom - room.top;
    return Object.assign(info, {
        room,
        device: {
            left: d(info.canvas.left),
            top: d(info.canvas.top),
            right: d(info.canvas.right),
            bottom: d(info.canvas.bottom),
        },
    });
}

// Checks from a device-pixel screenshot (PNG bytes from `shoot`) that every picture pixel
// is a scale x scale square of exactly its canvas color, with nothing blended at the edges;
// returns the layout.
async function checkSharp(
    page,
    what,
    shoot = () => page.screenshot({ scale: 'device', animations: 'disabled' }),
) {
    const info = await layout(page);
    const s = info.scale,
        box = info.device;
    assert.ok(Number.isInteger(s) && s >= 1, `${what}: scale ${s}`);
    // The largest whole scale that fits the room, and it does fit.
    assert.ok(width * s <= info.room.width && height * s <= info.room.height, `${what}: fits`);
    assert.ok(
        width * (s + 1) > info.room.width || height * (s + 1) > info.room.height,
        `${what}: scale ${s} is the largest that fits ${JSON.stringify(info.room)}`,
    );
    // At whole device pixels, exactly the scaled size, in the middle of the room.
    for (const edge of ['left', 'top', 'right', 'bottom'])
        assert.ok(
            near(box[edge], Math.round(box[edge])),
            `${what}: ${edge} at ${box[edge]} device px`,
        );
    assert.ok(
        near(box.right - box.left, width * s) && near(box.bottom - box.top, height * s),
        `${what}: ${box.right - box.left} x ${box.bottom - box.top} device px at scale ${s}`,
    );
    const room = info.room;
    assert.ok(
        Math.abs(box.left - room.left - (room.right - box.right)) <= 1.01,
        `${what}: centred across`,
    );
    assert.ok(
        Math.abs(box.top - room.top - (room.bottom - box.bottom)) <= 1.01,
        `${what}: centred down`,
    );

    const before = await h.canvasPixels(page);
    const shot = h.readPng(await shoot());
    assert.deepEqual(await h.canvasPixels(page), before, `${what}: the picture stood still`);
    assert.equal(
        shot.width,
        Math.round(info.viewport.width * info.ratio),
        `${what}: device-pixel screenshot`,
    );
    const x0 = Math.round(box.left),
        y0 = Math.round(box.top);
    const at = (x, y) => {
        const o = (y * shot.width + x) * 4;
        return [shot.rgba[o], shot.rgba[o + 1], shot.rgba[o + 2]];
    };
    let wrong = 0,
        first = null;
    for (let py = 0; py < height; ++py) {
        for (let px = 0; px < width; ++px) {
            const want = h.pixel(before, px, py);
            for (let dy = 0; dy < s; ++dy) {
                for (let dx = 0; dx < s; ++dx) {
                    const got = at(x0 + px * s + dx, y0 + py * s + dy);
                    if (got[0] !== want[0] || got[1] !== want[1] || got[2] !== want[2]) {
                        ++wrong;
                        first ??= { px, py, dx, dy, got, want };
                    }
                }
            }
        }
    }
    assert.equal(
        wrong,
        0,
        `${what}: ${wrong} device pixels differ from their picture pixel, ` +
            `first ${JSON.stringify(first)}`,
    );
    // The device pixels just outside are the page's black: no soft edge spills over.
    const outside = [];
    for (let x = x0 - 1; x <= x0 + width * s; ++x)
        outside.push(at(x, y0 - 1), at(x, y0 + height * s));
    for (let y = y0; y < y0 + height * s; ++y) outside.push(at(x0 - 1, y), at(x0 + width * s, y));
    assert.ok(
        outside.every((c) => c[0] === 0 && c[1] === 0 && c[2] === 0),
        `${what}: the border around the picture is black`,
    );
    return info;
}

const zoomCases = [
    // [device pixel ratio, viewport in CSS px]
    [1, { width: 1000, height: 700 }],
    [1, { width: 700, height: 500 }],
    [1.25, { width: 1000, height: 700 }],
    [1.25, { width: 803, height: 611 }],
    [1.5, { width: 1000, height: 700 }],
    [1.5, { width: 777, height: 555 }],
    [2, { width: 1000, height: 700 }],
    [2, { width: 641, height: 433 }],
];

test('every picture pixel is a whole square of device pixels at every ratio and size', async (t) => {
    for (const [ratio, viewport] of zoomCases) {
        const { context, page } = await openEditor({ viewport, deviceScaleFactor: ratio });
        try {
            const what = `ratio ${ratio}, ${viewport.width} x ${viewport.height}`;
            const info = await checkSharp(page, what);
            t.diagnostic(
                `${what}: scale ${info.scale}, room ${info.room.width} x ${info.room.height}` +
                    ` device px, canvas at ${info.device.left.toFixed(2)}, ${info.device.top.toFixed(2)}`,
            );
        } finally {
            await context.close();
        }
    }
});

test('the picture re-fits when the window is resized and when the zoom changes', async (t) => {
    const { context, page } = await openEditor({
        viewport: { width: 1000, height: 700 },
        deviceScaleFactor: 1,
    });
    try {
        let info = await checkSharp(page, 'at first');
        const first = info.scale;
        await page.setViewportSize({ width: 1400, height: 960 });
        await page.waitForFunction((s) => window.tileEditor.scale !== s, first);
        info = await checkSharp(page, 'resized');
        t.diagnostic(`resized to 1400 x 960: scale ${first} -> ${info.scale}`);
        assert.ok(info.scale > first);

        // Zooming: the window keeps its size in device pixels, 1400 x 960 at ratio 1, and
        // its size in CSS pixels shrinks by the ratio. (The screenshots come from the same
        // session: the test driver's own would put its ratio back.)
        const session = await context.newCDPSession(page);
        const shoot = async () =>
            Buffer.from(
                (await session.send('Page.captureScreenshot', { format: 'png' })).data,
                'base64',
            );
        for (const ratio of [1.25, 2, 1.5, 1]) {
            const from = info.scale;
            const size = { width: Math.round(1400 / ratio), height: Math.round(960 / ratio) };
            await session.send(
                'Emulation.setDeviceMetricsOverride',
                Object.assign({ deviceScaleFactor: ratio, mobile: false }, size),
            );
            // Re-fitted: the canvas is again its scale's size in the new device pixels.
            await page.waitForFunction(
                (r) =>
                    window.devicePixelRatio === r &&
                    Math.abs(
                        document.getElementById('screen-canvas').getBoundingClientRect().width * r -
                            320 * window.tileEditor.scale,
                    ) < 0.02,
                ratio,
            );
            info = await checkSharp(page, `zoomed to ${ratio}`, shoot);
            assert.equal(info.viewport.width, size.width);
            t.diagnostic(
                `zoomed to ${ratio} (${size.width} x ${size.height} CSS px): scale ` +
                    `${from} -> ${info.scale}`,
            );
        }
    } finally {
        await context.close();
    }
});

//------------------------------------------------------------------------------------
// Files in and out
//------------------------------------------------------------------------------------
// Drags files over the page and lets go over `selector`, as a file manager does: enter,
// over, and the drop, each with the same DataTransfer holding the files.
async function dropFiles(page, selector, files, { drop = true } = {}) {
    const transfer = await page.evaluateHandle(
        (list) => {
            const t = new DataTransfer();
            for (const f of list) t.items.add(new File([new Uint8Array(f.bytes)], f.name));
            return t;
        },
        files.map((f) => ({ name: f.name, bytes: Array.from(f.bytes) })),
    );
    await page.dispatchEvent(selector, 'dragenter', { dataTransfer: transfer });
    await page.dispatchEvent(selector, 'dragover', { dataTransfer: transfer });
    const hinted = await page.locator('#drop-hint').isVisible();
    await page.dispatchEvent(selector, drop ? 'drop' : 'dragleave', { dataTransfer: transfer });
    return hinted;
}

const statusText = (page) => page.locator('#status').textContent();

async function load(page) {
    await page.keyboard.press('l');
    await h.settle(page, idlePasses);
    return h.canvasPixels(page);
}

// Pixel (x, y) of the tile in strip slot k (the strip starts at tile 0).
function stripPixel(rgba, k, x, y) {
    return h.pixel(rgba, 195 + 16 * k + x, 180 + y);
}

test('files dropped anywhere on the page are uploads: a tile set dropped on the bar loads', async () => {
    const { context, page } = await openEditor({ viewport: { width: 1000, height: 700 } });
    try {
        assert.equal(await page.locator('#drop-hint').isVisible(), false);
        // Dragged over and away again: the hint shows while the files are over the page.
        const tiles = Buffer.alloc(65536, 9);
        tiles[5 * 16 + 5] = 44;
        assert.equal(
            await dropFiles(page, '#bar', [{ name: 'a.til', bytes: tiles }], { drop: false }),
            true,
            'the hint shows while dragging',
        );
        assert.equal(
            await page.locator('#drop-hint').isVisible(),
            false,
            'gone when the drag left',
        );
        const before = await h.canvasPixels(page);
        assert.equal(await dropFiles(page, '#bar', [{ name: 'mine.til', bytes: tiles }]), true);
        await page.waitForFunction(() =>
            document.getElementById('status').textContent.startsWith('Replaced til16-16.til.'),
        );
        assert.equal(await page.locator('#drop-hint').isVisible(), false, 'gone after the drop');
        assert.deepEqual(await h.canvasPixels(page), before, 'nothing loaded before l');
        assert.doesNotMatch(await statusText(page), /bytes, not/, 'a whole tile set has no note');
        const rgba = await load(page);
        assert.deepEqual(h.pixel(rgba, 8 * 5 + 8, 8 * 5 + 8), swatch(rgba, 44));
        assert.deepEqual(h.pixel(rgba, 8 * 9 + 8, 8 * 3 + 8), swatch(rgba, 9));
        assert.deepEqual(stripPixel(rgba, 4, 8, 8), swatch(rgba, 9), 'tile 4 too');

        // A drop on the screen itself, of a file of no data kind and a map: the map is taken.
        const map = Buffer.alloc(64, 0);
        await dropFiles(page, '#screen-canvas', [
            { name: 'notes.txt', bytes: Buffer.from('hi') },
            { name: 'world.dat', bytes: map },
        ]);
        await page.waitForFunction(() =>
            document.getElementById('status').textContent.includes('map8-8.dat'),
        );
        assert.match(
            await statusText(page),
            /^Replaced map8-8\.dat\. .*Not a data file .*notes\.txt/,
        );
    } finally {
        await context.close();
    }
});

test('a file of another size is taken, loaded as far as it reaches, and the status line gives both sizes', async () => {
    const { context, page } = await openEditor({ viewport: { width: 1000, height: 700 } });
    try {
        // The program told the page the sizes the editor has for its files.
        const sizes = await page.evaluate(() => window.tileEditor.fileSizes);
        assert.deepEqual(sizes, {
            'til16-16.til': 65536,
            'map8-8.dat': 64,
            'mode13h.pal': 768,
            'fnt8-8.fnt': 2048,
        });
        const cases = [
            // [file, bytes, what the status line says of it (null: nothing)]
            ['t.til', 65536, null],
            [
                't.til',
                70000,
                'til16-16.til: 70000 bytes, not 65536 \u2014 l loads its first 65536.',
            ],
            ['m.dat', 10, 'map8-8.dat: 10 bytes, not 64 \u2014 l loads it as far as it reaches.'],
            ['p.pal', 0, 'mode13h.pal: 0 bytes, not 768 \u2014 l loads it as far as it reaches.'],
            [
                'f.fnt',
                4000,
                'fnt8-8.fnt: 4000 bytes, not 2048 \u2014 the editor reads its first 2048.',
            ],
            ['f.fnt', 2048, null],
        ];
        for (const [name, size, note] of cases) {
            await page.evaluate(() => {
                document.getElementById('status').textContent = '';
            });
            await dropFiles(page, '#screen', [{ name, bytes: Buffer.alloc(size, 1) }]);
            await page.waitForFunction(() => document.getElementById('status').textContent !== '');
            const text = await statusText(page);
            if (note === null)
                assert.doesNotMatch(text, /bytes, not/, `${name} of ${size} bytes: ${text}`);
            else assert.ok(text.includes(note), `${name} of ${size} bytes: ${text}`);
        }

        // A whole tile set of color 9, loaded; then a short one of color 21 over it.
        await dropFiles(page, '#screen', [{ name: 'whole.til', bytes: Buffer.alloc(65536, 9) }]);
        await page.waitForFunction(() =>
            document.getElementById('status').textContent.startsWith('Replaced til16-16.til.'),
        );
        let rgba = await load(page);
        assert.deepEqual(stripPixel(rgba, 3, 8, 14), swatch(rgba, 9));
        await dropFiles(page, '#screen', [{ name: 'short.til', bytes: Buffer.alloc(1000, 21) }]);
        await page.waitForFunction(() =>
            document.getElementById('status').textContent.includes('1000 bytes'),
        );
        assert.equal(
            await statusText(page),
            'Replaced til16-16.til. Press l in the editor to load. ' +
                'til16-16.til: 1000 bytes, not 65536 \u2014 l loads it as far as it reaches.',
        );
        rgba = await load(page);
        // 1000 bytes: tiles 0-2 whole, tile 3 up to row 14, column 7 (3 * 256 + 14 * 16 + 8).
        const c9 = swatch(rgba, 9),
            c21 = swatch(rgba, 21);
        assert.notDeepEqual(c9, c21);
        assert.deepEqual(
            h.pixel(rgba, 8 * 15 + 8, 8 * 15 + 8),
            c21,
            'the grid: tile 0, last pixel',
        );
        for (const [k, x, y, want] of [
            [1, 0, 0, c21],
            [2, 15, 15, c21],
            [3, 0, 0, c21],
            [3, 7, 14, c21],
            [3, 8, 14, c9],
            [3, 0, 15, c9],
            [4, 0, 0, c9],
            [6, 15, 15, c9],
        ])
            assert.deepEqual(stripPixel(rgba, k, x, y), want, `tile ${k}, pixel (${x}, ${y})`);
    } finally {
        await context.close();
    }
});

// Closes the page as a user closing the tab does (the page may ask first); resolves to the
// question the browser showed ('beforeunload'), answered with `answer`, or to null when the
// page closed without one.
async function closeTab(page, answer) {
    const asked = new Promise((resolve) =>
        page.once('dialog', async (d) => {
            const type = d.type();
            if (answer === 'stay') await d.dismiss();
            else await d.accept();
            resolve(type);
        }),
    );
    const closed = new Promise((resolve) => page.once('close', () => resolve(null)));
    await page.close({ runBeforeUnload: true });
    return Promise.race([asked, closed]);
}

test('leaving with unsaved changes asks first; after s, or with nothing changed, it does not', async () => {
    const { context, page } = await openEditor({ viewport: { width: 1000, height: 700 } });
    try {
        assert.equal(await page.evaluate(() => window.tileEditor.unsaved), false);
        await page.keyboard.press('z'); // a noise fill: a change not saved
        await h.settle(page, idlePasses);
        assert.equal(await page.title(), 'Tile Editor *');
        assert.equal(await page.evaluate(() => window.tileEditor.unsaved), true);
        assert.equal(await closeTab(page, 'stay'), 'beforeunload', 'asked before leaving');
        // Staying keeps the page and the editor's work.
        const passes = await h.passes(page);
        await page.keyboard.press('ArrowDown');
        await h.settle(page, idlePasses);
        assert.ok((await h.passes(page)) > passes, 'the editor still runs');
        assert.equal(await page.title(), 'Tile Editor *');

        await page.keyboard.press('s');
        await h.settle(page, idlePasses);
        assert.equal(await page.title(), 'Tile Editor');
        assert.equal(await page.evaluate(() => window.tileEditor.unsaved), false);
        assert.equal(
            await closeTab(page, 'stay'),
            null,
            'saved: the tab closes without a question',
        );
        assert.ok(page.isClosed());

        // A fresh page with nothing changed, and one whose change is undone, close at once.
        for (const keys of [[], ['z', 'Control+z']]) {
            const tab = await context.newPage();
            await tab.goto(server.url);
            await h.waitForEditor(tab);
            for (const key of keys) {
                await tab.keyboard.press(key);
                await h.settle(tab, idlePasses);
            }
            await tab.keyboard.press('ArrowRight'); // a key for the browser's user activation
            await h.settle(tab, idlePasses);
            assert.equal(await closeTab(tab, 'stay'), null, `after ${JSON.stringify(keys)}`);
        }
        // Unsaved again, and the question answered with leave: the tab goes.
        const tab = await context.newPage();
        await tab.goto(server.url);
        await h.waitForEditor(tab);
        await tab.keyboard.press('z');
        await h.settle(tab, idlePasses);
        assert.equal(await closeTab(tab, 'leave'), 'beforeunload');
        if (!tab.isClosed()) await tab.waitForEvent('close');
    } finally {
        await context.close();
    }
});
