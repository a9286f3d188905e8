#pragma once

#include "shell/services/services.h"

// The fund watch list `超级列表框1`: ID, name, code, then the valuation from the fund valuation
// service ("实时估值（好买）") and the estimate from the fund estimate service
// ("实时估值（天天）"). The list control is the only store of the list.

// Click on `按钮_添加基金`: looks up the code in `编辑框1` on the fund profile page and appends a
// row per matching title. No match: a message (style 16); a pattern that cannot run: nothing.
// Runs on the user-interface thread, which waits for the request.
void AddFund(Services& services);

// Click on `按钮_开始查询` and tick of `时钟1`: arms the timer at 30000 ms (keeping a running
// schedule) and starts one worker per row, without waiting for them.
void StartFundRefresh(Services& services);

// One worker: fetches both services for the code in row `rowNumber` (1-based), then writes the
// valuation (when the page has one) and the estimate (always; "%" alone when missing).
//
// Rows are addressed by position, fixed when the cycle starts: after a deletion the worker
// reads and writes whichever row now holds that position, and nothing when it is past the end.
// A row is refreshed again 30 seconds later anyway, so following a row's identity is not worth
// the bookkeeping.
void RefreshFundRow(Services& services, int rowNumber);
