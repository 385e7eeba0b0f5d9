#!/usr/bin/env python3
"""Kills the desktop editor at random moments of its saves and checks the next start.

    tests/e2e/kills_during_saves.py BUILD/editor/tile-editor [--trials N] [--seed S]

Each trial, in a fresh folder: start the editor in a virtual X server, load a set of files
(tile set, map, palette) with l and stop the palette cycling with p; then another program
puts an old set in their place, different in every file. s asks before replacing files the
run has not loaded, a second s saves; the editor is killed (SIGKILL) at a random moment of
that save. Then the editor starts again in that folder and quits with Esc. The folder must
then hold exactly the four data files, and the three files must all be the old set or all
the new one (the loaded set; its palette perhaps cycled by a step).

The kill moments are spread over the time a save takes, measured first on this machine
(from the key to the last file in place). Each kill is counted by what it interrupted:
before the save began, during it (temporary files or the save's record were there), or
after it. Prints the counts; exits 1 when a mixed set or a stray file was seen.
Needs Xvfb and xdotool.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xserver import start_xvfb, stop_xvfb

FILES = ("til16-16.til", "map8-8.dat", "mode13h.pal")
DATA = set(FILES) | {"fnt8-8.fnt"}


def make_set(seed):
    tiles = bytes((n * 7 + i * 3 + seed) % 256 for n in range(256) for i in range(256))
    tile_map = bytes((5 * k + seed) % 256 for k in range(64))
    pal = bytes((i * 5 + c * 17 + seed) % 64 for i in range(256) for c in range(3))
    return tiles, tile_map, pal


def rotations(pal):
    """The palettes cycling makes of `pal`: entries 248-251 and 252-255 rotate together."""
    seen, p = [], bytearray(pal)
    seen.append(bytes(p))
    for _ in range(3):
        for a in (248, 252):
            first = p[a * 3:a * 3 + 3]
            p[a * 3:a * 3 + 9] = p[a * 3 + 3:a * 3 + 12]
            p[a * 3 + 9:a * 3 + 12] = first
        seen.append(bytes(p))
    return seen


def xdo(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True)


class Editor:
    def __init__(self, binary, folder, display):
        self.display = display
        self.proc = subprocess.Popen([binary], cwd=folder, env=dict(os.environ, DISPLAY=display),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.window = None
        deadline = time.time() + 10
        while time.time() < deadline and self.proc.poll() is None:
            out = xdo(display, "search", "--onlyvisible", "--name", "^Tile Editor").stdout.split()
            if out:
                self.window = out[0]
                break
            time.sleep(0.02)
        if not self.window:
            self.proc.kill()
            raise RuntimeError("the window did not open: exit %s, %s" %
                               (self.proc.wait(), self.proc.stderr.read()[-300:]))
        geo = dict(line.split("=") for line in
                   xdo(display, "getwindowgeometry", "--shell", self.window).stdout.split())
        w, h = int(geo["WIDTH"]), int(geo["HEIGHT"])
        self.scale = min(w // 320, h // 200)
        self.left, self.top = (w - 320 * self.scale) // 2, (h - 200 * self.scale) // 2
        xdo(display, "windowfocus", self.window)
        time.sleep(0.1)

    def key(self, name):
        xdo(self.display, "key", name)

    def click(self, x, y):
        wx, wy = self.left + x * self.scale + self.scale // 2, self.top + y * self.scale + self.scale // 2
        xdo(self.display, "mousemove", "--window", self.window, str(wx), str(wy))
        time.sleep(0.05)
        # Held for a few passes: the editor reads the buttons once a pass.
        xdo(self.display, "mousedown", "1")
        time.sleep(0.08)
        xdo(self.display, "mouseup", "1")

    def quit(self):
        self.key("Escape")
        try:
            return self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return -1


def write_set(folder, files):
    for name, data in zip(FILES, files):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def prepare(folder, font, new):
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    shutil.copy(font, os.path.join(folder, "fnt8-8.fnt"))
    write_set(folder, new)


def load_then_replace(ed, folder, old):
    """l loads the new set, p stops cycling; then the old set is put on the disk, and the
    first s asks."""
    ed.key("l")
    ed.key("p")
    time.sleep(0.2)
    write_set(folder, old)
    ed.key("s")
    time.sleep(0.2)


def leftovers(folder):
    return sorted(set(os.listdir(folder)) - DATA)


def classify(folder, old, new_tiles, new_map, new_palettes):
    kinds = []
    for name, o, news in zip(FILES, old, ([new_tiles], [new_map], new_palettes)):
        path = os.path.join(folder, name)
        data = open(path, "rb").read() if os.path.exists(path) else None
        kinds.append("old" if data == o else "new" if data in news else "other")
    return kinds


def measure_save(binary, folder, font, old, new, display):
    """Seconds from the s key to the first leftover seen and to the save's end."""
    prepare(folder, font, new)
    ed = Editor(binary, folder, display)
    load_then_replace(ed, folder, old)
    # The key goes out while the folder is already watched: on a fast disk the whole save
    # can take less time than starting xdotool does.
    start = time.perf_counter()
    sender = subprocess.Popen(["xdotool", "key", "s"], env=dict(os.environ, DISPLAY=ed.display))
    first = last = None
    while time.perf_counter() - start < 2:
        now = time.perf_counter() - start
        if leftovers(folder):
            first = first if first is not None else now
            last = now
        elif first is not None:
            last = now
            break
        elif classify(folder, old, new[0], new[1], rotations(new[2])) == ["new"] * 3:
            # Too quick to see its temporaries: the moment the whole new set was there.
            first = last = now
            break
    sender.wait()
    ed.quit()
    return first, last


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("editor")
    ap.add_argument("--font", required=True, help="the font file to give each folder")
    ap.add_argument("--trials", type=int, default=500)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("skipped: needs Xvfb and xdotool (apt-get install xvfb xdotool)")
        return 77
    rng = random.Random(args.seed)

    xvfb, args.display = start_xvfb()
    folder = tempfile.mkdtemp(prefix="kills-")
    old, new = make_set(1), make_set(101)
    new_tiles, new_map, new_palettes = new[0], new[1], rotations(new[2])
    assert old[2] not in new_palettes
    failures = 0
    try:
        spans = [measure_save(args.editor, folder, args.font, old, new, args.display)
                 for _ in range(5)]
        spans = [s for s in spans if s[0] is not None]
        if not spans:
            print("no save was seen")
            return 1
        early = min(s[0] for s in spans)
        late = sorted(s[1] for s in spans)[len(spans) // 2]  # the median end
        lo, hi = max(0.0, early - 0.005), late + 0.005
        print(f"a save: leftovers from {early * 1000:.1f} ms to {late * 1000:.1f} ms after the key; "
              f"kills spread over {lo * 1000:.1f}-{hi * 1000:.1f} ms", flush=True)

        counts = {"before": 0, "during": 0, "after": 0}
        outcomes = {"old": 0, "new": 0}
        mixed = stray = window_failures = 0
        for trial in range(args.trials):
            prepare(folder, args.font, new)
            ed = Editor(args.editor, folder, args.display)
            load_then_replace(ed, folder, old)
            delay = rng.uniform(lo, hi)
            # Timed from the same moment as the measured save: the start of the key's sender.
            start = time.perf_counter()
            sender = subprocess.Popen(["xdotool", "key", "s"],
                                      env=dict(os.environ, DISPLAY=args.display))
            while time.perf_counter() - start < delay:
                pass
            ed.proc.send_signal(signal.SIGKILL)
            ed.proc.wait()
            sender.wait()
            left = leftovers(folder)
            kinds = classify(folder, old, new_tiles, new_map, new_palettes)
            counts["during" if left else "after" if kinds == ["new"] * 3 else "before"] += 1

            # The next start; one the window system failed (SDL gives up with status 1
            # before the editor touches a file) is tried again.
            for attempt in range(3):
                nxt = Editor(args.editor, folder, args.display)
                status = nxt.quit()
                if status == 0:
                    break
                window_failures += 1
                print(f"trial {trial}: a next start failed with {status}: "
                      f"{nxt.proc.stderr.read()[-300:]!r}", flush=True)
            after = leftovers(folder)
            kinds = classify(folder, old, new_tiles, new_map, new_palettes)
            if len(set(kinds)) != 1 or kinds[0] == "other":
                mixed += 1
                print(f"trial {trial}: mixed set {kinds} (killed after {delay * 1000:.1f} ms, "
                      f"left {left})", flush=True)
            else:
                outcomes[kinds[0]] += 1
            if after or status != 0:
                stray += 1
                print(f"trial {trial}: after the next start {after}, exit {status}", flush=True)
            if (trial + 1) % 50 == 0:
                print(f"{trial + 1} kills: {counts}, outcomes {outcomes}, mixed {mixed}, "
                      f"stray {stray}", flush=True)
        print(f"{args.trials} kills at random moments of saves: {counts['before']} before the "
              f"save began, {counts['during']} during it, {counts['after']} after it; after the "
              f"next start {outcomes['old']} old sets, {outcomes['new']} new sets, {mixed} mixed "
              f"sets, {stray} folders with stray files ({window_failures} next starts "
              f"the window system failed, tried again)")
        failures = mixed + stray
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        stop_xvfb(xvfb)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
