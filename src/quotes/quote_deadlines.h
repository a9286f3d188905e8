#pragma once

#include <chrono>

// How long the quote lists wait for one page, by who waits (see RequestDeadline).
// A user at "添加基金" or "添加股票": long enough for a slow service, short enough to wait out.
inline constexpr std::chrono::milliseconds kAddLookupDeadline{15000};
// A refresh worker: ends before the next 30-second cycle starts its own requests.
inline constexpr std::chrono::milliseconds kRefreshDeadline{20000};
