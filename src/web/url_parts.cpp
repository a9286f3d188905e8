#include "web/url_parts.h"

#include <algorithm>
#include <string>

#include "text/charset.h"
#include "text/text.h"

namespace {

char AsciiLowerByte(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

GbkText HostAfterScheme(std::string_view url, bool toDomain) {
    GbkText s = ToLower(url);
    if (TextRight(s, 1) != "/") s += "/";
    if (TextLeft(s, 8) == "https://") {
        s = TextBetween(s, "https://", "/");
    } else {
        // The first "http://" anywhere wins, also one inside a query.
        if (FindText(s, "http://") == -1) s = Concat("http://", s);
        s = TextBetween(s, "http://", "/");
    }
    if (toDomain) {
        const TextArray labels = SplitText(s, ".");
        if (labels.size() > 1) s = Concat(labels[labels.size() - 2], ".", labels.back());
    }
    return s;
}

GbkText HostBySuffix(std::string_view url, bool toDomain, int suffixDots) {
    GbkText s = ReplaceText(ReplaceText(ToLower(url), "http://"), "https://");
    if (FindText(s, "/") != -1) s = TextBefore(s, "/");

    const int n = TextLength(s);
    int h = n;  // walks left over the suffix's dots; -1 once there are no more
    for (int i = 0; i < suffixDots && h != -1; ++i) h = FindTextReverse(s, ".", h);
    const int l = FindTextReverse(s, ".", h);  // the dot before the registrable label

    if (toDomain) return TextRight(s, n - l);  // l == -1 keeps the whole text
    if (l != -1) {
        const int l2 = FindTextReverse(s, ".", l);
        if (l2 != -1) s = TextRight(s, n - l2);
    }
    return s;
}

GbkText WithoutPort(const GbkText& hostAndPort) {
    if (FindText(hostAndPort, ":") == -1) return hostAndPort;
    return TextBefore(hostAndPort, ":");
}

int PortOf(std::string_view url, const GbkText& hostAndPort) {
    const int colon = FindTextReverse(hostAndPort, ":");
    if (colon == -1) return ToLower(TextLeft(url, 5)) == "https" ? 443 : 80;
    return TextToNumber(TextRight(hostAndPort, TextLength(hostAndPort) - colon));
}

GbkText PathAfter(std::string_view url, const GbkText& host) {
    const int hostAt = FindText(url, host, 1, true);
    const int slash = FindText(url, "/", hostAt == -1 ? 1 : hostAt, true);
    if (slash <= 0) return "/";
    return TextRight(url, TextLength(url) - slash + 1);
}

// The same rules for a URL of plain ASCII, where every byte is a character of its own, so
// that byte searches find what the character searches above find. A request's URL is almost
// always such a one, and taking it apart this way costs a tenth.
std::optional<UrlParts> SplitAsciiUrl(std::string_view url) {
    if (!IsPlainAscii(url)) return std::nullopt;

    std::string s(url);
    for (char& c : s) c = AsciiLowerByte(c);
    if (s.empty() || s.back() != '/') s += '/';
    std::size_t hostAt = 8;  // after a leading "https://"
    if (!s.starts_with("https://")) {
        std::size_t scheme = s.find("http://");
        if (scheme == std::string::npos) {
            s.insert(0, "http://");
            scheme = 0;
        }
        hostAt = scheme + 7;
    }
    // The text ends with "/", so the host ends at a slash, unless nothing follows the scheme.
    const std::string_view rest = hostAt < s.size() ? std::string_view(s).substr(hostAt) : "";

    UrlParts parts;
    parts.hostAndPort = std::string(rest.substr(0, rest.find('/')));
    parts.host = parts.hostAndPort.substr(0, parts.hostAndPort.find(':'));
    const std::size_t colon = parts.hostAndPort.rfind(':');
    if (colon == std::string::npos) {
        const bool secure =
            url.size() >= 5 && std::equal(url.begin(), url.begin() + 5, "https",
                                          [](char a, char b) { return AsciiLowerByte(a) == b; });
        parts.port = secure ? 443 : 80;
    } else {
        parts.port = TextToNumber(std::string_view(parts.hostAndPort).substr(colon + 1));
    }

    // The path starts at the first slash from the host's first appearance in the URL itself,
    // in any letter case: what the rules above find too.
    std::size_t from = 0;
    if (!parts.host.empty()) {
        const auto found =
            std::search(url.begin(), url.end(), parts.host.begin(), parts.host.end(),
                        [](char a, char b) { return AsciiLowerByte(a) == AsciiLowerByte(b); });
        if (found != url.end()) from = static_cast<std::size_t>(found - url.begin());
    }
    const std::size_t slash = url.find('/', from);
    parts.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    return parts;
}

}  // namespace

GbkText UrlHost(std::string_view url, bool toDomain, bool keepPort, std::optional<int> suffixDots) {
    const GbkText s =
        suffixDots ? HostBySuffix(url, toDomain, *suffixDots) : HostAfterScheme(url, toDomain);
    return keepPort ? s : WithoutPort(s);
}

int UrlPort(std::string_view url) {
    return PortOf(url, UrlHost(url, false, true));
}

GbkText UrlPath(std::string_view url) {
    return PathAfter(url, UrlHost(url));
}

UrlParts SplitUrl(std::string_view url) {
    if (std::optional<UrlParts> ascii = SplitAsciiUrl(url)) return *std::move(ascii);
    UrlParts parts;
    parts.hostAndPort = HostAfterScheme(url, false);
    parts.host = WithoutPort(parts.hostAndPort);
    parts.port = PortOf(url, parts.hostAndPort);
    parts.path = PathAfter(url, parts.host);
    return parts;
}
