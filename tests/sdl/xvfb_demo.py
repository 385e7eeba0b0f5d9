#!/usr/bin/env python3
"""Runs kit-demo in a virtual X server and drives it with real X input.

    tests/sdl/xvfb_demo.py BUILD/platform/sdl/kit-demo [--idle SECONDS] [--wm] [--keep DIR]

Starts Xvfb (1280 x 1024) on a free display, optionally openbox (--wm: needed for the
fullscreen check, which asks a window manager), starts the demo and checks, through xdotool
and xwd captures of the screen:
  - the window opens at the largest whole scale of the desktop, every picture pixel a sharp
    square of one color, each of the 256 swatches in its BIOS color;
  - clicks arrive at the right driver coordinates, also over the bars of a resized window;
  - keys arrive as getch codes (shifted symbols, Ctrl+letter, extended keys; Alt+letter not);
  - c rotates colors through the DAC and the window shows it;
  - Alt+Enter toggles fullscreen (with --wm);
  - closing the window (WM_DELETE_WINDOW) ends the demo as Esc does.
Then it reports the demo's idle processor time, resident memory, threads and passes per
second. Exits 1 when a check fails. Needs Xvfb, xdotool, xwininfo and xwd (x11-apps).
"""
import argparse
import ctypes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        FAILURES.append(what)
    return ok


# ---------------------------------------------------------------------------------------
# The colors the BIOS loads when it sets mode 0x13, expanded as the display does
# ---------------------------------------------------------------------------------------
def default_palette():
    cga = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42),
           (42, 21, 0), (42, 42, 42), (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63),
           (63, 21, 21), (63, 21, 63), (63, 63, 21), (63, 63, 63)]
    grays = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63]
    rings = [(0, 16, 31, 47, 63), (31, 39, 47, 55, 63), (45, 49, 54, 58, 63),
             (0, 7, 14, 21, 28), (14, 17, 21, 24, 28), (20, 22, 24, 26, 28),
             (0, 4, 8, 12, 16), (8, 10, 12, 14, 16), (11, 12, 13, 15, 16)]
    pal = list(cga) + [(g, g, g) for g in grays]
    for ring in rings:
        lo, hi = ring[0], ring[4]
        for h in range(24):
            seg, step = h // 4, h % 4
            up, down = ring[step], ring[4 - step]
            pal.append([(up, lo, hi), (hi, lo, down), (hi, up, lo), (down, hi, lo),
                        (lo, hi, up), (lo, down, hi)][seg])
    pal += [(0, 0, 0)] * (256 - len(pal))
    return [tuple((v << 2) | (v >> 4) for v in c) for c in pal]


# The demo's layout (platform/sdl/demo.cpp).
GRID_X, GRID_Y, CELL = 8, 8, 11


