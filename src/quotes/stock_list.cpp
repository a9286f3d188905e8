#include "quotes/stock_list.h"

#include "quotes/quote_deadlines.h"
#include "quotes/quote_rules.h"
#include "quotes/quote_source.h"
#include "text/charset.h"
#include "text/text.h"
#include "web/request_deadline.h"
#include "web/web_request.h"

namespace {

constexpr int kRefreshPeriod = 30000;
const Control kList = main_window::超级列表框2;

// The stock page of a code, served in UTF-8; the deadline is set on the thread that fetches.
GbkText FetchStockPage(const GbkText& code, std::chrono::milliseconds deadline) {
    RequestDeadline scope(deadline);
    return Utf8ToGbk(WebRequest(QuoteUrl(QuoteSource::StockPage, code)));
}

}  // namespace

void AddStock(Services& services) {
    const GbkText code = services.ControlText(main_window::编辑框_股票);
    GbkText page;
    services.RunWhileBusy(main_window::按钮_添加股票,
                          [&page, &code] { page = FetchStockPage(code, kAddLookupDeadline); });
    const GbkText name = ExtractStockName(page);
    services.AppendRow(kList);
    const int n = services.RowCount(kList);
    services.SetCellText(kList, n - 1, 0, NumberToText(n));
    services.SetCellText(kList, n - 1, 1, name);
    services.SetCellText(kList, n - 1, 2, code);  // the code whose name was looked up
}

void StartStockRefresh(Services& services) {
    services.SetTimerPeriod(main_window::时钟2, kRefreshPeriod);
    services.StartWorker([](Services& worker, int) { RefreshStocks(worker); }, 0);
}

void RefreshStocks(Services& services) {
    RequestDeadline scope(kRefreshDeadline);  // each request of this worker
    const int rows = services.RowCount(kList);
    for (int k = 1; k <= rows; ++k) {
        // The quote is plain JSON: taken as it comes, no charset conversion.
        const GbkText page =
            FetchPageText(QuoteUrl(QuoteSource::StockQuote, services.CellText(kList, k - 1, 2)));
        services.SetCellText(kList, k - 1, 3, ExtractStockPrice(page));
        services.SetCellText(kList, k - 1, 4, ExtractStockChange(page));
    }
}
