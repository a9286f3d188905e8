#pragma once

#include <cstddef>

#include <curl/curl.h>

// Prepares the process for web requests: libcurl's global state and SIGPIPE ignored. Call once
// in main before any thread starts; later calls do nothing.
void InitWebAccess();

// Bounds on one request, so that a dead server or an endless body cannot hold a worker forever.
struct WebLimits {
    long connectTimeoutSeconds = 60;    // to establish the connection
    long idleTimeoutSeconds = 60;       // a transfer receiving no byte for this long is abandoned
    std::size_t maxBodyBytes = 32u << 20;  // a larger body is abandoned
};

[[nodiscard]] WebLimits CurrentWebLimits();
void SetWebLimits(const WebLimits& limits);

// The process-wide cookie store shared by every request that keeps no cookies of its own.
[[nodiscard]] CURLSH* SharedCookieStore();
