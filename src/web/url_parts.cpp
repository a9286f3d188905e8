#include "web/url_parts.h"

#include "text/text.h"

namespace {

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
    UrlParts parts;
    parts.hostAndPort = HostAfterScheme(url, false);
    parts.host = WithoutPort(parts.hostAndPort);
    parts.port = PortOf(url, parts.hostAndPort);
    parts.path = PathAfter(url, parts.host);
    return parts;
}
