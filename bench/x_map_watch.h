#pragma once

#include <sys/types.h>

#include <string>

// The X display side of a start-up measurement, kept apart from Qt (the X headers define macros
// such as None and Bool that Qt's headers use as names).
class XMapWatch {
public:
    XMapWatch() = default;
    ~XMapWatch();
    XMapWatch(const XMapWatch&) = delete;
    XMapWatch& operator=(const XMapWatch&) = delete;

    // Connects to `display` and listens for windows mapped on its root; false when it cannot.
    // Open it before the process to watch starts, so that no map is missed.
    bool Open(const std::string& display);
    // The monotonic time (ns) at which the first top-level window of process `pid` was reported
    // mapped (MapNotify); 0 when none is within `timeoutMilliseconds`.
    long long WaitForMap(pid_t pid, int timeoutMilliseconds);

private:
    struct Connection;
    Connection* m_connection = nullptr;
};

// Starts a virtual X display (Xvfb) of its own; its name (":N") in `display`. Returns Xvfb's
// process id, or -1 when it cannot be started.
pid_t StartVirtualDisplay(std::string* display);
