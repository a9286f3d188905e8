/*
 * Merges cookie jars held as "name=value; ..." text. Both inputs are stripped of spaces and split
 * at ";". New items come first, and each old item is added only when its name is not yet present.
 * Items ending in "=deleted" are then left out, the rest are joined with "; ", and repeated items
 * are removed.
 */
#include "web/cookie_merge.h"

#include "text/text.h"

namespace {

constexpr std::string_view kDeletedSuffix = "=deleted";

}  // namespace

GbkText MergeCookies(GbkText& oldJar, GbkText& newCookies) {
    // Both reference parameters are rewritten here, not only read.
    oldJar = RemoveAllSpaces(oldJar);
    newCookies = RemoveAllSpaces(newCookies);

    TextArray items = SplitText(newCookies, ";");
    for (const GbkText& old : SplitText(oldJar, ";")) {
        // Appended items join the search, so the first old value of a name wins.
        if (!HasCookieNamed(items, CookieName(old))) items.push_back(old);
    }

    GbkText jar;
    for (const GbkText& item : items) {
        // A deleted new item has already claimed its name, so the old value of that name is not
        // restored either.
        if (TextRight(item, TextLength(kDeletedSuffix)) != kDeletedSuffix) jar += item + "; ";
    }
    // Cuts the trailing "; " left by the loop.
    jar = RemoveDuplicateItems(TextLeft(jar, TextLength(jar) - 2), "; ");
    oldJar = jar;
    return jar;
}

GbkText CookieName(std::string_view item) {
    const int equals = FindText(item, "=");
    // FindText is 1-based: for "a=1" it returns 2, and TextLeft of 1 byte gives "a".
    return TrimSpaces(equals == -1 ? GbkText(item) : TextLeft(item, equals - 1));
}

bool HasCookieNamed(const TextArray& items, std::string_view name) {
    for (const GbkText& item : items) {
        if (CookieName(item) == name) return true;
    }
    return false;
}

int IndexOfText(const TextArray& items, std::string_view text) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Indices are 1-based, matching FindText.
        if (items[i] == text) return static_cast<int>(i + 1);
    }
    return -1;
}

GbkText RemoveDuplicateItems(std::string_view list, std::string_view delimiter) {
    TextArray seen;
    GbkText result;
    for (const GbkText& item : SplitText(list, delimiter)) {
        if (IndexOfText(seen, item) != -1) continue;
        seen.push_back(item);
        result += item;
        result += delimiter;
    }
    // Drops the delimiter appended after the last item.
    return TextLeft(result, TextLength(result) - TextLength(delimiter));
}
