/*******************************************************************************************
 *
 *   pointer - mouse, pen and touch into the mouse driver's position and buttons
 *
 ********************************************************************************************/
webPage.pointer = (function () {
    'use strict';

    const page = webPage.page,
        state = webPage.state,
        input = webPage.input;
    const width = webPage.width,
        height = webPage.height;

    function clamp(v, lo, hi) {
        return v < lo ? lo : v > hi ? hi : v;
    }

    function queueMotion(e) {
        const r = page.canvas.getBoundingClientRect();
        if (r.width <= 0 || r.height <= 0) return;
        // The driver counts columns in half pixels.
        const hx = clamp(
            Math.floor(((e.clientX - r.left) * 2 * width) / r.width),
            0,
            2 * width - 1,
        );
        const y = clamp(Math.floor(((e.clientY - r.top) * height) / r.height), 0, height - 1);
        const packed = (hx << 8) | y;
        if (packed === state.lastMotion) return;
        state.lastMotion = packed;
        input.queueEvent((input.kindMotion << 24) | packed);
    }

    // Pointer events number the buttons as the driver does: 1 left, 2 right, 4 middle.
    function queueButtons(buttons) {
        buttons &= 7;
        if (buttons === state.lastButtons) return;
        state.lastButtons = buttons;
        input.queueEvent((input.kindButtons << 24) | buttons);
    }

    // A finger is the left button, or the right one when it rests 600 ms or more without
    // moving off its spot. Until either is known the touch presses nothing; a tap let go
    // sooner is a left click (the driver keeps it down as long as the editor needs).
    const longPressMs = 600;
    const touchSlopPx = 8; // a finger moved this far paints: the left button, at once
    const touch = { id: null, timer: null, x: 0, y: 0, button: 0 };

    function touchButton(button) {
        if (touch.timer !== null) clearTimeout(touch.timer);
        touch.timer = null;
        touch.button = button;
        queueButtons(button);
    }

    function onTouch(e) {
        if (e.type === 'pointerdown') {
            if (touch.id !== null) return; // one finger is the pointer; others are ignored
            touch.id = e.pointerId;
            touch.x = e.clientX;
            touch.y = e.clientY;
            touch.button = 0;
            queueMotion(e);
            touch.timer = setTimeout(() => touchButton(2), longPressMs);
            return;
        }
        if (e.pointerId !== touch.id) return;
        queueMotion(e);
        if (e.type === 'pointermove') {
            if (
                touch.button === 0 &&
                Math.hypot(e.clientX - touch.x, e.clientY - touch.y) >= touchSlopPx
            )
                touchButton(1);
            return;
        }
        // Up or cancelled: a touch that pressed nothing yet was a tap.
        if (touch.button === 0 && e.type === 'pointerup') touchButton(1);
        touchButton(0);
        touch.id = null;
    }

    function onPointer(e) {
        if (!state.storage.owner) return;
        if (!state.running) {
            if (e.type === 'pointerdown') webPage.run.restart();
            return;
        }
        if (e.type === 'pointerdown') {
            page.canvas.setPointerCapture(e.pointerId);
            e.preventDefault(); // no text selection, no middle-button scrolling
            page.canvas.focus({ preventScroll: true }); // (the default that focuses is prevented)
        }
        if (e.pointerType === 'touch') {
            onTouch(e);
            return;
        }
        queueMotion(e);
        webPage.keys.queueFlags(e); // Shift held at a click
        queueButtons(e.buttons);
    }

    function watch() {
        for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'])
            page.canvas.addEventListener(type, onPointer);
        page.canvas.addEventListener('contextmenu', (e) => e.preventDefault());
        // A button let go while the page had no focus sent no event.
        window.addEventListener('blur', () => queueButtons(0));
    }

    return { queueButtons, watch };
})();
