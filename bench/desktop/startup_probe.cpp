// startup_probe - how long the desktop program takes to show itself, and its peak memory.
//
//   startup_probe RUNS PROGRAM     (DISPLAY names the X server; the current folder holds
//                                   the program's data files)
//
// Each run starts PROGRAM and watches the X server: the window is mapped when the server
// reports the MapNotify of a new top-level window (we listen on the root window, so there
// is no polling and no xdotool delay); the first frame has arrived when the picture's title
// label (its row of the title panel, drawn only into the frame buffer and so shown
// only by a present) holds more than one color. That area is read back every 0.2 ms.
// Half a second later VmHWM is read from /proc, then the program is stopped.
//
// Prints one line per run and the medians: map_ms first_frame_ms vm_hwm_kib
#include "editor/layout.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Reads that fail while the window is not viewable yet are expected: ignore them.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

long vm_hwm_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

bool wait_for_map(Display* d, Window root, Window& window, clock_type::time_point until) {
    while (clock_type::now() < until) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect) {
                window = e.xmap.window;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

// The title label's area in the window, placed as the backend places the picture.
bool label_has_text(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    int scale = std::max(1, std::min(a.width / 320, a.height / 200));
    int x0 = (a.width - 320 * scale) / 2, y0 = (a.height - 200 * scale) / 2;
    const rect& t = layout::title_label;
    XImage* image = XGetImage(d, w, x0 + t.x1 * scale, y0 + t.y1 * scale,
                              static_cast<unsigned>((t.x2 - t.x1 + 1) * scale),
                              static_cast<unsigned>((t.y2 - t.y1 + 1) * scale), AllPlanes, ZPixmap);
    if (!image) return false;
    std::set<unsigned long> colors;
    for (int y = 0; y < image->height && colors.size() < 2; y += scale)
        for (int x = 0; x < image->width && colors.size() < 2; x += scale)
            colors.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colors.size() >= 2;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: startup_probe RUNS PROGRAM\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    std::vector<double> maps, firsts, peaks;
    for (int run = 0; run < runs; ++run) {
        XSync(d, True); // nothing left over from the run before
        char* child_argv[] = {argv[2], nullptr};
        const auto t0 = clock_type::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[2], nullptr, nullptr, child_argv, environ) != 0) {
            std::fprintf(stderr, "startup_probe: cannot start %s\n", argv[2]);
            return 1;
        }
        Window w = 0;
        double map_ms = -1, first_ms = -1;
        if (wait_for_map(d, root, w, t0 + std::chrono::seconds(10))) {
            map_ms = ms_since(t0);
            while (ms_since(t0) < 10000) {
                if (label_has_text(d, w)) {
                    first_ms = ms_since(t0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long hwm = vm_hwm_kib(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::printf("run %d: mapped %.1f ms, first frame %.1f ms, VmHWM %ld KiB\n", run + 1, map_ms,
                    first_ms, hwm);
        if (map_ms < 0 || first_ms < 0) return 1;
        maps.push_back(map_ms);
        firsts.push_back(first_ms);
        peaks.push_back(static_cast<double>(hwm));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::printf("median: mapped %.1f ms, first frame %.1f ms, VmHWM %.0f KiB (max %.0f KiB)\n",
                median(maps), median(firsts), median(peaks),
                *std::max_element(peaks.begin(), peaks.end()));
    XCloseDisplay(d);
    return 0;
}
