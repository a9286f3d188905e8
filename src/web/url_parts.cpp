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

}  // namespace

GbkText UrlHost(std::string_view url, bool toDomain, bool keepPort, std::optional<int> suffixDots) {
    const GbkText s =
        suffixDots ? HostBySuffix(url, toDomain, *suffixDots) : HostAfterScheme(url, toDomain);
    if (keepPort || FindText(s, ":") == -1) return s;
    return TextBefore(s, ":");
}

int UrlPort(std::string_view url) {
    const GbkText hostAndPort = UrlHost(url, false, true);
    const int colon = FindTextReverse(hostAndPort, ":");
    if (colon == -1) return ToLower(TextLeft(url, 5)) == "https" ? 443 : 80;
    return TextToNumber(TextRight(hostAndPort, TextLength(hostAndPort) - colon));
}

GbkText UrlPath(std::string_view url) {
    const GbkText host = UrlHost(url);
    const int hostAt = FindText(url, host, 1, true);
    const int slash = FindText(url, "/", hostAt == -1 ? 1 : hostAt, true);
    if (slash <= 0) return "/";
    return TextRight(url, TextLength(url) - slash + 1);
}
