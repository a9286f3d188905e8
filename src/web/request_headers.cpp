/*
 * Completes outgoing header blocks with default lines and pulls values and cookies out of received
 * header text; every function works only on the text it is given and shares no state.
 */
#include "web/request_headers.h"

#include "text/text.h"

GbkText BuildRequestHeaders(std::string_view headers, std::string_view url,
                            std::string_view cookies) {
    // The usual request names no line of its own, and its URL holds no name of a line that
    // would then be taken as there already: the block is known.
    if (headers.empty() && url.find("Accept-Language:") == std::string_view::npos &&
        url.find("Content-Type:") == std::string_view::npos) {
        constexpr std::string_view kBefore = "Accept: */*\r\nReferer: ";
        constexpr std::string_view kAfter =
            "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
        constexpr std::string_view kCookie = "\r\nCookie: ";
        GbkText block;
        block.reserve(kBefore.size() + url.size() + kAfter.size() + kCookie.size() +
                      cookies.size());
        block.append(kBefore).append(url).append(kAfter);
        if (!cookies.empty()) block.append(kCookie).append(cookies);
        return block;
    }
    GbkText block(headers);
    if (block.empty()) {
        block = "Accept: */*";
    } else if (FindText(block, "Accept:") == -1) {
        block += "\r\nAccept: */*";
    }
    if (FindText(block, "Referer:") == -1) block += Concat("\r\nReferer: ", url);
    if (FindText(block, "Accept-Language:") == -1) block += "\r\nAccept-Language: zh-cn";
    if (FindText(block, "Content-Type:") == -1) {
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    if (!cookies.empty()) block += Concat("\r\nCookie: ", cookies);
    return block;
}

GbkText HeaderValue(std::string_view line) {
    const int colon = FindText(line, ":");
    if (colon == -1) return {};
    // The length less the colon's position leaves just the text after it, spaces included, which
    // the trim then strips.
    return TrimSpaces(TextRight(line, TextLength(line) - colon));
}

GbkText NormaliseSetCookie(std::string_view rawHeaders) {
    // Replacing the name with itself changes only its spelling, since the match ignores letter
    // case.
    return ReplaceText(rawHeaders, "Set-Cookie", "Set-Cookie", 1, std::nullopt, false);
}

GbkText CollectResponseCookies(std::string_view rawHeaders) {
    GbkText cookies;
    for (const GbkText& line : SplitText(rawHeaders, "\r\n")) {
        if (FindText(line, "Set-Cookie") == -1) continue;
        // Without ";" the rest after the name is the pair; with one it stops there: "Set-Cookie:
        // a=1; Path=/" gives "a=1".
        const GbkText item =
            FindText(line, ";") == -1
                ? TrimSpaces(ReplaceText(line, "Set-Cookie:", "", 1, std::nullopt, false))
                : TrimSpaces(TextBetween(line, "Set-Cookie:", ";"));
        cookies += item + "; ";
    }
    // Drops the "; " left after the last pair: "a=1; b=2; " gives "a=1; b=2".
    return TextLeft(cookies, TextLength(cookies) - 2);
}
