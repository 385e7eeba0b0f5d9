// Takes the README's picture of the page (docs/web.png): a small tile set and map made here
// are uploaded through the page's button and loaded with l, a tile is picked for editing.
//
//   node screenshot.mjs [OUT.png]        (the page and build-webnative built, npm ci done)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const out = path.resolve(process.argv[2] || path.join(h.root, 'docs/web.png'));
const palette = readFileSync(path.join(h.nativeDir, 'data/mode13h.pal'));

// The palette entry closest to an 8-bit colour (among 1-247: 0 is the blank of new tiles,
// 248-255 cycle).
function nearest(r, g, b) {
    let best = 1,
        bestDistance = Infinity;
    for (let i = 1; i < 248; ++i) {
        const d =
            (palette[i * 3] * 4 - r) ** 2 +
            (palette[i * 3 + 1] * 4 - g) ** 2 +
            (palette[i * 3 + 2] * 4 - b) ** 2;
        if (d < bestDistance) [best, bestDistance] = [i, d];
    }
    return best;
}

// A small deterministic generator, so the picture is the same every time.
let seed = 12345;
function random(n) {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return (seed >> 8) % n;
}

const grass = [nearest(40, 140, 40), nearest(60, 170, 50), nearest(30, 110, 30)];
const water = [nearest(30, 70, 180), nearest(60, 110, 220), nearest(20, 50, 140)];
const sand = [nearest(220, 200, 120), nearest(200, 180, 100), nearest(235, 215, 150)];
const brick = nearest(170, 60, 40),
    mortar = nearest(150, 150, 140);
const stone = [nearest(120, 120, 120), nearest(100, 100, 100), nearest(140, 140, 135)];
const leaf = nearest(10, 75, 45),
    trunk = nearest(110, 70, 30);

function tileOf(pick) {
    const t = Buffer.alloc(256);
    for (let y = 0; y < 16; ++y) for (let x = 0; x < 16; ++x) t[y * 16 + x] = pick(x, y);
    return t;
}
const tiles = [
    tileOf(() => grass[random(3)]),
    tileOf((x, y) =>
        (x + 2 * Math.floor(y / 4)) % 8 === 0 && y % 4 === 1 ? water[1] : water[random(4) ? 0 : 2],
    ),
    tileOf((x, y) => (y % 4 === 3 || (x + (Math.floor(y / 4) % 2) * 4) % 8 === 0 ? mortar : brick)),
    tileOf(() => sand[random(3)]),
    tileOf(() => stone[random(3)]),
    tileOf((x, y) => {
        const dx = x - 7.5,
            dy = y - 6;
        if (dx * dx + dy * dy < 36) return random(5) ? leaf : grass[2];
        return x >= 6 && x <= 9 && y >= 10 ? trunk : grass[random(3)];
    }),
];
const tileSet = Buffer.alloc(65536);
tiles.forEach((t, i) => t.copy(tileSet, i * 256));

// An island: water round sand round grass, with trees, a brick house and a stone path.
const map = Buffer.from([
    1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 1, 1, 3, 0, 5, 0, 0, 3, 1, 1, 3, 0, 0, 2, 2, 3, 1,
    1, 3, 4, 4, 4, 2, 3, 1, 1, 3, 5, 0, 4, 0, 3, 1, 1, 1, 3, 3, 4, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
]);

const server = await h.serve(h.pageDir);
const browser = await h.launch();
try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    await page.goto(server.url);
    await h.waitForEditor(page);
    console.log(
        `first frame: ${(await page.evaluate(() => window.tileEditor.firstFrameMs)).toFixed(1)} ms`,
    );
    await page.setInputFiles('#upload', [
        { name: 'til16-16.til', mimeType: 'application/octet-stream', buffer: tileSet },
        { name: 'map8-8.dat', mimeType: 'application/octet-stream', buffer: map },
    ]);
    await page.keyboard.press('l');
    for (let i = 0; i < 5; ++i) await page.keyboard.press('>'); // the tree
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    await h.settle(page, 8);
    const at = await h.pagePoint(page, 70, 60);
    await page.mouse.move(at.x, at.y);
    await h.settle(page, 8);
    await page.screenshot({ path: out });
    console.log(`wrote ${out}`);
} finally {
    await browser.close();
    await server.close();
}
