#!/usr/bin/env python3
"""Hostile data files against the desktop editor in a virtual X server.

    tests/e2e/file_guards.py BUILD/editor/tile-editor --font FONT

  - a FIFO as til16-16.til: l returns at once ("til16-16.til: not a regular file") and Esc
    quits with status 0; the same for a FIFO as mode13h.pal at start-up, and a FIFO as the
    font ends the run at once with status 1;
  - a map and no tile set: l, then s leaves map8-8.dat byte for byte ("s again: replace");
  - a read-only tile set (mode 0444): s keeps it ("til16-16.til: read-only").
Prints what it saw with the times it took; exits 1 when a check fails. Needs Xvfb, xdotool.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from xserver import start_xvfb, stop_xvfb

FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        FAILURES.append(what)


class Editor:
    def __init__(self, binary, folder, display, runner=()):
        """`runner` goes before the program's name: ["wine"] for a Windows program."""
        self.display = display
        self.lines = []
        self.proc = subprocess.Popen([*runner, binary], cwd=folder, env=dict(os.environ, DISPLAY=display),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.window = None
        deadline = time.time() + 10
        while time.time() < deadline and self.proc.poll() is None:
            out = self.xdo("search", "--onlyvisible", "--name", "^Tile Editor").stdout.split()
            if out:
                self.window = out[0]
                self.xdo("windowfocus", self.window)
                time.sleep(0.2)
                return
            time.sleep(0.02)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append((time.perf_counter(), line.rstrip("\n")))

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True)

    def key(self, name):
        self.xdo("key", name)

    def wait_line(self, text, since, timeout=5):
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            for t, line in self.lines:
                if t >= since and line == text:
                    return t - since
            time.sleep(0.005)
        return None

    def quit(self):
        start = time.perf_counter()
        self.key("Escape")
        try:
            status = self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None, None
        return status, time.perf_counter() - start


def fresh(folder, font, palette):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        os.chmod(path, 0o644) if os.path.isfile(path) else None
        os.remove(path)
    shutil.copy(font, os.path.join(folder, "fnt8-8.fnt"))
    shutil.copy(palette, os.path.join(folder, "mode13h.pal"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("editor")
    ap.add_argument("--font", required=True)
    ap.add_argument("--palette", required=True)
    args = ap.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("skipped: needs Xvfb and xdotool (apt-get install xvfb xdotool)")
        return 77
    xvfb, args.display = start_xvfb()
    folder = tempfile.mkdtemp(prefix="file-guards-")
    try:
        # A FIFO as the tile set, read by l.
        fresh(folder, args.font, args.palette)
        os.mkfifo(os.path.join(folder, "til16-16.til"))
        ed = Editor(args.editor, folder, args.display)
        start = time.perf_counter()
        ed.key("l")
        took = ed.wait_line("til16-16.til: not a regular file", start)
        check(took is not None, "FIFO as til16-16.til: l says so" +
              (f" after {took * 1000:.0f} ms" if took is not None else ""))
        status, quit_took = ed.quit()
        check(status == 0, f"FIFO as til16-16.til: Esc quits with {status}" +
              (f" after {quit_took * 1000:.0f} ms" if quit_took is not None else ""))

        # A FIFO as the palette, read at start-up.
        fresh(folder, args.font, args.palette)
        os.remove(os.path.join(folder, "mode13h.pal"))
        os.mkfifo(os.path.join(folder, "mode13h.pal"))
        start = time.perf_counter()
        ed = Editor(args.editor, folder, args.display)
        check(ed.window is not None, "FIFO as mode13h.pal: the window opens")
        took = ed.wait_line("mode13h.pal: not a regular file", start)
        check(took is not None, "FIFO as mode13h.pal: start-up says so")
        status, _ = ed.quit()
        check(status == 0, f"FIFO as mode13h.pal: Esc quits with {status}")

        # A FIFO as the font: the run ends at once, before any window.
        fresh(folder, args.font, args.palette)
        os.remove(os.path.join(folder, "fnt8-8.fnt"))
        os.mkfifo(os.path.join(folder, "fnt8-8.fnt"))
        start = time.perf_counter()
        run = subprocess.run([args.editor], cwd=folder, capture_output=True, text=True, timeout=10,
                             env=dict(os.environ, DISPLAY=args.display))
        took = time.perf_counter() - start
        check(run.returncode == 1 and run.stdout == "Unable to open fnt8-8.fnt for read.\n"
              "fnt8-8.fnt: not a regular file\n",
              f"FIFO as fnt8-8.fnt: exit {run.returncode} after {took * 1000:.0f} ms, "
              f"{run.stdout!r}")

        # A day's map and no tile set: l, then s.
        fresh(folder, args.font, args.palette)
        day_map = bytes((k * 37 + 11) % 256 for k in range(64))
        with open(os.path.join(folder, "map8-8.dat"), "wb") as f:
            f.write(day_map)
        ed = Editor(args.editor, folder, args.display)
        ed.key("l")
        time.sleep(0.2)
        start = time.perf_counter()
        ed.key("s")
        asked = ed.wait_line("s again: replace", start)
        time.sleep(0.3)
        with open(os.path.join(folder, "map8-8.dat"), "rb") as f:
            kept = f.read() == day_map
        check(asked is not None and kept, "map and no tile set: l then s asks and leaves "
              "map8-8.dat byte for byte")
        check(not os.path.exists(os.path.join(folder, "til16-16.til")),
              "map and no tile set: nothing else written")
        status, _ = ed.quit()
        check(status == 0, f"map and no tile set: Esc quits with {status}")

        # A read-only tile set.
        fresh(folder, args.font, args.palette)
        tiles = bytes(i % 251 for i in range(65536))
        path = os.path.join(folder, "til16-16.til")
        with open(path, "wb") as f:
            f.write(tiles)
        os.chmod(path, 0o444)
        ed = Editor(args.editor, folder, args.display)
        ed.key("l")
        ed.key("f")
        time.sleep(0.2)
        start = time.perf_counter()
        ed.key("s")
        said = ed.wait_line("til16-16.til: read-only", start)
        time.sleep(0.3)
        with open(path, "rb") as f:
            same = f.read() == tiles
        check(said is not None and same and (os.stat(path).st_mode & 0o777) == 0o444,
              "read-only tile set: s keeps it, byte for byte and 0444")
        check(sorted(os.listdir(folder)) == ["fnt8-8.fnt", "mode13h.pal", "til16-16.til"],
              "read-only tile set: nothing else written")
        ed.quit()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        stop_xvfb(xvfb)
    print("all checks passed" if not FAILURES else f"{len(FAILURES)} checks failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
