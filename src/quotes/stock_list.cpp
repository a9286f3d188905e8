#include "quotes/stock_list.h"

#include <memory>
#include <vector>

#include "quotes/quote_deadlines.h"
#include "quotes/quote_rules.h"
#include "quotes/quote_source.h"
#include "quotes/refresh_cycle.h"
#include "text/charset.h"
#include "text/text.h"
#include "web/request_chains.h"
#include "web/request_deadline.h"
#include "web/web_request.h"

namespace {

const Control kList = main_window::超级列表框2;
CycleGate g_cycles;  // this list's cycles, one at a time

// The stock page of a code, served in UTF-8, within the per-host limit that a running refresh
// cycle shares; the deadline, set on the thread that fetches, covers the wait for a turn too.
GbkText FetchStockPage(const GbkText& code, std::chrono::milliseconds deadline) {
    RequestDeadline scope(deadline);
    return Utf8ToGbk(WebRequestInTurn(QuoteUrl(QuoteSource::StockPage, code)));
}

}  // namespace

void AddStock(Services& services) {
    const GbkText code = services.ControlText(main_window::编辑框_股票);
    // The lookup owns what it writes: a close request may end the wait before it ends.
    const auto page = std::make_shared<GbkText>();
    if (!services.RunWhileBusy(main_window::按钮_添加股票, [page, code] {
            *page = FetchStockPage(code, kAddLookupDeadline);
        })) {
        return;  // the window is closing
    }
    const GbkText name = ExtractStockName(*page);
    services.AppendRow(kList);
    const int n = services.RowCount(kList);
    services.SetCellText(kList, n - 1, 0, NumberToText(n));
    services.SetCellText(kList, n - 1, 1, name);
    services.SetCellText(kList, n - 1, 2, code);  // the code whose name was looked up
}

void StartStockRefresh(Services& services) {
    services.SetTimerPeriod(main_window::时钟2, static_cast<int>(kRefreshPeriod.count()));
    std::shared_ptr<void> cycle = g_cycles.TryBegin();
    if (!cycle) return;  // the last cycle still runs: the next tick starts the next one
    services.StartWorker(
        [cycle](AnyThreadServices& worker, int) mutable {
            RefreshStocks(worker);
            cycle.reset();
        },
        0);
}

void RefreshStocks(AnyThreadServices& services) {
    RequestDeadline scope(kRefreshDeadline);  // each request, within the cycle's time
    const int rows = services.RowCount(kList);
    std::vector<bool> asked(static_cast<std::size_t>(rows), false);
    std::vector<GbkText> askedFor(static_cast<std::size_t>(rows));  // the code of each request
    RunRequestChains(
        rows,
        [&](int row) -> std::optional<GbkText> {
            const auto index = static_cast<std::size_t>(row);
            if (asked[index]) return std::nullopt;
            asked[index] = true;
            askedFor[index] = services.CellText(kList, row, 2);
            return QuoteUrl(QuoteSource::StockQuote, askedFor[index]);
        },
        [&](int row, ByteBlock body) {
            // The quote is plain JSON: taken as it comes, no charset conversion.
            const GbkText page = BytesToText(body);
            GbkText price = ExtractStockPrice(page);
            GbkText change = ExtractStockChange(page);
            const bool priceFound = !price.empty();
            const bool changeFound = !change.empty();
            // A row deleted or inserted above meanwhile moved another stock here: this quote is
            // not its, and the next cycle fills the row. The check and the writes are one list
            // operation, so no deletion slips in between.
            (void)services.RefreshCells(kList, row, 2, askedFor[static_cast<std::size_t>(row)],
                                        {{3, std::move(price), RefreshFailure(priceFound)},
                                         {4, std::move(change), RefreshFailure(changeFound)}});
        },
        kRefreshCycleTime);
}
