#!/usr/bin/env python3
"""The Windows program under Wine in a virtual X server, against the Linux program.

    tests/e2e/windows_window.py EXE LINUX_EDITOR --font FONT --palette PALETTE [--artifacts DIR]

  - the first frame: tile-editor.exe and the Linux tile-editor, each started on a scratch
    folder with the same font and palette (cycling's two groups of four each one color, so
    that its turns never show), show the same window, pixel for pixel;
  - drawing by keys, s, more keys, Esc Esc: the .exe quits with status 0 and leaves the
    tile set, map and palette byte for byte as the Linux program saves them after the same
    keys, the later edits in the copy of unsaved work, and no temporary;
  - a kill: the .exe killed (SIGKILL) after a save and more edits leaves the saved files whole;
  - no font: with its output in a pipe, the .exe ends at once with status 1 and its two
    lines there, and shows no box; started as a double click starts it (no console, no
    redirection: wine start /unix), it shows them in one box named after it, waits on it,
    and ends with status 1 once the box is closed (its picture: box.ppm in --artifacts).
WINEPREFIX names a prefix made beforehand (wineboot -i). Prints each check; exits 1 when one
fails, 77 when Wine, Xvfb, xdotool or xwd is missing.
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from file_guards import Editor, check, FAILURES
from xserver import start_xvfb, stop_xvfb

FILES = {"til16-16.til": 65536, "map8-8.dat": 64, "mode13h.pal": 768}
COPY, COPY_BYTES = ".tile-editor-unsaved", 65536 + 64 + 768  # the copy of unsaved work
# Keys only (no z: its noise follows the clock), fills, paints, mirrors and a turn.
DRAW = ["period", "f", "Right", "space", "plus", "Down", "space", "h", "plus", "r", "Left",
        "space", "v"]
MORE = ["Next", "f", "plus", "space"]


def scratch_folder(font, palette):
    folder = tempfile.mkdtemp(prefix="windows-window-")
    shutil.copy(font, os.path.join(folder, "fnt8-8.fnt"))
    with open(palette, "rb") as f:
        colors = bytearray(f.read())
    for first in (248, 252):  # cycling turns these groups: one color each
        for i in range(first + 1, first + 4):
            colors[i * 3:i * 3 + 3] = colors[first * 3:first * 3 + 3]
    with open(os.path.join(folder, "mode13h.pal"), "wb") as f:
        f.write(colors)
    return folder


def read_xwd(data):
    """An xwd dump of a TrueColor window as (width, height, rows of (r, g, b) bytes)."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, colors = fields[14:17], fields[19]
    if bits_per_pixel != 32:
        raise ValueError(f"xwd: {bits_per_pixel} bits per pixel")
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    start = header_size + colors * 12
    order = "little" if byte_order == 0 else "big"
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
        row = bytearray()
        for x in range(0, width * 4, 4):
            p = int.from_bytes(line[x:x + 4], order)
            row += bytes(((p & m) >> s) & 0xFF for m, s in zip(masks, shifts))
        rows.append(bytes(row))
    return width, height, rows


def capture(display, window):
    run = subprocess.run(["xwd", "-id", window, "-silent"], capture_output=True,
                         env=dict(os.environ, DISPLAY=display))
    if run.returncode != 0:
        return None
    return read_xwd(run.stdout)


def write_ppm(path, picture):
    width, height, rows = picture
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for row in rows:
            f.write(row)


def first_difference(a, b):
    if a[:2] != b[:2]:
        return f"sizes {a[0]}x{a[1]} and {b[0]}x{b[1]}"
    for y, (ra, rb) in enumerate(zip(a[2], b[2])):
        if ra != rb:
            x = next(i for i in range(0, len(ra), 3) if ra[i:i + 3] != rb[i:i + 3]) // 3
            return f"pixel ({x}, {y}): {tuple(ra[x * 3:x * 3 + 3])} and {tuple(rb[x * 3:x * 3 + 3])}"
    return None


def first_frame(ed, display):
    """The window once the program has drawn its start and gone quiet."""
    time.sleep(1.5)
    return capture(display, ed.window)