def swatch_pixel(i):
    return GRID_X + (i % 16) * CELL + 5, GRID_Y + (i // 16) * CELL + 5


# ---------------------------------------------------------------------------------------
# Screen captures
# ---------------------------------------------------------------------------------------
class Capture:
    def __init__(self, path):
        d = open(path, "rb").read()
        h = struct.unpack(">25I", d[:100])
        self.width, self.height = h[4], h[5]
        self.little = h[7] == 0
        self.bytes = h[11] // 8
        self.line = h[12]
        self.pixels = d[h[0] + h[19] * 12:]

    def get(self, x, y):
        o = y * self.line + x * self.bytes
        v = int.from_bytes(self.pixels[o:o + self.bytes], "little" if self.little else "big")
        return (v >> 16) & 255, (v >> 8) & 255, v & 255

    def write_png(self, path, x0, y0, w, h):
        rows = []
        for y in range(h):
            rows.append(b"\0" + bytes(c for x in range(w) for c in self.get(x0 + x, y0 + y)))

        def chunk(t, b):
            return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(b"".join(rows))))
            f.write(chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------
# The session: X server, window manager, demo
# ---------------------------------------------------------------------------------------
class Session:
    def __init__(self, demo, use_wm, keep):
        self.tmp = tempfile.mkdtemp(prefix="xvfb-demo-")
        self.keep = keep
        n = next(n for n in range(90, 400) if not os.path.exists(f"/tmp/.X{n}-lock")
                 and not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        self.env = dict(os.environ, DISPLAY=f":{n}")
        self.env.pop("SDL_VIDEODRIVER", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.procs = []
        self.xvfb = self.spawn(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"])
        deadline = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            if time.time() > deadline:
                raise SystemExit("Xvfb did not start")
            time.sleep(0.05)
        self.wm = None
        if use_wm:
            self.wm = self.spawn(["openbox"])
            time.sleep(0.5)
        self.out_path = os.path.join(self.tmp, "demo.out")
        self.out = open(self.out_path, "w")
        self.demo = subprocess.Popen([demo], env=self.env, stdout=self.out, stderr=subprocess.STDOUT)
        self.window = self.run(["xdotool", "search", "--sync", "--name", "^Tile Editor$"],
                               timeout=10).split()[0]
        self.lines_seen = 0

    def spawn(self, cmd):
        p = subprocess.Popen(cmd, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def run(self, cmd, timeout=10):
        return subprocess.run(cmd, env=self.env, capture_output=True, text=True, check=True,
                              timeout=timeout).stdout

    def xdotool(self, *args):
        self.run(["xdotool", *map(str, args)])

    def geometry(self):
        info = self.run(["xwininfo", "-id", self.window])
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"),
                get("Height"))

    def settle(self):
        time.sleep(0.3)  # several 70 Hz passes

    def capture(self, name):
        path = os.path.join(self.tmp, name + ".xwd")
        with open(path, "wb") as f:
            subprocess.run(["xwd", "-root", "-silent"], env=self.env, stdout=f, check=True)
        cap = Capture(path)
        if self.keep:
            x, y, w, h = self.geometry()
            cap.write_png(os.path.join(self.keep, name + ".png"), x, y, w, h)
        return cap

    def new_lines(self, wait_for=None, count=0, timeout=3.0):
        """The demo's output lines since the last call; waits until `wait_for` is among them,
        or until `count` of them start with "key"."""
        deadline = time.time() + timeout
        while True:
            lines = open(self.out_path).read().splitlines()
            fresh = lines[self.lines_seen:]
            keys = [l for l in fresh if l.startswith("key")]
            if (wait_for is None or wait_for in fresh) and len(keys) >= count:
                break
            if time.time() > deadline:
                break
            time.sleep(0.05)
        self.lines_seen = len(lines)
        return fresh

    def close_window(self):
        """What a window manager's close button sends: WM_DELETE_WINDOW."""
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(Event)]
        x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        d = x.XOpenDisplay(self.env["DISPLAY"].encode())
        e = Event()
        e.xclient.type = 33  # ClientMessage
        e.xclient.window = int(self.window)
        e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        e.xclient.format = 32
        e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        x.XSendEvent(d, int(self.window), 0, 0, ctypes.byref(e))
        x.XFlush(d)
        x.XCloseDisplay(d)

    def stop(self):
        if self.demo.poll() is None:
            self.demo.kill()
            self.demo.wait()
        for p in reversed(self.procs):
            p.terminate()
            p.wait()
        self.out.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


# ---------------------------------------------------------------------------------------
# Checks
# ---------------------------------------------------------------------------------------
def placement(s):
    x, y, w, h = s.geometry()
    scale = max(1, min(w // 320, h // 200))
    return x + (w - 320 * scale) // 2, y + (h - 200 * scale) // 2, scale


def point(s, px, py, offset=0):
    vx, vy, scale = placement(s)
    return vx + px * scale + offset, vy + py * scale + offset


def check_picture(cap, s, palette, what):
    vx, vy, scale = placement(s)
    sharp = all(
        len({cap.get(vx + px * scale + dx, vy + py * scale + dy)
             for dx in range(scale) for dy in range(scale)}) == 1
        for py in range(0, 200, 3) for px in range(0, 320, 3))
    check(sharp, f"{what}: every picture pixel is a sharp {scale} x {scale} square")
    wrong = [i for i in range(256)
             if cap.get(vx + swatch_pixel(i)[0] * scale, vy + swatch_pixel(i)[1] * scale)
             != palette[i]]
    check(not wrong, f"{what}: the 256 swatches show their colors" +
          (f" (wrong: {wrong[:8]})" if wrong else ""))


def click(s, x, y, expected, what):
    s.xdotool("mousemove", x, y)
    s.settle()
    s.new_lines()
    s.xdotool("click", 1)
    lines = s.new_lines(wait_for=expected + " buttons 0")
    check(expected + " buttons 1" in lines, f"{what}: {expected}" + ("" if expected +
          " buttons 1" in lines else f" (got {lines})"))


def cpu_ns(pid):
    """Time the process has run on a processor, in nanoseconds (finer than utime + stime)."""
    return int(open(f"/proc/{pid}/schedstat").read().split()[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("demo")
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--wm", action="store_true")
    parser.add_argument("--keep", help="folder for PNGs of the window")
    args = parser.parse_args()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    palette = default_palette()
    s = Session(os.path.abspath(args.demo), args.wm, args.keep)
    try:
        x, y, w, h = s.geometry()
        check((w, h) == (1280, 800), f"window opens at scale 4 of 1280 x 1024: {w} x {h}")

        # Picture and colors, the pointer parked over the information column.
        s.xdotool("mousemove", *point(s, 300, 190))
        s.settle()
        check_picture(s.capture("scale4"), s, palette, "scale 4")

        # Mouse: left edge of picture pixel (100, 50) is driver column 200.
        click(s, *point(s, 100, 50), "mouse hx 200 y 50 x 100", "click at (100, 50)")
        click(s, *point(s, 100, 50, 2), "mouse hx 201 y 50 x 100", "click at its right half")
        click(s, *point(s, 319, 199, 3), "mouse hx 639 y 199 x 319", "click at the last pixel")

        # Keys, typed with the pointer over the window (no window manager: focus follows it).
        s.xdotool("mousemove", *point(s, 300, 190))
        s.new_lines()
        s.xdotool("key", "Up", "shift+comma", "shift+equal", "ctrl+a", "alt+a", "F1", "KP_Up",
                  "Delete", "BackSpace", "Tab", "Return")
        s.xdotool("type", "q<")
        expected = ["key 0 72", "key 60", "key 43", "key 1", "key 0 59", "key 0 72", "key 0 83",
                    "key 8", "key 9", "key 13", "key 113", "key 60"]
        lines = [l for l in s.new_lines(count=len(expected)) if l.startswith("key")]
        check(lines == expected, f"keys arrive as getch codes: {lines}")

        # A resized window: scale 3 with bars; clicks on the bars go to the nearest edge.
        s.xdotool("windowsize", s.window, 1000, 700)
        s.settle()
        vx, vy, scale = placement(s)
        x, y, w, h = s.geometry()
        check((vx - x, vy - y, scale) == (20, 50, 3), f"1000 x 700: picture at ({vx - x}, "
              f"{vy - y}), scale {scale}")
        s.xdotool("mousemove", *point(s, 300, 190))
        s.settle()
        cap = s.capture("scale3")
        check_picture(cap, s, palette, "scale 3")
        bars = [cap.get(x + bx, y + by) for bx, by in [(0, 0), (19, 350), (980, 350),
                                                      (999, 699), (500, 49), (500, 650)]]
        check(all(c == (0, 0, 0) for c in bars), "the bars are black")
        click(s, x + 3, y + 3, "mouse hx 0 y 0 x 0", "click on the top-left bars")
        click(s, x + 998, y + 698, "mouse hx 639 y 199 x 319", "click on the bottom-right bars")
        click(s, x + 500, y + 10, "mouse hx 320 y 0 x 160", "click on the bar above")

        # DAC: c rotates colors 32-55 one place.
        s.xdotool("mousemove", *point(s, 300, 190))
        s.settle()
        s.new_lines()
        s.xdotool("key", "c")
        lines = [l for l in s.new_lines(count=1) if l.startswith("key")]
        check(lines == ["key 99"], f"c arrives: {lines}")
        s.settle()
        cap = s.capture("rotated")
        vx, vy, scale = placement(s)
        got = [cap.get(vx + swatch_pixel(i)[0] * scale, vy + swatch_pixel(i)[1] * scale)
               for i in (31, 32, 55, 56)]
        check(got == [palette[31], palette[33], palette[32], palette[56]],
              "c: swatches 32-55 took their neighbours' colors through the DAC")

        # Fullscreen needs a window manager to grant it.
        if args.wm:
            s.new_lines()
            s.xdotool("key", "alt+Return")
            s.settle()
            x, y, w, h = s.geometry()
            check((w, h) == (1280, 1024), f"Alt+Enter: fullscreen {w} x {h}")
            lines = [l for l in s.new_lines() if l.startswith("key")]
            check(lines == [], f"the program does not see Alt+Enter: {lines}")
            vx, vy, scale = placement(s)
            check((vx, vy, scale) == (0, 112, 4), f"fullscreen: picture at ({vx}, {vy}) scale {scale}")
            click(s, 640, 5, "mouse hx 320 y 0 x 160", "fullscreen: click on the bar above")
            s.xdotool("mousemove", *point(s, 300, 190))
            s.settle()
            check_picture(s.capture("fullscreen"), s, [palette[i] if not 32 <= i <= 55 else
                          palette[32 + (i - 32 + 1) % 24] for i in range(256)], "fullscreen")
            s.xdotool("key", "alt+Return")
            s.settle()
            x, y, w, h = s.geometry()
            check((w, h) == (1000, 700), f"Alt+Enter again: back to {w} x {h}")

        # Idle: nothing changes on the screen.
        s.xdotool("mousemove", *point(s, 300, 190))
        time.sleep(1)
        pid = s.demo.pid
        a, t0 = cpu_ns(pid), time.time()
        time.sleep(args.idle)
        b, t1 = cpu_ns(pid), time.time()
        status = open(f"/proc/{pid}/status").read()
        rss = re.search(r"VmRSS:\s+(\d+)", status).group(1)
        threads = re.search(r"Threads:\s+(\d+)", status).group(1)
        print(f"idle: {100.0 * (b - a) / 1e9 / (t1 - t0):.2f} % of a core over {t1 - t0:.1f} s, "
              f"resident {int(rss) // 1024} MiB, {threads} thread(s)")

        # Closing the window is Esc.
        s.close_window()
        try:
            code = s.demo.wait(timeout=5)
        except subprocess.TimeoutExpired:
            code = None
        lines = s.new_lines()
        check(code == 0 and "key 27" in lines, f"closing the window ends it as Esc (exit {code})")
        rate = [l for l in lines if "per second" in l]
        print("demo: " + (rate[0] if rate else "no pass count"))
    finally:
        s.stop()
    print(f"{len(FAILURES)} failed" if FAILURES else "all checks passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
