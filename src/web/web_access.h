#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>

// Prepares the process for web requests: libcurl's global state and SIGPIPE ignored. Call once
// in main before any thread starts; later calls do nothing.
void InitWebAccess();

// Bounds on one request, so that a dead, slow or endless server cannot hold a caller forever.
// The whole request also ends at its deadline (RequestDeadline), which callers choose; the
// connection limit never exceeds that deadline.
struct WebLimits {
    long connectTimeoutSeconds = 10;  // to establish the connection
    long idleTimeoutSeconds = 60;     // a transfer receiving no byte for this long is abandoned
    std::size_t maxBodyBytes = 32u << 20;              // a larger body is abandoned
    std::chrono::milliseconds defaultDeadline{20000};  // for requests made outside any scope
};

[[nodiscard]] WebLimits CurrentWebLimits();
void SetWebLimits(const WebLimits& limits);

// The process-wide cookie store shared by every request that keeps no cookies of its own.
[[nodiscard]] CURLSH* SharedCookieStore();
