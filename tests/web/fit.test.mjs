// The page in Debian's Chromium at any zoom and with files from elsewhere: the picture stays
// sharp at every device pixel ratio and size, and re-fits when either changes; files dropped
// on the page are uploads; a file of another size than its kind's is taken and the status
// line says so; leaving with unsaved changes asks first.
//
// Needs the page (emcmake build, build-web/web); scripts/ci-web.sh builds it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const width = 320, height = 200;
const idlePasses = 8;

let server, browser;

before(async () => {
    server = await h.serve(h.pageDir);
    browser = await h.launch();
});

after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
});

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
        return { ratio: window.devicePixelRatio, scale: window.tileEditor.scale,
            canvas: r(document.getElementById('screen-canvas')),
            screen: r(document.getElementById('screen')),
            viewport: { width: innerWidth, height: innerHeight } };
    });
    const d = (v) => v * info.ratio;
    // The whole device pixels inside the screen's area.
    const room = {
        left: Math.ceil(d(info.screen.left) - 1e-3), top: Math.ceil(d(info.screen.top) - 1e-3),
        right: Math.floor(d(info.screen.right) + 1e-3),
        bottom: Math.floor(d(info.screen.bottom) + 1e-3),
    };
    room.width = room.right - room.left;
    room.height = room.bottom - room.top;
    return Object.assign(info, { room, device: {
        left: d(info.canvas.left), top: d(info.canvas.top),
        right: d(info.canvas.right), bottom: d(info.canvas.bottom) } });
}

// Checks from a device-pixel screenshot (PNG bytes from `shoot`) that every picture pixel
// is a scale x scale square of exactly its canvas color, with nothing blended at the edges;
// returns the layout.
async function checkSharp(page, what,
    shoot = () => page.screenshot({ scale: 'device', animations: 'disabled' })) {
    const info = await layout(page);
    const s = info.scale, box = info.device;
    assert.ok(Number.isInteger(s) && s >= 1, `${what}: scale ${s}`);
    // The largest whole scale that fits the room, and it does fit.
    assert.ok(width * s <= info.room.width && height * s <= info.room.height, `${what}: fits`);
    assert.ok(width * (s + 1) > info.room.width || height * (s + 1) > info.room.height,
        `${what}: scale ${s} is the largest that fits ${JSON.stringify(info.room)}`);
    // At whole device pixels, exactly the scaled size, in the middle of the room.
    for (const edge of ['left', 'top', 'right', 'bottom'])
        assert.ok(near(box[edge], Math.round(box[edge])), `${what}: ${edge} at ${box[edge]} device px`);
    assert.ok(near(box.right - box.left, width * s) && near(box.bottom - box.top, height * s),
        `${what}: ${box.right - box.left} x ${box.bottom - box.top} device px at scale ${s}`);
    const room = info.room;
    assert.ok(Math.abs((box.left - room.left) - (room.right - box.right)) <= 1.01, `${what}: centred across`);
    assert.ok(Math.abs((box.top - room.top) - (room.bottom - box.bottom)) <= 1.01, `${what}: centred down`);

    const before = await h.canvasPixels(page);
    const shot = h.readPng(await shoot());
    assert.deepEqual(await h.canvasPixels(page), before, `${what}: the picture stood still`);
    assert.equal(shot.width, Math.round(info.viewport.width * info.ratio), `${what}: device-pixel screenshot`);
    const x0 = Math.round(box.left), y0 = Math.round(box.top);
    const at = (x, y) => {
        const o = (y * shot.width + x) * 4;
        return [shot.rgba[o], shot.rgba[o + 1], shot.rgba[o + 2]];
    };
    let wrong = 0, first = null;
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
    assert.equal(wrong, 0, `${what}: ${wrong} device pixels differ from their picture pixel, ` +
        `first ${JSON.stringify(first)}`);
    // The device pixels just outside are the page's black: no soft edge spills over.
    const outside = [];
    for (let x = x0 - 1; x <= x0 + width * s; ++x) outside.push(at(x, y0 - 1), at(x, y0 + height * s));
    for (let y = y0; y < y0 + height * s; ++y) outside.push(at(x0 - 1, y), at(x0 + width * s, y));
    assert.ok(outside.every((c) => c[0] === 0 && c[1] === 0 && c[2] === 0),
        `${what}: the border around the picture is black`);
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
            t.diagnostic(`${what}: scale ${info.scale}, room ${info.room.width} x ${info.room.height}` +
                ` device px, canvas at ${info.device.left}, ${info.device.top}`);
        } finally {
            await context.close();
        }
    }
});

test('the picture re-fits when the window is resized and when the zoom changes', async (t) => {
    const { context, page } = await openEditor({ viewport: { width: 1000, height: 700 },
        deviceScaleFactor: 1 });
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
        const shoot = async () => Buffer.from((await session.send('Page.captureScreenshot',
            { format: 'png' })).data, 'base64');
        for (const ratio of [1.25, 2, 1.5, 1]) {
            const from = info.scale;
            const size = { width: Math.round(1400 / ratio), height: Math.round(960 / ratio) };
            await session.send('Emulation.setDeviceMetricsOverride',
                Object.assign({ deviceScaleFactor: ratio, mobile: false }, size));
            // Re-fitted: the canvas is again its scale's size in the new device pixels.
            await page.waitForFunction((r) => window.devicePixelRatio === r && Math.abs(
                document.getElementById('screen-canvas').getBoundingClientRect().width * r -
                320 * window.tileEditor.scale) < 0.02, ratio);
            info = await checkSharp(page, `zoomed to ${ratio}`, shoot);
            assert.equal(info.viewport.width, size.width);
            t.diagnostic(`zoomed to ${ratio} (${size.width} x ${size.height} CSS px): scale ` +
                `${from} -> ${info.scale}`);
        }
    } finally {
        await context.close();
    }
});
