/*
 * Checks that each failure is turned into a Chinese reason by comparing the function's GBK result
 * with the expected UTF-8 phrase converted by GbkFromUtf8. The tests cover three sources: curl
 * transfer results, HTTP status codes, and requests that never went out. Each table-driven test
 * walks its cases and reports the inputs of any row that differs.
 */
#include "web/failure_reason.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "text/charset.h"

namespace {

// TransferFailureReason reads three inputs: curl's result, the OS errno and whether a connection
// was made. The rows show that errno splits CURLE_COULDNT_CONNECT into refused, unreachable
// network, unreachable server and timeout, with a general phrase for errno 0. The `connected` flag
// splits CURLE_OPERATION_TIMEDOUT into a connect timeout and a server response timeout. The write
// error and the file size limit share one phrase.
TEST(TransferFailureReason, EachKindOfFailureHasItsChinesePhrase) {
    const struct {
        CURLcode result;
        long osErrno;
        bool connected;
        const char* phrase;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, false, "无法解析主机名"},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, false, "无法解析代理服务器名"},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, false, "连接被拒绝"},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, false, "网络不可达"},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, false, "无法到达服务器"},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, false, "连接超时"},
        {CURLE_COULDNT_CONNECT, 0, false, "无法连接服务器"},
        {CURLE_OPERATION_TIMEDOUT, 0, false, "连接超时"},
        {CURLE_OPERATION_TIMEDOUT, 0, true, "服务器响应超时"},
        {CURLE_GOT_NOTHING, 0, true, "服务器没有响应"},
        {CURLE_PARTIAL_FILE, 0, true, "页面没有传完"},
        {CURLE_RECV_ERROR, ECONNRESET, true, "接收数据出错"},
        {CURLE_SEND_ERROR, EPIPE, true, "发送数据出错"},
        {CURLE_WRITE_ERROR, 0, true, "页面过大"},
        {CURLE_FILESIZE_EXCEEDED, 0, true, "页面过大"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, true, "证书无效"},
        {CURLE_SSL_CACERT_BADFILE, 0, true, "找不到根证书"},
        {CURLE_SSL_CONNECT_ERROR, 0, true, "安全连接失败"},
        {CURLE_TOO_MANY_REDIRECTS, 0, true, "重定向次数过多"},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, false, "不支持的网址协议"},
        {CURLE_URL_MALFORMAT, 0, false, "网址格式错误"},
        {CURLE_WEIRD_SERVER_REPLY, 0, true, "服务器回应无法识别"},
        {CURLE_BAD_CONTENT_ENCODING, 0, true, "页面压缩格式无法识别"},
        {CURLE_ABORTED_BY_CALLBACK, 0, true, "请求被中止"},
        {CURLE_OUT_OF_MEMORY, 0, false, "内存不足"},
        {CURLE_FAILED_INIT, 0, false, "请求无法建立"},
        // A kind without a phrase of its own still reads Chinese, with curl's number.
        {CURLE_LDAP_CANNOT_BIND, 0, false, "网络请求失败（错误码 38）"},
    };
    for (const auto& c : cases) {
        // Streaming the result, errno and flag after the check makes a failing row identifiable
        // among the shared phrases.
        EXPECT_EQ(TransferFailureReason(c.result, c.osErrno, c.connected), GbkFromUtf8(c.phrase))
            << c.result << " " << c.osErrno << " " << c.connected;
    }
}

// Statuses below 400 give an empty reason. From 400 on, each reason ends with the status in
// brackets. Known codes have their own phrase, while others in the 4xx or 5xx range take that
// range's general phrase, as 418 and 499 do. 410 reads the same as 404.
TEST(HttpStatusReason, FromFourHundredOnWithTheStatus) {
    const struct {
        long status;
        const char* phrase;
    } cases[] = {
        {200, ""},
        {304, ""},
        {399, ""},
        {400, "请求无效（状态码 400）"},
        {401, "需要登录（状态码 401）"},
        {403, "访问被拒绝（状态码 403）"},
        {404, "网页不存在（状态码 404）"},
        {408, "服务器等待请求超时（状态码 408）"},
        {410, "网页不存在（状态码 410）"},
        {418, "请求被拒绝（状态码 418）"},
        {429, "请求过于频繁（状态码 429）"},
        {499, "请求被拒绝（状态码 499）"},
        {500, "服务器内部错误（状态码 500）"},
        {502, "网关出错（状态码 502）"},
        {503, "服务暂时不可用（状态码 503）"},
        {504, "网关超时（状态码 504）"},
        {599, "服务器出错（状态码 599）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpStatusReason(c.status), GbkFromUtf8(c.phrase)) << c.status;
    }
}

// These reasons do not depend on a transfer. Only the library-missing reason takes an argument,
// and it appends the library name.
TEST(FailureReasons, RequestsThatNeverWentOut) {
    EXPECT_EQ(RequestNotSetUpReason(), GbkFromUtf8("请求无法建立"));
    EXPECT_EQ(TransferEngineFailedReason(), GbkFromUtf8("网络组件出错"));
    EXPECT_EQ(TimeUpReason(), GbkFromUtf8("本轮刷新时间已到，请求没有发出"));
    EXPECT_EQ(NetworkLibraryMissingReason("libcurl.so.4"),
              GbkFromUtf8("无法载入网络库 libcurl.so.4"));
}

}  // namespace
