#pragma once

#include <string_view>

#include "text/gbk_text.h"

// Merges the cookies a response set into a caller-held jar ("a=1; b=2"). Both variables are
// written back: `newCookies` without spaces, `oldJar` with the merged jar, which is also
// returned. New values win; old cookies the response did not set follow in their old order;
// items ending in "=deleted" are dropped.
// Example: old "a=1; b=2; c=3", new "b=5; c=deleted; d=4" -> "b=5; d=4; a=1".
GbkText MergeCookies(GbkText& oldJar, GbkText& newCookies);

// The text before the first "=" (the whole item without one), trimmed of spaces.
[[nodiscard]] GbkText CookieName(std::string_view item);

// True when some item's CookieName equals `name` exactly.
[[nodiscard]] bool HasCookieNamed(const TextArray& items, std::string_view name);

// 1-based index of the first element equal to `text`, -1 when none.
[[nodiscard]] int IndexOfText(const TextArray& items, std::string_view text);

// The list with repeated items removed (first kept), joined again by `delimiter`.
[[nodiscard]] GbkText RemoveDuplicateItems(std::string_view list, std::string_view delimiter);
