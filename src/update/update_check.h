#pragma once

#include <string>

#include "services/services.h"
#include "services/window_definition.h"

// The start-up check against the maker's notice page ("/ad/gx.html" on the site host, read as
// raw GBK). When the page names a version other than ours, `UpdateWindow` replaces the main
// window and offers the download ("更新") or to stop asking ("不更新").

// The flag file's name in the run directory.
inline constexpr const char* kUpdateFlagFileName = "pz1.ini";

// Whether the check is on: off only when "pz1.ini" in the run directory holds "gx=0|" (any text
// between "gx=" and "|" other than "0", a malformed or missing file leave it on).
[[nodiscard]] bool UpdateCheckEnabled(Services& services);

// Fetches the notice page; a version other than "1.3" opens `UpdateWindow` and has the main
// window destroyed once its start-up sequence is over. A page that cannot be had, or names no
// version, is not taken for a newer version: the main window stays.
void CheckForUpdate(Services& services);

// "更新": fetches the page again, appends the download link and the maker's addresses, and opens
// the link when it is an http:// or https:// address (any other link is only reported).
void UpdateAction(Services& services);

// "不更新": writes "gx=0|" to the flag file, brings the main window back, leaves the notice
// readable for five seconds, then closes it.
void SkipAction(Services& services);

// `UpdateWindow` and the handlers of its two buttons; closing it saves nothing.
[[nodiscard]] WindowDefinition UpdateWindowDefinition(const std::string& forumAddress,
                                                      const std::string& chatAddress);
[[nodiscard]] WindowHandlers UpdateWindowHandlers(Services& services);

// The maker's site as shown and linked: the site host, the forum address.
[[nodiscard]] std::string SiteHost();
[[nodiscard]] std::string ForumAddress();
