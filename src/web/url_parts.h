#pragma once

#include <optional>
#include <string_view>

#include "text/gbk_text.h"

// The host of a URL, always lower-cased. Without `suffixDots` the host is what follows the first
// "http://" (or a leading "https://") up to the next "/"; `toDomain` keeps its last two labels.
// With `suffixDots` (the dots of the domain suffix: 1 for .com, 2 for .com.cn) the registrable
// domain is found from the end instead. The port is dropped unless `keepPort`.
// Example: UrlHost("http://web.Example.com:8080/a") == "web.example.com".
[[nodiscard]] GbkText UrlHost(std::string_view url, bool toDomain = false, bool keepPort = false,
                              std::optional<int> suffixDots = std::nullopt);

// The explicit port, else 443 for a URL beginning with "https" (any case), else 80.
[[nodiscard]] int UrlPort(std::string_view url);

// Path and query in the URL's own letter case, "/" when there is none.
[[nodiscard]] GbkText UrlPath(std::string_view url);

// A URL taken apart once, for a request that needs every part: the same texts as UrlHost(url),
// UrlHost(url, false, true), UrlPort(url) and UrlPath(url).
struct UrlParts {
    GbkText host;         // lower-cased, without the port
    GbkText hostAndPort;  // lower-cased, with the port when the URL writes one
    int port = 80;
    GbkText path;
};
[[nodiscard]] UrlParts SplitUrl(std::string_view url);
