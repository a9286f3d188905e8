#include "update/update_check.h"

#include <memory>

#include "quotes/quote_hosts.h"
#include "text/charset.h"
#include "text/text.h"
#include "web/request_deadline.h"
#include "web/web_request.h"

namespace {

const char* const kOwnVersion = "1.3";
const Control kNotice = update_window::编辑框1;

GbkText G(std::string_view utf8) {
    return GbkFromUtf8(utf8);
}

// The flag file that switches the check off: "pz1.ini" in the run directory.
GbkText UpdateFlagFile(Services& services) {
    return Concat(services.RunDirectory(), "/", kUpdateFlagFileName);
}

// The start-up check holds the window's first appearance; the update action keeps a user waiting.
constexpr std::chrono::milliseconds kStartupCheckDeadline{10000};
constexpr std::chrono::milliseconds kUpdateActionDeadline{15000};

// The deadline is set here, on the thread that fetches.
GbkText FetchNotice(std::chrono::milliseconds deadline) {
    RequestDeadline scope(deadline);
    return FetchPageText(Concat("http://", SiteHost(), "/ad/gx.html"));
}

// Every append reads the box's current text, so lines typed or added meanwhile stay.
void Append(Services& services, const GbkText& line) {
    services.SetControlText(kNotice, services.ControlText(kNotice) + line);
}

const GbkText& StarLine() {
    static const GbkText line = Concat("\r\n--->", std::string(28, '*'));
    return line;
}

GbkText GroupLine() {
    return G("\r\n--->交流群：青禾论坛在线交流区，欢迎加入");
}

// True while the skip action brings the main window back: the user has just said "不更新",
// which holds for this session even when the flag file could not be written.
bool g_reloadingAfterSkip = false;

bool IsWebAddress(std::string_view link) {
    const GbkText lower = ToLower(link);
    return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

std::string SiteHost() {
    return CurrentQuoteHosts().site;
}

std::string ForumAddress() {
    return "http://" + SiteHost() + "/?qiye";
}

bool UpdateCheckEnabled(Services& services) {
    if (g_reloadingAfterSkip) return false;
    const GbkText flag = BytesToText(services.ReadFileBytes(UpdateFlagFile(services)));
    return TextBetween(flag, "gx=", "|") != "0";
}

void CheckForUpdate(Services& services) {
    // The page is fetched on a thread of its own while the user-interface thread goes on
    // handling events, so that a termination signal or the session's end is acted on at once
    // rather than when the request's deadline ends. No button stands for the whole start-up.
    const auto notice = std::make_shared<GbkText>();
    if (!services.RunWhileBusy(Control{Window::MainWindow, {}},
                               [notice] { *notice = FetchNotice(kStartupCheckDeadline); })) {
        return;  // the window is closing
    }
    const GbkText version = TextBetween(*notice, G("青禾基金实时估值查询软件"), G("版本"));
    if (version == kOwnVersion) return;
    // No page or no version is no news: without this every start offline would replace the
    // main window by the notice.
    if (version.empty()) return;

    services.LoadWindow(Window::UpdateWindow);
    Append(services,
           Concat(G("\r\n--->发现新版本:青禾基金实时估值查询软件"), version, G("青禾破解版")));
    services.DestroyWindow(Window::MainWindow);  // once the start-up sequence is over
}

void UpdateAction(Services& services) {
    // The fetch owns what it writes: a close request may end the wait before it ends.
    const auto notice = std::make_shared<GbkText>();
    if (!services.RunWhileBusy(update_window::按钮_更新,
                               [notice] { *notice = FetchNotice(kUpdateActionDeadline); })) {
        return;  // the window is closing
    }
    const GbkText link = TextBetween(*notice, G("青禾基金实时估值查询软件下载："), "|");
    Append(services, Concat(G("\r\n--->新版下载："), link));
    Append(services, StarLine());
    Append(services, GroupLine());
    Append(services, Concat(G("\r\n--->官方网站："), SiteHost()));
    Append(services, StarLine());
    // The link comes from a web page: only a web address goes to the desktop's default handler.
    if (IsWebAddress(link)) {
        services.OpenUrl(link);
    } else {
        Append(services, G("\r\n--->下载地址不是网址，未打开。"));
    }
}

void SkipAction(Services& services) {
    const GbkText flag = UpdateFlagFile(services);
    services.DeleteFile(flag);
    services.WriteFileBytes(flag, {TextToBytes("gx=0|")});
    Append(services, G("\r\n--->任性不更新。"));
    Append(services, StarLine());
    Append(services, GroupLine());
    g_reloadingAfterSkip = true;  // only the user-interface thread runs these handlers
    services.LoadWindow(Window::MainWindow);
    g_reloadingAfterSkip = false;
    services.DelayWithEvents(5000);  // both windows stay responsive while the lines are read
    services.DestroyWindow(Window::UpdateWindow);
}

WindowHandlers UpdateWindowHandlers(Services& services) {
    Services* s = &services;
    WindowHandlers handlers;
    handlers.On(update_window::按钮_更新, [s] { UpdateAction(*s); });
    handlers.On(update_window::按钮_不更新, [s] { SkipAction(*s); });
    return handlers;
}
