/*
 * Turns a curl result, a socket error number or an HTTP status into a short Chinese phrase and
 * returns it converted from UTF-8 to GBK. TransferFailurePhrase picks the phrase for a curl code.
 * For connect failures it defers to ConnectFailurePhrase, and for timeouts it uses the connected
 * flag. A code it does not list gives an empty view, which TransferFailureReason replaces with a
 * general phrase carrying the code's number. HttpStatusReason gives nothing below 400 and
 * otherwise appends the status in brackets. The remaining functions wrap fixed phrases.
 */
#include "web/failure_reason.h"

#include <cerrno>
#include <string_view>

#include "text/charset.h"
#include "text/text.h"

namespace {

// Chooses by the errno of the last socket call. Any other value, including 0 when none was
// recorded, gets the general cannot-connect phrase.
std::string_view ConnectFailurePhrase(long osErrno) {
    switch (osErrno) {
        case ECONNREFUSED:
            return "连接被拒绝";
        case ENETUNREACH:
            return "网络不可达";
        case EHOSTUNREACH:
            return "无法到达服务器";
        case ETIMEDOUT:
            return "连接超时";
        default:
            return "无法连接服务器";
    }
}

// An empty view marks a code with no phrase of its own; only TransferFailureReason reads this
// function's result.
std::string_view TransferFailurePhrase(CURLcode result, long osErrno, bool connected) {
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "无法解析主机名";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "无法解析代理服务器名";
        case CURLE_COULDNT_CONNECT:
            return ConnectFailurePhrase(osErrno);
        case CURLE_OPERATION_TIMEDOUT:
            // The same code covers the connection, a stalled transfer and the whole deadline.
            return connected ? "服务器响应超时" : "连接超时";
        case CURLE_GOT_NOTHING:
            return "服务器没有响应";
        case CURLE_PARTIAL_FILE:
            return "页面没有传完";
        case CURLE_RECV_ERROR:
            return "接收数据出错";
        case CURLE_SEND_ERROR:
            return "发送数据出错";
        // The body callback refuses bytes only past the size limit.
        case CURLE_WRITE_ERROR:
        case CURLE_FILESIZE_EXCEEDED:
            return "页面过大";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "证书无效";
        case CURLE_SSL_CACERT_BADFILE:
            return "找不到根证书";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return "安全连接失败";
        case CURLE_TOO_MANY_REDIRECTS:
            return "重定向次数过多";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "不支持的网址协议";
        case CURLE_URL_MALFORMAT:
            return "网址格式错误";
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return "服务器回应无法识别";
        case CURLE_BAD_CONTENT_ENCODING:
            return "页面压缩格式无法识别";
        case CURLE_ABORTED_BY_CALLBACK:
            return "请求被中止";
        case CURLE_OUT_OF_MEMORY:
            return "内存不足";
        case CURLE_FAILED_INIT:
            return "请求无法建立";
        default:
            return {};
    }
}

// Unlisted statuses split at 500. For example, 418 gives the request-refused phrase and 599 the
// server-error phrase.
std::string_view HttpStatusPhrase(long status) {
    switch (status) {
        case 400:
            return "请求无效";
        case 401:
            return "需要登录";
        case 403:
            return "访问被拒绝";
        case 404:
        case 410:
            return "网页不存在";
        case 408:
            return "服务器等待请求超时";
        case 429:
            return "请求过于频繁";
        case 500:
            return "服务器内部错误";
        case 502:
            return "网关出错";
        case 503:
            return "服务暂时不可用";
        case 504:
            return "网关超时";
        default:
            return status < 500 ? "请求被拒绝" : "服务器出错";
    }
}

}  // namespace

// A code with no phrase keeps its number for the user. For example, CURLE_SEND_FAIL (55) gives the
// general failure phrase followed by "错误码 55" in full-width brackets.
GbkText TransferFailureReason(CURLcode result, long osErrno, bool connected) {
    const std::string_view phrase = TransferFailurePhrase(result, osErrno, connected);
    if (!phrase.empty()) return GbkFromUtf8(phrase);
    return GbkFromUtf8(
        Concat("网络请求失败（错误码 ", NumberToText(static_cast<int>(result)), "）"));
}

// A status below 400 gives empty, so Finish logs nothing and LastRequestFailure reads as success.
// For example, 503 gives "服务暂时不可用（状态码 503）".
GbkText HttpStatusReason(long status) {
    if (status < 400) return {};
    return GbkFromUtf8(Concat(HttpStatusPhrase(status), "（状态码 ",
                              NumberToText(static_cast<int>(status)), "）"));
}

GbkText RequestNotSetUpReason() {
    return GbkFromUtf8("请求无法建立");
}

GbkText TransferEngineFailedReason() {
    return GbkFromUtf8("网络组件出错");
}

GbkText TimeUpReason() {
    return GbkFromUtf8("本轮刷新时间已到，请求没有发出");
}

// The library name is joined before conversion, so it is read as UTF-8 along with the phrase.
GbkText NetworkLibraryMissingReason(std::string_view library) {
    return GbkFromUtf8(Concat("无法载入网络库 ", library));
}
