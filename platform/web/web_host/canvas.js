/*******************************************************************************************
 *
 *   canvas - the program's frames on the canvas, at the largest whole scale that fits
 *
 ********************************************************************************************/
webPage.canvas = (function () {
    'use strict';

    const page = webPage.page,
        state = webPage.state;
    const width = webPage.width,
        height = webPage.height;
    const context = page.canvas.getContext('2d', { alpha: false });
    const picture = context.createImageData(width, height);

    // The largest whole number of device pixels per picture pixel that fits, at a whole
    // device pixel: every picture pixel is then a square of device pixels of one color, at
    // every zoom. The browser lays out in fractions of a CSS pixel (1/64), and a device pixel
    // is 0.8 CSS pixels at 125 %, 0.666... at 150 %: a box given in CSS pixels lands between
    // device pixels and its edges blend. So the canvas sits in a box scaled by 1 / ratio, in
    // which a pixel is a device pixel, and is placed there in whole ones.
    function fitCanvas() {
        const ratio = window.devicePixelRatio || 1;
        const box = page.screen.getBoundingClientRect();
        // The whole device pixels inside the screen's area (a hair of rounding is allowed).
        const left = Math.ceil(box.left * ratio - 1e-3),
            top = Math.ceil(box.top * ratio - 1e-3);
        const right = Math.floor(box.right * ratio + 1e-3);
        const bottom = Math.floor(box.bottom * ratio + 1e-3);
        const w = right - left,
            h = bottom - top;
        const scale = Math.max(1, Math.floor(Math.min(w / width, h / height)));
        const x = left + Math.max(0, Math.floor((w - width * scale) / 2));
        const y = top + Math.max(0, Math.floor((h - height * scale) / 2));
        state.scale = scale;
        page.screenBox.style.transform = 'scale(' + 1 / ratio + ')';
        page.screenBox.style.setProperty('--ratio', String(ratio));
        const style = page.canvas.style;
        // The box starts where the screen does, at box.left * ratio device pixels.
        style.left = x - box.left * ratio + 'px';
        style.top = y - box.top * ratio + 'px';
        style.width = width * scale + 'px';
        style.height = height * scale + 'px';
    }

    // A change of zoom changes the ratio, often without changing the screen's size in CSS
    // pixels, so neither the size observer nor a resize need see it. A media query for the
    // ratio in force fires once when it stops matching; it is asked anew for the new ratio.
    function watchRatio() {
        const query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        query.addEventListener(
            'change',
            () => {
                fitCanvas();
                watchRatio();
            },
            { once: true },
        );
    }

    function showFrame(pointer) {
        picture.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
        context.putImageData(picture, 0, 0);
        ++state.framesShown;
    }

    function modeChanged(mode) {
        state.mode = mode;
        if (mode !== 19) {
            context.fillStyle = '#000';
            context.fillRect(0, 0, width, height);
        }
    }

    function passDone(presents, keysWaiting) {
        state.passes = presents;
        state.keysWaiting = keysWaiting;
        webPage.status.showMessage(
            Module['_tile_editor_messages_shown'](),
            UTF8ToString(Module['_tile_editor_message']()),
        );
        if (page.help.open) webPage.help.build(); // someone is waiting for the lists
        if (state.firstFrameMs === null) {
            state.firstFrameMs = performance.now();
            // The work that can wait waits until the browser has shown the first frame: the
            // frame of the next animation frame is painted before a task it queues runs.
            requestAnimationFrame(() => setTimeout(webPage.afterFirstFrame, 0));
        }
    }

    // The picture fits the screen's area, and again whenever the area or the zoom changes.
    // The first fit is the size observer's first call, made before the browser first paints
    // the page: the layout is done by then, where asking for it sooner would make the browser
    // lay out the page in the middle of its scripts.
    function watch(fitted) {
        new ResizeObserver(() => {
            fitCanvas();
            if (fitted) fitted();
            fitted = null;
        }).observe(page.screen);
        window.addEventListener('resize', fitCanvas);
        watchRatio();
    }

    return {
        watch,
        showFrame,
        modeChanged,
        passDone,
        rgba: () => context.getImageData(0, 0, width, height).data, // the picture as it is
    };
})();
