// What a typed code makes the program ask for: the exact request line on the wire, so that no
// typed text changes which page of the quote hosts is requested.
#include <gtest/gtest.h>

#include <string>

#include "quotes/quote_hosts.h"
#include "quotes/quote_source.h"
#include "support/loopback_server.h"
#include "support/web_environment.h"
#include "text/charset.h"
#include "web/web_request.h"

namespace {

// Each case sends one real request to a local server and compares the request line it received.
// Separators and other special bytes in a code come out percent-escaped, so the code stays one
// path segment or one query value: "50%" becomes "/50%25/", and an already escaped "%2e%2e" is
// escaped again to "%252e%252e".
TEST(QuoteRequest, ATypedCodeIsOnePartOfThePathOrQuery) {
    // Every request gets the same short 200 reply, so only what the server recorded is checked.
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedReply{LoopbackServer::Response("200 OK", "x")};
    });
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // All four quote hosts point at this server, so each source's request lands here and its Host
    // header can be compared.
    SetQuoteHosts({host, host, host, host});
    const struct {
        QuoteSource source;
        std::string code;
        std::string requestLine;
    } cases[] = {
        {QuoteSource::StockPage, "600050", "GET /600050/ HTTP/1.1"},
        {QuoteSource::StockPage, "", "GET // HTTP/1.1"},
        {QuoteSource::StockPage, "../../x/y", "GET /%2E%2E%2F%2E%2E%2Fx%2Fy/ HTTP/1.1"},
        {QuoteSource::StockPage, "..", "GET /%2E%2E/ HTTP/1.1"},
        {QuoteSource::StockPage, "60#0", "GET /60%230/ HTTP/1.1"},
        {QuoteSource::StockPage, "60?a=1", "GET /60%3Fa%3D1/ HTTP/1.1"},
        {QuoteSource::StockPage, "50%", "GET /50%25/ HTTP/1.1"},
        {QuoteSource::StockPage, "%2e%2e", "GET /%252e%252e/ HTTP/1.1"},
        {QuoteSource::StockPage, " 600050 ", "GET /%20600050%20/ HTTP/1.1"},
        {QuoteSource::StockPage, "a\\b", "GET /a%5Cb/ HTTP/1.1"},
        {QuoteSource::StockPage, GbkFromUtf8("联通"), "GET /%C1%AA%CD%A8/ HTTP/1.1"},
        {QuoteSource::StockQuote, "../../../fund/x",
         "GET /spService/%2E%2E%2F%2E%2E%2F%2E%2E%2Ffund%2Fx/Header/realHeader HTTP/1.1"},
        {QuoteSource::FundProfilePage, "000961/../../",
         "GET /fund/000961%2F%2E%2E%2F%2E%2E%2F/index.htm?source=aladdin HTTP/1.1"},
        {QuoteSource::FundValuation, "1&jjdm=2",
         "GET /fund/ajax/gmfund/valuation/valuationnav.htm?jjdm=1%26jjdm%3D2 HTTP/1.1"},
        // A code that looks like a URL names no other host.
        {QuoteSource::FundValuation, "http://evil.test/",
         "GET /fund/ajax/gmfund/valuation/valuationnav.htm?jjdm=http%3A%2F%2Fevil%2Etest%2F "
         "HTTP/1.1"},
        {QuoteSource::FundEstimate, "000961#",
         "GET /data/funddataforgznew.aspx?t=basewap&cb=jsonpgz&fc=000961%23&rt=1429165077718 "
         "HTTP/1.1"},
    };
    // The reply is dropped; only the request the server recorded matters.
    for (const auto& c : cases) {
        (void)WebRequest(QuoteUrl(c.source, c.code));
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        // back() is the request this case just sent, because each case sends exactly one, as the
        // count below confirms.
        EXPECT_EQ(requests.back().requestLine, c.requestLine) << c.code;
        EXPECT_EQ(requests.back().Header("Host"), host) << c.code;
    }
    EXPECT_EQ(server.Requests().size(), std::size(cases));
    // Put the default hosts back, because this server is gone once the test returns and later
    // tests must not send to it.
    SetQuoteHosts(DefaultQuoteHosts());
}

}  // namespace
