#pragma once

#include <curl/curl.h>

#include <string_view>

#include "text/gbk_text.h"

// Short Chinese phrases, in GBK, for why a request brought no page: what the user reads in a
// cell's tooltip and in the add message. curl's own words go to the log only.

// A transfer that failed: curl's result, the system's error number for the last socket call
// (CURLINFO_OS_ERRNO) and whether a connection had been made when it ended.
// Examples: CURLE_COULDNT_RESOLVE_HOST gives "无法解析主机名"; CURLE_COULDNT_CONNECT with
// ECONNREFUSED gives "连接被拒绝"; CURLE_OPERATION_TIMEDOUT before a connection gives "连接超时".
[[nodiscard]] GbkText TransferFailureReason(CURLcode result, long osErrno, bool connected);

// A response whose status is 400 or more, the status in brackets; empty for any status below 400.
// Example: 404 gives "网页不存在（状态码 404）".
[[nodiscard]] GbkText HttpStatusReason(long status);

// A request that never went out.
[[nodiscard]] GbkText RequestNotSetUpReason();       // "请求无法建立"
[[nodiscard]] GbkText TransferEngineFailedReason();  // "网络组件出错"
[[nodiscard]] GbkText TimeUpReason();  // "本轮刷新时间已到，请求没有发出"
// The network library could not be loaded; the file it was loaded from follows.
// Example: "libcurl.so.4" gives "无法载入网络库 libcurl.so.4".
[[nodiscard]] GbkText NetworkLibraryMissingReason(std::string_view library);
