// What the page's tests share: a static server for the built page on 127.0.0.1, Debian's
// Chromium under Playwright, and helpers that wait for the program inside the page.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { deflateSync, inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

export const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');

// The built page (emcmake build) and the native helper's build.
export const pageDir = path.resolve(
    process.env.TILE_EDITOR_WEB_PAGE || path.join(root, 'build-web/web'),
);
export const nativeDir = path.resolve(
    process.env.TILE_EDITOR_WEB_NATIVE || path.join(root, 'build-webnative'),
);
// The page as one file, built beside it, and its address opened from disk.
export const singleFile = path.join(pageDir, 'tile-editor.html');
export const singleFileUrl = pathToFileURL(singleFile).href;

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
};

// Serves `dir` on 127.0.0.1 at a free port; resolves to { url, close }.
export function serve(dir) {
    const server = createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        const name = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
        const file = path.join(dir, path.normalize(name));
        if (!file.startsWith(dir + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
            response.writeHead(404).end('not found');
            return;
        }
        response.writeHead(200, {
            'Content-Type': types[path.extname(file)] || 'application/octet-stream',
            'Cache-Control': 'no-store',
        });
        response.end(readFileSync(file));
    });
    return new Promise((resolve) => {
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            resolve({
                url: `http://127.0.0.1:${port}/`,
                close: () => new Promise((done) => server.close(done)),
            });
        });
    });
}

// Debian's chromium from PATH (or CHROMIUM); Playwright never fetches a browser of its own.
export function chromiumPath() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    try {
        return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
    } catch {
        throw new Error('chromium is not on PATH (apt-get install chromium)');
    }
}

// The page served and a browser for a test file's tests; close() ends both.
export async function openBrowser() {
    const server = await serve(pageDir);
    const browser = await launch();
    return {
        server,
        browser,
        close: async () => {
            await browser.close();
            await server.close();
        },
    };
}

function launchArgs() {
    // Chromium's sandbox refuses to start as root; anyone else keeps it.
    return process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
}

export function launch() {
    return chromium.launch({ executablePath: chromiumPath(), headless: true, args: launchArgs() });
}

// A browser with its profile in `userDataDir`, as a user's is: what it stores outlives
// closing it, and the next launch on the same folder finds it. Resolves to its one context.
export function launchWithProfile(userDataDir, options = {}) {
    return chromium.launchPersistentContext(userDataDir, {
        executablePath: chromiumPath(),
        headless: true,
        args: launchArgs(),
        ...options,
    });
}

//------------------------------------------------------------------------------------
// The program inside the page
//------------------------------------------------------------------------------------
// Waits until the program has shown its first picture.
export async function waitForEditor(page) {
    await page.waitForFunction(
        () => window.tileEditor && window.tileEditor.passes > 0 && window.tileEditor.mode === 19,
        null,
        { timeout: 30000 },
    );
}

export function passes(page) {
    return page.evaluate(() => window.tileEditor.passes);
}

// Waits until all queued input was taken by the program and `idle` more passes ran.
export async function settle(page, idle = 6) {
    await page.waitForFunction(
        () => window.tileEditor.pendingInput === 0 && window.tileEditor.keysWaiting === 0,
        null,
        { timeout: 20000 },
    );
    await idlePasses(page, idle);
}

// Waits for n passes of the frame cycle, or for the time they would take (n periods of
// the 70 Hz display) when the program sleeps meanwhile, as it does while nothing changes.
export async function idlePasses(page, n) {
    const from = await page.evaluate(() => ({
        passes: window.tileEditor.passes,
        t: performance.now(),
    }));
    await page.waitForFunction(
        ({ target, until }) =>
            window.tileEditor.passes >= target ||
            (window.tileEditor.asleep && performance.now() >= until),
        { target: from.passes + n, until: from.t + (n * 1000) / 70 },
        { timeout: 20000 },
    );
}

// The canvas as 320 x 200 RGBA bytes.
export async function canvasPixels(page) {
    return Buffer.from(await page.evaluate(() => window.tileEditor.canvasRGBA()), 'base64');
}

