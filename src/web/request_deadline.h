#pragma once

#include <chrono>

// The longest one whole request may take, connection to last byte, chosen by whoever waits for
// it: a user at a button waits less long than a refresh worker. A request cut by its deadline
// fails like any other (empty result).
//
// A scope sets the deadline for every request made on its own thread while it lives; scopes
// nest, and the innermost one wins. Without a scope the process default of WebLimits applies.
// Set it where the fetch runs, so that a fetch moved to another thread takes its deadline along.
// Example: { RequestDeadline scope(std::chrono::seconds(15)); page = WebRequest(url); }
class RequestDeadline {
public:
    explicit RequestDeadline(std::chrono::milliseconds limit);
    ~RequestDeadline();
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    // The deadline in force for a request made now on this thread.
    [[nodiscard]] static std::chrono::milliseconds Current();

private:
    const RequestDeadline* m_outer;
    std::chrono::milliseconds m_limit;
};
