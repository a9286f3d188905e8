#include "quotes/fund_list.h"

#include "quotes/fund_patterns.h"
#include "quotes/quote_deadlines.h"
#include "quotes/quote_rules.h"
#include "quotes/quote_source.h"
#include "text/charset.h"
#include "text/text.h"
#include "web/request_deadline.h"
#include "web/web_request.h"

namespace {

constexpr int kRefreshPeriod = 30000;
const Control kList = main_window::超级列表框1;

// A fund service's page: requested with every default, served in UTF-8. The deadline is set
// here, on the thread that fetches.
GbkText FetchFundPage(QuoteSource source, const GbkText& code, std::chrono::milliseconds deadline) {
    RequestDeadline scope(deadline);
    return Utf8ToGbk(WebRequest(QuoteUrl(source, code)));
}

}  // namespace

void AddFund(Services& services) {
    const GbkText code = services.ControlText(main_window::编辑框1);
    GbkText page;
    services.RunWhileBusy(main_window::按钮_添加基金, [&page, &code] {
        page = FetchFundPage(QuoteSource::FundProfilePage, code, kAddLookupDeadline);
    });
    const FundNameResult found = ExtractFundNames(page);
    switch (found.status) {
        case FundNameStatus::PatternFailed:
            return;
        case FundNameStatus::NoMatch:
            services.ShowMessage(GbkFromUtf8("匹配失败，请检检查正则语句是否有误，数量：0"),
                                 kMessageStop);
            return;
        case FundNameStatus::NamesFound:
            break;
    }
    for (const GbkText& name : found.names) {
        services.AppendRow(kList);
        const int n = services.RowCount(kList);
        services.SetCellText(kList, n - 1, 1, name);
        services.SetCellText(kList, n - 1, 0, NumberToText(n));
        services.SetCellText(kList, n - 1, 2, code);  // the code whose name was looked up
    }
}

void StartFundRefresh(Services& services) {
    services.SetTimerPeriod(main_window::时钟1, kRefreshPeriod);
    const int rows = services.RowCount(kList);
    for (int k = 1; k <= rows; ++k) {
        services.StartWorker(
            [](Services& worker, int rowNumber) { RefreshFundRow(worker, rowNumber); }, k);
    }
}

void RefreshFundRow(Services& services, int rowNumber) {
    const int row = rowNumber - 1;
    const GbkText valuationPage = FetchFundPage(QuoteSource::FundValuation,
                                                services.CellText(kList, row, 2), kRefreshDeadline);
    const GbkText estimatePage = FetchFundPage(QuoteSource::FundEstimate,
                                               services.CellText(kList, row, 2), kRefreshDeadline);
    // Without a valuation the cell keeps its last value.
    if (const auto valuation = ExtractFundValuation(valuationPage)) {
        services.SetCellText(kList, row, 3, *valuation);
    }
    services.SetCellText(kList, row, 4, ExtractFundEstimate(estimatePage));
}
