/*******************************************************************************************
 *
 *   status - the status line under the screen: the page's messages, and the message row's
 *
 ********************************************************************************************/
webPage.status = (function () {
    'use strict';

    const page = webPage.page;

    function say(text) {
        page.status.textContent = text;
    }

    // The program's console: to the browser's console and to the messages under the screen.
    function print(text) {
        console.log(text);
        page.messages.hidden = false;
        page.messages.textContent += text.endsWith('\n') ? text : text + '\n';
    }

    // The status line says what the row says, while the row says it: the message comes with
    // the frame that shows it and goes when the row is put back (4 s later, or at once when
    // the quit guard's question is taken back). A message kept longer would be wrong soon
    // after: "saved" while the next stroke is unsaved, "Esc again: quit" once a second Esc
    // no longer quits. The title's unsaved mark and the storage line are what last.
    const message = { count: -1, text: '', again: null };

    function showMessage(count, text) {
        if (count === message.count && text === message.text) return;
        // The same text once more (a second save within the 4 s) is a new message: the line
        // is emptied and filled again a moment later, so that a screen reader says it again.
        const again = text !== '' && text === message.text;
        message.count = count;
        message.text = text;
        if (message.again !== null) clearTimeout(message.again);
        message.again = null;
        if (!again) {
            page.message.textContent = text;
            return;
        }
        page.message.textContent = '';
        message.again = setTimeout(() => {
            message.again = null;
            page.message.textContent = message.text;
        }, 100);
    }

    // The row is gone with the run.
    function clearRow() {
        showMessage(message.count, '');
    }

    return { say, print, showMessage, clearRow };
})();
