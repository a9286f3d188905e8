#pragma once

#include <chrono>

// How long the quote lists wait, by who waits (see RequestDeadline).

// A user at "添加基金" or "添加股票": long enough for a slow service, short enough to wait out.
inline constexpr std::chrono::milliseconds kAddLookupDeadline{15000};

// How often each list refreshes: the period of its timer.
inline constexpr std::chrono::milliseconds kRefreshPeriod{30000};
// A tick that finds its list's cycle still running starts none (the tick after it does), so
// cycles never overlap and a cell never receives a value older than the one it shows. A short
// list's cycle ends well before the next tick; a long one (hundreds of rows under the per-host
// connection limit) may take a few periods, and every row still gets its turn. Only a cycle
// against sites that hang on every request runs into this bound: a request still running then
// is cut short, one not yet sent fails at once.
inline constexpr std::chrono::milliseconds kRefreshCycleTime{10 * 60 * 1000};
// One refresh request. A fund row's two requests go side by side, so a row's refresh fits in a
// period.
inline constexpr std::chrono::milliseconds kRefreshDeadline{10000};
