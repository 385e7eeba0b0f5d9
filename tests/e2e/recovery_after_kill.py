#!/usr/bin/env python3
"""Unsaved work brought back after a kill -9 of the desktop editor.

    tests/e2e/recovery_after_kill.py BUILD/editor/tile-editor --font FONT --palette PALETTE

In a virtual X server, the same ten seconds of edits (keys only, cycling stopped first) are
played twice, each in a fresh folder. The first run saves them with s: the reference. The
second run is killed (SIGKILL) a few seconds after its last edit, with nothing saved. The
next start in that folder must say "Ctrl+R: recover"; Ctrl+R must bring the work back as
unsaved (the title marked), and s must then save exactly the reference's tile set and map
(the palette the same but for cycling's turn of colors 248-255, stopped at another moment).
Exits 1 when a check fails. Needs Xvfb and xdotool.
"""
import argparse
import os
import shutil
import signal
import sys
import tempfile
import time

from file_guards import Editor, check, FAILURES, fresh
from xserver import start_xvfb, stop_xvfb

EDIT_SECONDS = 10
QUIET_SECONDS = 2  # copy_quiet_ms in editor/recovery.h
COPY = ".tile-editor-unsaved"
COPY_BYTES = 65536 + 64 + 768

# Edits by keys alone, so that both runs make the very same document: fills, paints,
# mirrors and turns over a few tiles and colors (no z: its noise depends on the clock).
KEYS = ["f", "Right", "space", "plus", "Down", "space", "h", "period", "plus", "f", "r",
        "Left", "space", "v", "plus", "plus", "b", "period", "Up", "space"]


def play_edits(ed):
    keys = [KEYS[i % len(KEYS)] for i in range(int(EDIT_SECONDS / 0.1))]
    start = time.perf_counter()
    for i, k in enumerate(keys):
        ed.key(k)
        # A key each 0.1 s, for ten seconds
        while time.perf_counter() - start < (i + 1) * 0.1:
            time.sleep(0.005)
    return len(keys)


def wait_for(path, timeout=5):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path):
            return True
        time.sleep(0.02)
    return False


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def same_but_for_cycling(a, b):
    """Palettes equal in colors 0-247, and 248-251 and 252-255 each a turn of the other."""
    if a[:248 * 3] != b[:248 * 3]:
        return False
    for turn in range(4):
        if all(a[(248 + g * 4 + i) * 3:(248 + g * 4 + i) * 3 + 3] ==
               b[(248 + g * 4 + (i + turn) % 4) * 3:(248 + g * 4 + (i + turn) % 4) * 3 + 3]
               for g in range(2) for i in range(4)):
            return True
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("editor")
    ap.add_argument("--font", required=True)
    ap.add_argument("--palette", required=True)
    args = ap.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("skipped: needs Xvfb and xdotool (apt-get install xvfb xdotool)")
        return 77
    xvfb, display = start_xvfb()
    reference = tempfile.mkdtemp(prefix="recovery-reference-")
    folder = tempfile.mkdtemp(prefix="recovery-killed-")
    try:
        # The reference: the edits, saved.
        fresh(reference, args.font, args.palette)
        ed = Editor(args.editor, reference, display)
        check(ed.window is not None, "reference: the window opens")
        ed.key("p")
        n = play_edits(ed)
        ed.key("s")
        check(wait_for(os.path.join(reference, "til16-16.til")), f"reference: {n} keys saved")
        time.sleep(0.3)
        status, _ = ed.quit()
        check(status == 0, f"reference: Esc quits with {status}")
        check(not os.path.exists(os.path.join(reference, COPY)), "reference: no copy after s")

        # The same edits, then a kill a little after the quiet time.
        fresh(folder, args.font, args.palette)
        ed = Editor(args.editor, folder, display)
        ed.key("p")
        play_edits(ed)
        time.sleep(QUIET_SECONDS + 1)
        copy = os.path.join(folder, COPY)
        check(os.path.isfile(copy) and os.path.getsize(copy) == COPY_BYTES,
              "killed: the copy is there before the kill")
        ed.proc.send_signal(signal.SIGKILL)
        ed.proc.wait()
        check(not os.path.exists(os.path.join(folder, "til16-16.til")), "killed: nothing saved")

        # The next start: the offer, Ctrl+R, s.
        start = time.perf_counter()
        ed = Editor(args.editor, folder, display)
        check(ed.wait_line("Ctrl+R: recover", start) is not None, "next start says Ctrl+R: recover")
        check(ed.xdo("getwindowname", ed.window).stdout.strip() == "Tile Editor",
              "next start: the title is unmarked before Ctrl+R")
        ed.key("ctrl+r")
        title = ""
        deadline = time.time() + 3
        while time.time() < deadline and title != "Tile Editor *":
            title = ed.xdo("getwindowname", ed.window).stdout.strip()
            time.sleep(0.05)
        check(title == "Tile Editor *", f"Ctrl+R brings the work back unsaved (title {title!r})")
        since = time.perf_counter()
        ed.key("s")
        check(ed.wait_line("saved", since) is not None or
              wait_for(os.path.join(folder, "til16-16.til")), "s saves the recovered work")
        time.sleep(0.3)
        status, _ = ed.quit()
        check(status == 0, f"next start: Esc quits with {status}")
        got, want = read(folder, "til16-16.til"), read(reference, "til16-16.til")
        differ = sorted({i // 256 for i in range(len(want)) if got[i:i + 1] != want[i:i + 1]})
        check(got == want, "every edit is back: the tile set is the reference's, byte for byte" +
              (f" (tiles {differ} differ)" if differ else ""))
        check(read(folder, "map8-8.dat") == read(reference, "map8-8.dat"),
              "the map is the reference's")
        check(same_but_for_cycling(read(folder, "mode13h.pal"), read(reference, "mode13h.pal")),
              "the palette is the reference's (but for cycling's turn)")
        check(not os.path.exists(copy), "the copy is gone after s")
    finally:
        shutil.rmtree(reference, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)
        stop_xvfb(xvfb)
    print("all checks passed" if not FAILURES else f"{len(FAILURES)} checks failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
