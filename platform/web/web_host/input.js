/*******************************************************************************************
 *
 *   input - the queue of input events the program takes, and its sleep
 *
 *   The program takes the queue at every poll of the keyboard or the mouse. Events are
 *   packed in one integer: kind << 24 | payload, kinds 1 key (code), 2 extended key (scan
 *   code), 3 pointer motion (hx << 8 | y), 4 buttons (bits 0-2), 5 the keyboard BIOS's shift
 *   flags (Shift, Ctrl, Alt, Caps Lock, Num Lock, Scroll Lock as dos::bios_keyboard_flags has
 *   them), queued before the key or the button that comes with them. 0 means the queue is
 *   empty.
 *
 ********************************************************************************************/
webPage.input = (function () {
    'use strict';

    const state = webPage.state;
    const kindKey = 1,
        kindExtended = 2,
        kindMotion = 3,
        kindButtons = 4,
        kindFlags = 5;
    const queue = [];
    let wakeProgram = null; // ends the program's wait for input, while it waits

    function queueEvent(packed) {
        queue.push(packed);
        if (wakeProgram) wakeProgram(true);
    }

    // The program's sleep: `ms` milliseconds, or until input is queued (a negative `ms`:
    // only then). Resolves to 1 when input ended it. Nothing runs for the program meanwhile,
    // no timer when there is no time limit: a page left alone costs nothing.
    function waitForInput(ms) {
        return new Promise((resolve) => {
            let timer = null;
            const done = (byInput) => {
                if (timer !== null) clearTimeout(timer);
                wakeProgram = null;
                state.asleep = false;
                resolve(byInput ? 1 : 0);
            };
            if (queue.length) {
                setTimeout(() => done(true), 0); // still the browser's turn first
                return;
            }
            wakeProgram = done;
            state.asleep = true;
            if (ms >= 0) timer = setTimeout(() => done(false), ms);
        });
    }

    return {
        kindKey,
        kindExtended,
        kindMotion,
        kindButtons,
        kindFlags,
        queueEvent,
        waitForInput,
        take: () => (queue.length ? queue.shift() : 0), // the next event, 0 when none is left
        pending: () => queue.length,
        clear: () => {
            queue.length = 0;
        },
    };
})();