// Where a picture pixel lies in the page: the middle of its scaled square.
export async function pagePoint(page, x, y) {
    const box = await page.locator('#screen-canvas').boundingBox();
    return { x: box.x + ((x + 0.5) * box.width) / 320, y: box.y + ((y + 0.5) * box.height) / 200 };
}

//------------------------------------------------------------------------------------
// Pictures
//------------------------------------------------------------------------------------
// The colour of picture pixel (x, y) of 320 x 200 pixels, `channels` bytes each.
export function pixel(bytes, x, y, channels = 4) {
    const i = (y * 320 + x) * channels;
    return [bytes[i], bytes[i + 1], bytes[i + 2]];
}

// Compares canvas RGBA with reference RGB; the first difference, or null when equal.
export function firstDifference(rgba, rgb) {
    for (let i = 0; i < 320 * 200; ++i) {
        for (let c = 0; c < 3; ++c) {
            if (rgba[i * 4 + c] !== rgb[i * 3 + c]) {
                return {
                    x: i % 320,
                    y: Math.floor(i / 320),
                    canvas: pixel(rgba, i % 320, Math.floor(i / 320)),
                    reference: pixel(rgb, i % 320, Math.floor(i / 320), 3),
                };
            }
        }
    }
    return null;
}

export function countDifferences(rgba, rgb) {
    let n = 0;
    for (let i = 0; i < 320 * 200; ++i)
        if (
            rgba[i * 4] !== rgb[i * 3] ||
            rgba[i * 4 + 1] !== rgb[i * 3 + 1] ||
            rgba[i * 4 + 2] !== rgb[i * 3 + 2]
        )
            ++n;
    return n;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
}

// An RGBA picture as a PNG file (for looking at a failed comparison).
export function writePng(file, rgba, width = 320, height = 200) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    const raw = Buffer.alloc((width * 4 + 1) * height);
    for (let y = 0; y < height; ++y)
        Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(
            raw,
            y * (width * 4 + 1) + 1,
        );
    writeFileSync(
        file,
        Buffer.concat([
            Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
            chunk('IHDR', header),
            chunk('IDAT', deflateSync(raw)),
            chunk('IEND', Buffer.alloc(0)),
        ]),
    );
}

// A PNG file (8 bits a channel, RGB or RGBA, not interlaced: what the browser's screenshots
// are) as { width, height, rgba }.
export function readPng(file) {
    const bytes = Buffer.from(file);
    if (!bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])))
        throw new Error('not a PNG file');
    let width = 0,
        height = 0,
        channels = 0;
    const data = [];
    for (let at = 8; at < bytes.length;) {
        const length = bytes.readUInt32BE(at),
            type = bytes.toString('ascii', at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            const depth = body[8],
                colorType = body[9],
                interlace = body[12];
            channels = { 2: 3, 6: 4 }[colorType];
            if (depth !== 8 || !channels || interlace !== 0)
                throw new Error(
                    `PNG of depth ${depth}, color type ${colorType}, interlace ${interlace}`,
                );
        } else if (type === 'IDAT') {
            data.push(body);
        }
        at += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const rgba = Buffer.alloc(width * height * 4);
    let previous = Buffer.alloc(stride),
        row = Buffer.alloc(stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? row[i - channels] : 0,
                b = previous[i];
            const c = i >= channels ? previous[i - channels] : 0;
            let predicted = 0;
            if (filter === 1) predicted = a;
            else if (filter === 2) predicted = b;
            else if (filter === 3) predicted = (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c,
                    pa = Math.abs(p - a),
                    pb = Math.abs(p - b),
                    pc = Math.abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else if (filter !== 0) throw new Error('PNG filter ' + filter);
            row[i] = (line[i] + predicted) & 0xff;
        }
        for (let x = 0; x < width; ++x) {
            const o = (y * width + x) * 4;
            row.copy(rgba, o, x * channels, x * channels + 3);
            rgba[o + 3] = channels === 4 ? row[x * channels + 3] : 255;
        }
        [previous, row] = [row, previous];
    }
    return { width, height, rgba };
}

//------------------------------------------------------------------------------------
// The page's storage, read and written with IndexedDB itself (not through the page)
//------------------------------------------------------------------------------------
// The folder the page keeps its files in: the database's name and the keys' prefix.
export const folder = '/tile-editor';

