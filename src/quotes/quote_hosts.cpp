/*
 * Keeps one set of hosts for the whole process, built from the defaults on first use. A mutex
 * guards every read and replacement, so each thread sees whole values, and readers always get a
 * copy.
 */
#include "quotes/quote_hosts.h"

#include <mutex>

namespace {

std::mutex g_hostsMutex;

QuoteHosts& Hosts() {
    static QuoteHosts hosts = DefaultQuoteHosts();
    return hosts;
}

}  // namespace

QuoteHosts DefaultQuoteHosts() {
    return {QINGHE_FUND_HOST, QINGHE_ESTIMATE_HOST, QINGHE_STOCK_HOST, QINGHE_SITE_HOST};
}

QuoteHosts CurrentQuoteHosts() {
    std::lock_guard lock(g_hostsMutex);
    return Hosts();
}

void SetQuoteHosts(const QuoteHosts& hosts) {
    std::lock_guard lock(g_hostsMutex);
    Hosts() = hosts;
}

std::string AuthorChatAddress() {
    return "http://" + CurrentQuoteHosts().site + "/?chat";
}