def wait_saved(folder, since, timeout=10):
    """True once every file is there, at its size, written after `since`."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        paths = [os.path.join(folder, n) for n in FILES]
        if all(os.path.isfile(p) and os.path.getsize(p) == FILES[os.path.basename(p)] and
               os.path.getmtime(p) >= since - 1 for p in paths):
            time.sleep(0.3)
            return True
        time.sleep(0.05)
    return False


def saved(folder):
    out = {}
    for name in FILES:
        try:
            with open(os.path.join(folder, name), "rb") as f:
                out[name] = f.read()
        except OSError:
            out[name] = None
    return out


def play(ed, keys):
    for k in keys:
        ed.key(k)
        time.sleep(0.08)


def quit_twice(ed):
    """Esc, and Esc again while the row asks (unsaved work): the exit status."""
    ed.key("Escape")
    try:
        return ed.proc.wait(1.5)
    except subprocess.TimeoutExpired:
        pass
    ed.key("Escape")
    try:
        return ed.proc.wait(10)
    except subprocess.TimeoutExpired:
        ed.proc.kill()
        ed.proc.wait()
        return None


def windows_name(folder):
    return "Z:" + folder.replace("/", "\\")


def boxes(display):
    """The windows named like the program's message box: its title is the program's name."""
    run = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^tile-editor$"],
                         env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return run.stdout.split()


def without_font(exe, display, artifacts):
    folder = tempfile.mkdtemp(prefix="windows-no-font-")
    env = dict(os.environ, DISPLAY=display)
    try:
        # Redirected: the messages go to the pipe and nothing waits.
        try:
            run = subprocess.run(["wine", exe, windows_name(folder)], env=env, capture_output=True,
                                 text=True, timeout=30)
            status, lines = run.returncode, run.stdout.replace("\r", "").split("\n") + ["", ""]
        except subprocess.TimeoutExpired:
            status, lines = None, ["", ""]
        check(status == 1 and lines[0] == "Unable to open fnt8-8.fnt for read." and
              lines[1].startswith("The default font"),
              f"no font, output in a pipe: status {status}, the two lines in the pipe ({lines[:2]})")
        check(not boxes(display), "no font, output in a pipe: no box is shown")

        # As a double click starts it: the box, which the program waits on.
        proc = subprocess.Popen(["wine", "start", "/wait", "/unix", exe, windows_name(folder)],
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        found, deadline = [], time.time() + 20
        while not found and time.time() < deadline and proc.poll() is None:
            time.sleep(0.1)
            found = boxes(display)
        check(len(found) == 1, f"no font, no console: one box ({len(found)} shown)")
        if found:
            time.sleep(0.5)
            check(proc.poll() is None, "no font, no console: the program waits on its box")
            picture = capture(display, found[0])
            if picture and artifacts:
                os.makedirs(artifacts, exist_ok=True)
                write_ppm(os.path.join(artifacts, "box.ppm"), picture)
            subprocess.run(["xdotool", "windowfocus", found[0]], env=env, check=False)
            subprocess.run(["xdotool", "key", "Return"], env=env, check=False)
        try:
            status = proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = proc.wait()
        check(status == 1, f"no font, no console: status {status} once the box is closed")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("exe")
    ap.add_argument("linux_editor")
    ap.add_argument("--font", required=True)
    ap.add_argument("--palette", required=True)
    ap.add_argument("--artifacts", default=None)
    args = ap.parse_args()
    missing = [p for p in ("wine", "Xvfb", "xdotool", "xwd") if not shutil.which(p)]
    if missing:
        print("skipped: needs " + ", ".join(missing))
        return 77
    exe, linux_editor = os.path.abspath(args.exe), os.path.abspath(args.linux_editor)
    xvfb, display = start_xvfb()
    # One Wine server for every run of the .exe, ended with them.
    subprocess.run(["wineserver", "-p"], check=False)
    folders = []
    try:
        # The Linux program: its first frame, then the keys and their save.
        linux = scratch_folder(args.font, args.palette)
        folders.append(linux)
        ed = Editor(linux_editor, linux, display)
        check(ed.window is not None, "Linux: the window opens")
        want = first_frame(ed, display)
        since = time.time()
        play(ed, DRAW)
        ed.key("s")
        check(wait_saved(linux, since), "Linux: s saves the three files")
        status = quit_twice(ed)
        check(status == 0, f"Linux: Esc quits with {status}")
        reference = saved(linux)

        # The .exe: the same first frame, keys, s, more keys, Esc Esc.
        folder = scratch_folder(args.font, args.palette)
        folders.append(folder)
        start = time.perf_counter()
        ed = Editor(exe, folder, display, runner=["wine"])
        check(ed.window is not None,
              f"Windows: the window opens ({time.perf_counter() - start:.1f} s under Wine)")
        got = first_frame(ed, display) if ed.window else None
        differs = first_difference(want, got) if want and got else "no picture"
        check(differs is None, "Windows: the first frame is the Linux program's, pixel for pixel" +
              (f" ({want[0]}x{want[1]})" if differs is None else f" (differs: {differs})"))
        if differs and args.artifacts:
            os.makedirs(args.artifacts, exist_ok=True)
            for name, picture in (("linux.ppm", want), ("windows.ppm", got)):
                if picture:
                    write_ppm(os.path.join(args.artifacts, name), picture)
        since = time.time()
        play(ed, DRAW)
        ed.key("s")
        check(wait_saved(folder, since), "Windows: s saves the three files")
        play(ed, MORE)
        status = quit_twice(ed)
        check(status == 0, f"Windows: Esc Esc quits with {status} after more edits")
        files = saved(folder)
        for name in FILES:
            check(files[name] == reference[name],
                  f"Windows: {name} is byte for byte the Linux program's save")
        copy = os.path.join(folder, COPY)
        check(os.path.isfile(copy) and os.path.getsize(copy) == COPY_BYTES,
              "Windows: Esc Esc keeps the unsaved edits in the copy beside the files")
        check(sorted(os.listdir(folder)) == sorted(["fnt8-8.fnt", COPY, *FILES]),
              f"Windows: no temporary is left in the folder ({sorted(os.listdir(folder))})")

        # A kill after a save and more edits: the saved files stay whole.
        folder = scratch_folder(args.font, args.palette)
        folders.append(folder)
        ed = Editor(exe, folder, display, runner=["wine"])
        since = time.time()
        play(ed, DRAW)
        ed.key("s")
        check(wait_saved(folder, since), "kill: s saves the three files")
        play(ed, MORE)
        ed.proc.send_signal(signal.SIGKILL)
        ed.proc.wait()
        files = saved(folder)
        for name in FILES:
            check(files[name] == reference[name],
                  f"kill: {name} is whole, the save's {FILES[name]} bytes")
        # The next start in that folder opens on them.
        ed = Editor(exe, folder, display, runner=["wine"])
        check(ed.window is not None, "kill: the next start opens its window")
        if ed.window:
            status = quit_twice(ed)
            check(status == 0, f"kill: the next start quits with {status}")
        check(saved(folder) == reference, "kill: the next start leaves the files as they were")

        without_font(exe, display, args.artifacts)
    finally:
        subprocess.run(["wineserver", "-k"], check=False)
        for f in folders:
            shutil.rmtree(f, ignore_errors=True)
        stop_xvfb(xvfb)
    print("all checks passed" if not FAILURES else f"{len(FAILURES)} checks failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
