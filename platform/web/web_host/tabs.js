/*******************************************************************************************
 *
 *   tabs - two tabs of the page: the one opened last owns the storage
 *
 ********************************************************************************************/
webPage.tabs = (function () {
    'use strict';

    const page = webPage.page,
        state = webPage.state;
    // Tells the other tabs of this page that the storage changed hands; each then asks the
    // storage itself who owns it.
    const channel =
        typeof BroadcastChannel === 'function' ? new BroadcastChannel(webPage.folder) : null;

    function announceOwnership() {
        if (channel) channel.postMessage({ owner: webPage.storage.tabId });
    }

    // Asks the storage who owns it (a message from another tab, or the tab shown again).
    function checkOwnership() {
        if (!state.storage.owner) return;
        webPage.storage.checkOwner(loseOwnership);
    }

    // Another tab has taken the storage: this one writes nothing more, its editor takes no
    // input, and it offers to take the storage back.
    function loseOwnership() {
        if (!state.storage.owner) return;
        state.storage.owner = false;
        webPage.pointer.queueButtons(0); // a button held down is let go
        const hadKeys = document.activeElement === page.canvas;
        page.elsewhere.hidden = false;
        if (hadKeys) page.takeOver.focus({ preventScroll: true });
        webPage.storage.showStorage();
    }

    // Back to this tab: the storage is claimed again and the files another tab saved meanwhile
    // are loaded into the folder. The editor keeps what it has in memory; its s asks before
    // replacing files it did not load.
    async function takeOver() {
        const storage = webPage.storage,
            say = webPage.status.say;
        if (!storage.connected()) return;
        page.takeOver.disabled = true;
        try {
            storage.loadFiles(await storage.claim());
            state.storage.owner = true;
            page.elsewhere.hidden = true;
            announceOwnership();
            say('This tab keeps the files again; l loads what the other tab saved.');
            webPage.focusEditor();
        } catch (e) {
            say("The browser's storage did not answer; try again.");
        } finally {
            page.takeOver.disabled = false;
            storage.showStorage();
        }
    }

    // Another tab may take the storage: it says so on the channel, and a tab that comes back
    // into view (or had no channel) asks the storage.
    function watch() {
        page.takeOver.addEventListener('click', takeOver);
        if (channel) channel.onmessage = checkOwnership;
        window.addEventListener('focus', checkOwnership);
        document.addEventListener('visibilitychange', () => {
            if (document.visibilityState === 'visible') checkOwnership();
        });
    }

    return { announceOwnership, loseOwnership, watch };
})();