// Every entry of the page's store: { key: { bytes: Buffer or null, mode, dated } }, `dated`
// when the entry has the Date the records carry. Run in a page of the origin.
export async function storedEntries(page) {
    const raw = await page.evaluate(async (folder) => {
        const db = await new Promise((resolve, reject) => {
            const request = indexedDB.open(folder);
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
        });
        try {
            if (!db.objectStoreNames.contains('FILE_DATA')) return {};
            const out = {};
            await new Promise((resolve, reject) => {
                const transaction = db.transaction('FILE_DATA', 'readonly');
                const cursor = transaction.objectStore('FILE_DATA').openCursor();
                cursor.onsuccess = () => {
                    const entry = cursor.result;
                    if (!entry) return;
                    const v = entry.value;
                    let bytes = null;
                    if (v && v.contents instanceof Uint8Array) {
                        let text = '';
                        for (let i = 0; i < v.contents.length; i += 0x8000)
                            text += String.fromCharCode.apply(
                                null,
                                v.contents.subarray(i, i + 0x8000),
                            );
                        bytes = btoa(text);
                    }
                    out[entry.key] = {
                        bytes,
                        mode: v && v.mode,
                        dated: !!v && v.timestamp instanceof Date,
                    };
                    entry.continue();
                };
                transaction.oncomplete = resolve;
                transaction.onerror = () => reject(transaction.error);
            });
            return out;
        } finally {
            db.close();
        }
    }, folder);
    for (const key of Object.keys(raw))
        if (raw[key].bytes !== null) raw[key].bytes = Buffer.from(raw[key].bytes, 'base64');
    return raw;
}

// The data files the storage holds: { name: Buffer }.
export async function storedFiles(page) {
    const files = {};
    for (const [key, entry] of Object.entries(await storedEntries(page)))
        if (key.startsWith(folder + '/') && entry.bytes)
            files[key.slice(folder.length + 1)] = entry.bytes;
    return files;
}

// The data files in the folder the program works in (the page's memory): { name: Buffer }.
export async function folderFiles(page) {
    const files = await page.evaluate(() => window.tileEditor.folderFiles());
    for (const name of Object.keys(files)) files[name] = Buffer.from(files[name], 'base64');
    return files;
}

// Writes entries into the page's store as the page's records are: { key: Buffer } for
// files (regular, read-write), { key: value } for anything else. `create` makes the
// database first, at the version and with the index the page has always had.
export async function storeEntries(page, entries, create = false) {
    const plain = {};
    for (const [key, value] of Object.entries(entries))
        plain[key] = Buffer.isBuffer(value) ? { file: value.toString('base64') } : { value };
    await page.evaluate(
        async ({ folder, plain, create }) => {
            const db = await new Promise((resolve, reject) => {
                const request = create ? indexedDB.open(folder, 21) : indexedDB.open(folder);
                request.onupgradeneeded = () => {
                    request.result
                        .createObjectStore('FILE_DATA')
                        .createIndex('timestamp', 'timestamp', { unique: false });
                };
                request.onsuccess = () => resolve(request.result);
                request.onerror = () => reject(request.error);
            });
            try {
                await new Promise((resolve, reject) => {
                    const transaction = db.transaction('FILE_DATA', 'readwrite');
                    const store = transaction.objectStore('FILE_DATA');
                    for (const [key, entry] of Object.entries(plain)) {
                        if (entry.file === undefined) {
                            store.put(entry.value, key);
                            continue;
                        }
                        const contents = Uint8Array.from(atob(entry.file), (c) => c.charCodeAt(0));
                        store.put({ timestamp: new Date(), mode: 0o100666, contents }, key);
                    }
                    transaction.oncomplete = resolve;
                    transaction.onerror = () => reject(transaction.error);
                });
            } finally {
                db.close();
            }
        },
        { folder, plain, create },
    );
}

// The key under which the page's store names the tab that owns it (no file's path).
export const ownerKey = folder + ':owner';

// Opens the page in a new tab of `context` and waits for the editor's first picture.
export async function openEditor(context, url) {
    const page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.goto(url);
    await waitForEditor(page);
    return page;
}
