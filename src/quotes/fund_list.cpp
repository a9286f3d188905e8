#include "quotes/fund_list.h"

#include <memory>
#include <optional>
#include <vector>

#include "quotes/fund_patterns.h"
#include "quotes/quote_deadlines.h"
#include "quotes/quote_hosts.h"
#include "quotes/quote_rules.h"
#include "quotes/quote_source.h"
#include "quotes/refresh_cycle.h"
#include "text/charset.h"
#include "text/text.h"
#include "web/request_chains.h"
#include "web/request_deadline.h"
#include "web/web_request.h"

namespace {

const Control kList = main_window::超级列表框1;
CycleGate g_cycles;  // this list's cycles, one at a time

// A fund service's page: requested with every default, served in UTF-8, and within the per-host
// limit that a running refresh cycle shares (it may go first, never above it). The deadline,
// set here on the thread that fetches, covers the wait for a turn too.
GbkText FetchFundPage(QuoteSource source, const GbkText& code, std::chrono::milliseconds deadline) {
    RequestDeadline scope(deadline);
    return Utf8ToGbk(WebRequestInTurn(QuoteUrl(source, code)));
}

}  // namespace

void AddFund(Services& services) {
    const GbkText code = services.ControlText(main_window::编辑框1);
    // The lookup owns what it writes: a close request may end the wait before it ends.
    struct Lookup {
        GbkText page;
        GbkText failure;
    };
    const auto lookup = std::make_shared<Lookup>();
    if (!services.RunWhileBusy(main_window::按钮_添加基金, [lookup, code] {
            lookup->page = FetchFundPage(QuoteSource::FundProfilePage, code, kAddLookupDeadline);
            lookup->failure = LastRequestFailure();  // read on the thread that made the request
        })) {
        return;  // the window is closing
    }
    const GbkText& page = lookup->page;
    const GbkText& failure = lookup->failure;
    if (!failure.empty()) {  // no page came: not a page without the name
        services.ShowMessage(Concat(GbkFromUtf8("无法连接基金网站 "), CurrentQuoteHosts().fund,
                                    GbkFromUtf8("："), failure),
                             kMessageStop);
        return;
    }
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
    services.SetTimerPeriod(main_window::时钟1, static_cast<int>(kRefreshPeriod.count()));
    const int rows = services.RowCount(kList);
    if (rows == 0) return;
    std::shared_ptr<void> cycle = g_cycles.TryBegin();
    if (!cycle) return;  // the last cycle still runs: the next tick starts the next one
    services.StartWorker(
        [cycle](AnyThreadServices& worker, int rowCount) mutable {
            RefreshFundRows(worker, rowCount);
            cycle.reset();
        },
        rows);
}

namespace {

// One row's refresh: the valuation request and the estimate request, each built from the code
// the row holds when it starts, and each cell written with its status as soon as its own answer
// is in, so that a hanging site holds up only its own column. Nothing of a page is kept past its
// write, so that a cycle's memory is bounded by the requests in flight, not by the rows.
class FundRowRefresh {
public:
    FundRowRefresh(AnyThreadServices& services, int rowNumber)
        : m_services(&services), m_row(rowNumber - 1) {}

    [[nodiscard]] GbkText Url(QuoteSource source) {
        GbkText code = m_services->CellText(kList, m_row, 2);
        GbkText url = QuoteUrl(source, code);
        (source == QuoteSource::FundValuation ? m_valuationCode : m_estimateCode) = std::move(code);
        return url;
    }

    // The bodies, each taken on the thread that made its request, right after it.
    void TakeValuation(const ByteBlock& body) {
        std::optional<GbkText> valuation = ExtractFundValuationFromUtf8(body);
        const bool found = valuation.has_value();
        // Without a valuation the cell keeps its last value; its status says the refresh failed.
        Write(m_valuationCode, {3, std::move(valuation), RefreshFailure(found)});
    }
    void TakeEstimate(const ByteBlock& body) {
        GbkText estimate = ExtractFundEstimateFromUtf8(body);
        const bool found = estimate != "%";
        Write(m_estimateCode, {4, std::move(estimate), RefreshFailure(found)});
    }

private:
    // A row deleted or inserted above since the request went out moved another fund here: its
    // value is not this fund's, and the row is left for the next cycle. The check and the write
    // are one list operation, so no deletion slips in between.
    void Write(const GbkText& askedFor, CellRefresh cell) {
        (void)m_services->RefreshCells(kList, m_row, 2, askedFor, {std::move(cell)});
    }

    AnyThreadServices* m_services;
    int m_row;
    GbkText m_valuationCode;  // the codes the requests were built from
    GbkText m_estimateCode;
};

}  // namespace

void RefreshFundRow(AnyThreadServices& services, int rowNumber) {
    RequestDeadline scope(kRefreshDeadline);
    FundRowRefresh row(services, rowNumber);
    row.TakeValuation(WebRequest(row.Url(QuoteSource::FundValuation)));
    row.TakeEstimate(WebRequest(row.Url(QuoteSource::FundEstimate)));
}

void RefreshFundRows(AnyThreadServices& services, int rowCount) {
    RequestDeadline scope(kRefreshDeadline);  // each request of every row
    std::vector<FundRowRefresh> rows;
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int k = 1; k <= rowCount; ++k) rows.emplace_back(services, k);
    // Two chains of one request per row, side by side: a hanging valuation site then holds up
    // no estimate. Chain 2k is row k's valuation, chain 2k + 1 its estimate.
    std::vector<bool> asked(static_cast<std::size_t>(rowCount) * 2, false);
    RunRequestChains(
        rowCount * 2,
        [&](int chain) -> std::optional<GbkText> {
            if (asked[static_cast<std::size_t>(chain)]) return std::nullopt;
            asked[static_cast<std::size_t>(chain)] = true;
            return rows[static_cast<std::size_t>(chain / 2)].Url(
                chain % 2 == 0 ? QuoteSource::FundValuation : QuoteSource::FundEstimate);
        },
        [&](int chain, ByteBlock body) {
            FundRowRefresh& row = rows[static_cast<std::size_t>(chain / 2)];
            if (chain % 2 == 0) {
                row.TakeValuation(body);
            } else {
                row.TakeEstimate(body);
            }
        },
        kRefreshCycleTime);
}
