// The browser page's first frame against its floors: milliseconds from the start of
// navigation to the first picture on the page's canvas (the first canvas that is not of one
// color), over cold loads in headless Chromium. Each load is a fresh browser context: no
// HTTP cache, no compiled code kept, empty storage. Two floor pages are loaded in the same
// rounds: a script that draws a 320 x 200 canvas (script-floor/), and the smallest
// Emscripten program that fills one (wasm-floor/, built with the page by scripts/web.sh);
// each page's figure is a ratio to the WebAssembly floor. Prints every load, then one
// Markdown table row per floor and per page, as the other benchmark programs do.
//
//   node bench/web/first_frame.mjs [LOADS [NAME=FOLDER ...]]
//
// LOADS defaults to 5; without pages, the one in build-web/web. All pages are loaded in
// turn (one load of each, LOADS rounds), so a machine that slows down slows them alike.
// Needs the page (scripts/web.sh --build) and tests/web's node modules (npm ci there).
//
// The moment is taken the same way in every page, from outside its scripts: each drawing
// call on a 2D canvas (putImageData, drawImage, fillRect) asks for a look at that canvas
// once the task that drew has ended, which is the first moment the browser can show what
// it drew; the first look that finds more than one color gives the time. Work the page does
// in the same task after drawing (tables, garbage collection) is counted, as it delays the
// picture on the screen.
import { existsSync } from 'node:fs';
import path from 'node:path';
import * as h from '../../tests/web/harness.mjs';

const loads = Number(process.argv[2] || 5);
const pages = process.argv.slice(3).map((arg) => {
    const at = arg.indexOf('=');
    return { name: arg.slice(0, at), dir: path.resolve(arg.slice(at + 1)) };
});
if (pages.length === 0) pages.push({ name: '', dir: h.pageDir });

const scriptFloor = {
    name: 'script floor',
    dir: path.join(h.root, 'bench/web/script-floor'),
    floor: 'a script draws a 320 x 200 canvas',
};
const wasmFloor = {
    name: 'wasm floor',
    dir: path.resolve(
        process.env.TILE_EDITOR_WASM_FLOOR || path.join(h.root, 'build-web/bench/web/wasm-floor'),
    ),
    floor: 'the smallest Emscripten program fills a 320 x 200 canvas',
};
const floors = [scriptFloor, wasmFloor].filter((f) => {
    if (existsSync(path.join(f.dir, 'index.html'))) return true;
    console.log(`${f.name}: not built (${f.dir}), not measured`);
    return false;
});
const all = [...floors, ...pages];

// Runs in every page before its own scripts: the look at the canvas described above.
function watchCanvas() {
    const found = { ms: null, colors: 0, painted: null };
    Object.defineProperty(window, 'firstPicture', { value: found });
    const channel = new MessageChannel();
    let drawn = null; // the context drawn on since the last look
    channel.port1.onmessage = () => {
        const at = performance.now(); // the look itself takes time, counted in no page
        const context = drawn;
        drawn = null;
        if (found.ms !== null || !context) return;
        const { width, height } = context.canvas;
        const words = new Uint32Array(context.getImageData(0, 0, width, height).data.buffer);
        const seen = new Set();
        for (let i = 0; i < words.length && seen.size < 256; ++i) seen.add(words[i]);
        if (seen.size < 2) return;
        found.ms = at;
        found.colors = seen.size;
        requestAnimationFrame(() => {
            found.painted = performance.now();
        });
    };
    const proto = CanvasRenderingContext2D.prototype;
    for (const name of ['putImageData', 'drawImage', 'fillRect']) {
        const draw = proto[name];
        proto[name] = function (...args) {
            const result = draw.apply(this, args);
            if (found.ms === null && drawn === null) {
                drawn = this;
                channel.port2.postMessage(0);
            }
            return result;
        };
    }
}

function median(times) {
    const sorted = [...times].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

const browser = await h.launch();
for (const p of all) {
    p.server = await h.serve(p.dir);
    p.times = [];
    p.plain = 0; // first pictures that were not the program's screen
}
try {
    for (let i = 0; i < loads; ++i) {
        for (const p of all) {
            const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
            await context.addInitScript(watchCanvas);
            const page = await context.newPage();
            await page.goto(p.server.url);
            await page.waitForFunction(() => window.firstPicture.painted !== null, null, {
                timeout: 30000,
            });
            const info = await page.evaluate(() => ({
                ms: window.firstPicture.ms,
                colors: window.firstPicture.colors,
                painted: window.firstPicture.painted,
                own: window.tileEditor ? window.tileEditor.firstFrameMs : null,
            }));
            // The program's screen shows dozens of colors; fewer is some other picture.
            if (!p.floor && info.colors <= 8) ++p.plain;
            p.times.push(info.ms);
            console.log(
                `${p.name || 'page'} load ${i + 1}: first picture ${info.ms.toFixed(1)} ms, ` +
                    `${info.colors} colors, next animation frame ${info.painted.toFixed(1)} ms` +
                    (info.own === null
                        ? ''
                        : `, the page's own first frame ${info.own.toFixed(1)} ms`),
            );
            await context.close();
        }
    }
} finally {
    await browser.close();
    for (const p of all) await p.server.close();
}

const times = (p) => p.times.map((t) => t.toFixed(0)).join(', ');
const how = (p, name) =>
    `(headless Chromium, median of ${loads} cold loads${name}; all ${times(p)})`;
for (const f of floors)
    console.log(
        `| browser, first picture after navigation start, ${f.name}: ${f.floor} ${how(f, '')} | ` +
            `${median(f.times).toFixed(1)} ms | - | - | - |  |`,
    );
const floorMs = floors.includes(wasmFloor) ? median(wasmFloor.times) : null;
for (const p of pages) {
    const ms = median(p.times);
    const name = p.name ? `, ${p.name}` : '';
    const baseline = floorMs === null ? '-' : `${floorMs.toFixed(1)} ms (wasm floor)`;
    const ratio = floorMs === null ? null : ms / floorMs;
    const verdict = ratio !== null && ratio <= 1.5 && p.plain === 0 ? 'met' : 'missed';
    console.log(
        `| browser page, first picture after navigation start ${how(p, name)} | ` +
            `${ms.toFixed(1)} ms | ${baseline} | ${ratio === null ? '-' : ratio.toFixed(2) + 'x'} | ` +
            `within 1.5x | ${verdict} |`,
    );
}
