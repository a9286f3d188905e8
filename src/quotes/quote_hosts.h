#pragma once

#include <string>

// Where the remote services live. The defaults are build settings; tests swap in a loopback
// simulator ("127.0.0.1:PORT") before any request is made.
struct QuoteHosts {
    std::string fund;      // fund profile page and fund valuation services
    std::string estimate;  // fund estimate service
    std::string stock;     // stock page and stock quote services
    std::string site;      // the maker's site: update notice, forum
};

// The hosts the build was configured with.
[[nodiscard]] QuoteHosts DefaultQuoteHosts();

// The hosts in use now; safe to call from any thread.
[[nodiscard]] QuoteHosts CurrentQuoteHosts();

// Replaces the hosts in use, for every later QuoteUrl on any thread.
void SetQuoteHosts(const QuoteHosts& hosts);

// The maker's instant-messaging contact on the site host in use: behind the contact link, in the
// farewell and in the update notice.
[[nodiscard]] std::string AuthorChatAddress();
