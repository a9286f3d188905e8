#pragma once

#include "services/services.h"

// The stock watch list `超级列表框2`: ID, name, code, then the price ("现价") and the change
// ("涨跌") exactly as the stock quote service gives them.

// Click on `按钮_添加股票`: looks up the name of the code in `编辑框_股票` on the stock page and
// appends a row in every case, also with an empty name. Runs on the user-interface thread.
void AddStock(Services& services);

// Click on `按钮_开始查询1` and tick of `时钟2`: arms the timer at 30000 ms (keeping a running
// schedule) and starts one worker that walks all rows.
void StartStockRefresh(Services& services);

// The worker: for each row that existed when it started, several at once (RunRequestChains),
// writes price and change (empty when missing) and their statuses. Rows are addressed by
// position, as for funds, and written only while they still hold the code that was asked for,
// checked and written as one list operation (RefreshCells).
void RefreshStocks(AnyThreadServices& services);
