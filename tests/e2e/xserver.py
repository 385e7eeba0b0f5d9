"""A virtual X server of its own for each end-to-end script.

Xvfb -displayfd takes the first free display and writes its number, so two runs at once
(parallel ctest, two CI jobs on one machine) never meet on one display.
"""
import os
import subprocess
import time


def start_xvfb(screen="1024x768x24", timeout=10):
    """Starts Xvfb on a free display; returns (process, ":N")."""
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-noreset",
                             "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    deadline = time.time() + timeout
    with os.fdopen(read, "rb") as pipe:
        while time.time() < deadline and not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:  # the server ended without a display
                break
            number += chunk
    if not number.strip().isdigit():
        proc.kill()
        proc.wait()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def stop_xvfb(proc):
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
