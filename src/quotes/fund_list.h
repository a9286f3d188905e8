#pragma once

#include "services/services.h"

// The fund watch list `超级列表框1`: ID, name, code, then the valuation from the fund valuation
// service ("实时估值（好买）") and the estimate from the fund estimate service
// ("实时估值（天天）"). The list control is the only store of the list.

// Click on `按钮_添加基金`: looks up the code in `编辑框1` on the fund profile page and appends a
// row per matching title. No match: a message (style 16); a pattern that cannot run: nothing.
// No page at all (no connection, a time-out, an HTTP error): a message (style 16) that the site
// could not be reached, and why.
// Runs on the user-interface thread, which waits for the request.
void AddFund(Services& services);

// Click on `按钮_开始查询` and tick of `时钟1`: arms the timer at 30000 ms (keeping a running
// schedule) and starts one worker that refreshes every row (RefreshFundRows), without waiting
// for it. An empty list starts none, and neither does a tick while the list's previous cycle
// still runs: the tick after it starts the next, so cycles never overlap.
void StartFundRefresh(Services& services);

// Refreshes row `rowNumber` (1-based): fetches the valuation, then the estimate, for the code
// the row holds (read again before each request), and writes each value with its cell's status
// (refreshed, or why not) as soon as its own page is in: the valuation when the page has one,
// the estimate always ("%" alone when missing).
//
// Rows are addressed by position, fixed when the cycle starts: after a deletion the refresh
// reads whichever row now holds that position, and nothing when it is past the end. A cell is
// written only while the row still holds the code its request was built from, checked and
// written as one list operation (RefreshCells), so a deletion or insertion above never puts one
// fund's values in another's row; the next cycle fills a row so skipped.
void RefreshFundRow(AnyThreadServices& services, int rowNumber);

// One cycle: refreshes rows 1 to `rowCount` as RefreshFundRow does, many at once on the calling
// thread (RunRequestChains: a few connections per host), so that hundreds of rows need no
// thread each. A row's two requests go out side by side and each cell is written when its own
// answer is in, so that a hanging site holds up only its own column. Every request has ended
// within kRefreshCycleTime of the cycle's start.
void RefreshFundRows(AnyThreadServices& services, int rowCount);
