#include "quotes/quote_source.h"

#include "quotes/quote_hosts.h"
#include "text/text.h"

namespace {

// The code as one path segment or query value: only the unreserved bytes stand as they are.
// "." is encoded too, so that ".." cannot climb out of its segment.
GbkText EncodedCode(std::string_view code) {
    static const char hex[] = "0123456789ABCDEF";
    GbkText encoded;
    encoded.reserve(code.size());
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_' ||
                           byte == '~';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace

GbkText QuoteUrl(QuoteSource source, std::string_view typedCode) {
    const QuoteHosts hosts = CurrentQuoteHosts();
    const GbkText code = EncodedCode(typedCode);
    switch (source) {
        case QuoteSource::FundProfilePage:
            return Concat("http://", hosts.fund, "/fund/", code, "/index.htm?source=aladdin");
        case QuoteSource::FundValuation:
            return Concat("http://", hosts.fund,
                          "/fund/ajax/gmfund/valuation/valuationnav.htm?jjdm=", code);
        case QuoteSource::FundEstimate:
            // The "rt" value is a fixed constant the service accepts, not a timestamp.
            return Concat("http://", hosts.estimate,
                          "/data/funddataforgznew.aspx?t=basewap&cb=jsonpgz&fc=", code,
                          "&rt=1429165077718");
        case QuoteSource::StockPage:
            return Concat("http://", hosts.stock, "/", code, "/");
        case QuoteSource::StockQuote:
            return Concat("http://", hosts.stock, "/spService/", code, "/Header/realHeader");
    }
    return {};
}
