#pragma once

#include <chrono>

// How long the quote lists wait, by who waits (see RequestDeadline).

// A user at "添加基金" or "添加股票": long enough for a slow service, short enough to wait out.
inline constexpr std::chrono::milliseconds kAddLookupDeadline{15000};

// How often each list refreshes: the period of its timer.
inline constexpr std::chrono::milliseconds kRefreshPeriod{30000};
// Every request of one refresh cycle has ended within this time from the cycle's start: a
// request still running then is cut short, one not yet sent fails at once. So a cycle is over
// before the next tick, save for the writes of its last rows; a tick that still finds its list's
// cycle running starts none (the tick after it does), so cycles never overlap and a cell never
// receives a value older than the one it shows.
inline constexpr std::chrono::milliseconds kRefreshCycleTime{25000};
// One refresh request. A fund row's two requests, even one after the other (RefreshFundRow), fit
// in a cycle's time.
inline constexpr std::chrono::milliseconds kRefreshDeadline{10000};
