#include "main_window/save_on_close.h"

#include "quotes/watch_list_file.h"
#include "text/charset.h"
#include "text/text.h"
#include "update/update_check.h"

std::string AuthorChatAddress() {
    return "http://" + SiteHost() + "/?chat";
}

void SaveOnClose(Services& services) {
    for (WatchFile file : {WatchFile::FundWatchFile, WatchFile::StockWatchFile}) {
        GbkText backup;
        const bool saved = SaveWatchList(services, file, &backup);
        if (!backup.empty()) {
            services.ShowMessage(
                Concat(GbkFromUtf8("自选列表文件未能完整读入，原文件已备份为："), backup), 48);
        }
        if (!saved) {
            // The file keeps its old content; say so rather than let the user believe it saved.
            services.ShowMessage(Concat(GbkFromUtf8("无法保存自选列表，文件保持原样："),
                                        WatchFilePath(services, file)),
                                 kMessageStop);
        }
    }
    services.ShowMessage(
        Concat(GbkFromUtf8("感谢使用！作者晨舟，交流请访问："), GbkFromUtf8(AuthorChatAddress())),
        kMessageOk);
}
