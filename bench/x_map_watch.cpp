/*
 * Measures when a process's first top-level window is mapped on an X display, and can start a
 * private Xvfb display to measure on. Open connects and selects SubstructureNotify on the root
 * window before the watched process starts. WaitForMap then drains the event queue, checks the
 * _NET_WM_PID of each mapped normal window against the pid, and sleeps in poll on the connection's
 * socket until the deadline. StartVirtualDisplay forks Xvfb with -displayfd and reads the display
 * number it picks from a pipe.
 */
#include "x_map_watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Nanoseconds on the monotonic clock, so only differences mean anything; for example tv_sec 2 and
// tv_nsec 5 give 2000000005.
long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

// Owned by XMapWatch through m_connection, which stays null until Open succeeds; WaitForMap
// returns 0 at once while it is null.
struct XMapWatch::Connection {
    Display* display = nullptr;
    Atom pidAtom = 0;
};

// Closing the display also ends the root-window event selection; deleting a null pointer does
// nothing when Open never succeeded.
XMapWatch::~XMapWatch() {
    if (m_connection != nullptr) XCloseDisplay(m_connection->display);
    delete m_connection;
}

bool XMapWatch::Open(const std::string& display) {
    Display* opened = XOpenDisplay(display.c_str());
    if (opened == nullptr) return false;
    // The atom is interned once here, so each map event needs only the one property request.
    m_connection = new Connection{opened, XInternAtom(opened, "_NET_WM_PID", False)};
    XSelectInput(opened, DefaultRootWindow(opened), SubstructureNotifyMask);
    // Waits until the server has processed the selection, so a window mapped right after Open
    // returns is still reported.
    XSync(opened, False);
    return true;
}

long long XMapWatch::WaitForMap(pid_t pid, int timeoutMilliseconds) {
    if (m_connection == nullptr) return 0;
    Display* display = m_connection->display;
    const long long deadline = MonotonicNs() + timeoutMilliseconds * 1000000LL;
    while (true) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Override-redirect windows such as menus and tooltips bypass the window manager and
            // are not top-level windows, so they are skipped.
            if (event.type != MapNotify || event.xmap.override_redirect) continue;
            // Taken before the property round trip, so the time is when the event was read and not
            // when its owner was checked.
            const long long mapped = MonotonicNs();
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool read =
                XGetWindowProperty(display, event.xmap.window, m_connection->pidAtom, 0, 1, False,
                                   XA_CARDINAL, &type, &format, &items, &after, &data) == Success;
            // Xlib returns format-32 property data as an array of long, which is why the value is
            // read through unsigned long.
            const bool ours = read && data != nullptr && items == 1 && format == 32 &&
                              static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
            if (data != nullptr) XFree(data);
            if (ours) return mapped;
        }
        // Reached only when the queue is empty; the poll timeout is rounded up by 1 ms, so with
        // 1.5 ms left it waits 2 ms rather than waking early and spinning.
        const long long left = deadline - MonotonicNs();
        if (left <= 0) return 0;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        (void)poll(&wait, 1, static_cast<int>(left / 1000000 + 1));
    }
}

pid_t StartVirtualDisplay(std::string* display) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t server = fork();
    if (server == 0) {
        close(ends[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        const std::string fd = std::to_string(ends[1]);
        // With -displayfd, Xvfb picks a free display number and writes it, ending in a newline, to
        // that descriptor; -nolisten tcp limits it to local connections.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        // When exec fails, the child exits without writing, so the parent's read sees end of file.
        _exit(127);
    }
    // The parent must close its own write end, or read would never see end of file if Xvfb died
    // before writing.
    close(ends[1]);
    std::string number;
    char c = 0;
    while (read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    // A negative server means fork failed; an empty number means the child wrote nothing before
    // its end of the pipe closed.
    if (server < 0 || number.empty()) return -1;  // Xvfb is missing or could not start
    *display = ":" + number;
    return server;
}
