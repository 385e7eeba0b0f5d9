// The browser page's first frame: milliseconds from the start of navigation to the first
// present of the program (the screen set_screen drew, with its labels and colors), over cold
// loads in headless Chromium. Each load is a fresh browser context: no HTTP cache, no
// compiled code kept, empty storage. Prints every load, then one Markdown table row per
// page, as the other benchmark programs do.
//
//   node bench/web/first_frame.mjs [LOADS [NAME=FOLDER ...]]
//
// LOADS defaults to 5; without pages, the one in build-web/web. Several pages are loaded in
// turn (one load of each, LOADS rounds), so a machine that slows down slows them alike.
// Needs the page (scripts/web.sh --build) and tests/web's node modules (npm ci there).
import path from 'node:path';
import * as h from '../../tests/web/harness.mjs';

const loads = Number(process.argv[2] || 5);
const pages = process.argv.slice(3).map((arg) => {
    const at = arg.indexOf('=');
    return { name: arg.slice(0, at), dir: path.resolve(arg.slice(at + 1)) };
});
if (pages.length === 0) pages.push({ name: '', dir: h.pageDir });

const browser = await h.launch();
for (const p of pages) {
    p.server = await h.serve(p.dir);
    p.times = [];
    p.plain = 0; // first frames that did not show the program's screen
}
try {
    for (let i = 0; i < loads; ++i) {
        for (const p of pages) {
            const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
            const page = await context.newPage();
            await page.goto(p.server.url);
            await h.waitForEditor(page);
            const info = await page.evaluate(() => ({
                ms: window.tileEditor.firstFrameMs,
                colors: window.tileEditor.firstFrameColors,
            }));
            // The program's screen shows dozens of colors, a cleared one a single one. (A page
            // that does not count them is taken at its word.)
            if (info.colors !== undefined && info.colors <= 8) ++p.plain;
            p.times.push(info.ms);
            console.log(
                `${p.name || 'page'} load ${i + 1}: first frame ${info.ms.toFixed(1)} ms` +
                    (info.colors === undefined ? '' : `, ${info.colors} colors`),
            );
            await context.close();
        }
    }
} finally {
    await browser.close();
    for (const p of pages) await p.server.close();
}
for (const p of pages) {
    const sorted = [...p.times].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    const verdict = median < 50 && p.plain === 0 ? 'met' : 'missed';
    const name = p.name ? `, ${p.name}` : '';
    console.log(
        `| browser page, first frame after navigation start (headless Chromium, median of ` +
            `${loads} cold loads${name}; all ${sorted.map((t) => t.toFixed(0)).join(', ')}) | ` +
            `${median.toFixed(1)} ms | - | - | under 50 ms | ${verdict} |`,
    );
}
