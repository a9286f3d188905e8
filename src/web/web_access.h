#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>

// Prepares the process for web requests: SIGPIPE ignored and the open file limit raised
// (RaiseOpenFileLimit). Call once in main before any thread starts; later calls do nothing.
void InitWebAccess();

// Sets up libcurl's global state (and the TLS library's) once, from any thread, before the first
// handle: every handle made here calls it. Not at start-up: it brings about 2 MB of the TLS
// library into memory, which a window that makes no request yet does not need.
void InitCurl();

// Raises this process's soft limit on open files to its hard limit: a fund cycle over a thousand
// rows holds a socket per row, and many desktops start programs with a soft limit of 1024.
void RaiseOpenFileLimit();

// Bounds on one request, so that a dead, slow or endless server cannot hold a caller forever.
// The whole request also ends at its deadline (RequestDeadline), which callers choose; the
// connection limit never exceeds that deadline.
struct WebLimits {
    long connectTimeoutSeconds = 10;  // to establish the connection
    long idleTimeoutSeconds = 60;     // a transfer receiving no byte for this long is abandoned
    std::size_t maxBodyBytes = 32u << 20;              // a larger body is abandoned
    std::chrono::milliseconds defaultDeadline{20000};  // for requests made outside any scope
    // Requests that RunRequestChains keeps open to one host (host and port) at once; a site
    // throttles or blocks a client that opens many more. A build setting.
    int maxHostConnections = DefaultMaxHostConnections();

    [[nodiscard]] static int DefaultMaxHostConnections();
};

[[nodiscard]] WebLimits CurrentWebLimits();
void SetWebLimits(const WebLimits& limits);

// The process-wide cookie store shared by every request that keeps no cookies of its own.
[[nodiscard]] CURLSH* SharedCookieStore();
