#include "quotes/quote_source.h"

#include "quotes/quote_hosts.h"
#include "text/text.h"

GbkText QuoteUrl(QuoteSource source, std::string_view code) {
    const QuoteHosts hosts = CurrentQuoteHosts();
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
