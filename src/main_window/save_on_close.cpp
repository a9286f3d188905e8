#include "main_window/save_on_close.h"

#include "quotes/quote_hosts.h"
#include "services/file_access.h"
#include "text/charset.h"
#include "text/text.h"

namespace {

constexpr WatchFile kBothFiles[] = {WatchFile::FundWatchFile, WatchFile::StockWatchFile};

bool& Unreadable(WatchFilesState& state, WatchFile file) {
    return state.unreadable[file == WatchFile::FundWatchFile ? 0 : 1];
}

GbkText ShownPath(Services& services, const GbkText& path) {
    return PathForDisplay(services.RunDirectory(), path);
}

SaveOutcome Save(Services& services, WatchFilesState& state, WatchFile file) {
    if (Unreadable(state, file)) return SaveOutcome::LeftUnread;
    GbkText backup;
    const SaveOutcome outcome = SaveWatchList(services, file, &backup);
    if (!backup.empty()) state.backups.push_back(backup);
    return outcome;
}

}  // namespace

void LoadWatchLists(Services& services, WatchFilesState& state) {
    for (WatchFile file : kBothFiles) {
        Unreadable(state, file) = !LoadWatchList(services, file);
    }
    state.loaded = true;
    for (WatchFile file : kBothFiles) {
        if (!Unreadable(state, file)) continue;
        services.ShowMessage(
            Concat(GbkFromUtf8("无法读取自选列表文件，列表显示为空，关闭时不会改写该文件："),
                   ShownPath(services, WatchFilePath(services, file))),
            kMessageWarning);
    }
}

void SaveWatchListNow(Services& services, WatchFilesState& state, WatchFile file) {
    if (state.loaded) (void)Save(services, state, file);
}

void SaveOnClose(Services& services, WatchFilesState& state) {
    SaveOutcome outcomes[2] = {};
    for (int i = 0; i < 2; ++i) outcomes[i] = Save(services, state, kBothFiles[i]);
    for (const GbkText& backup : state.backups) {
        services.ShowMessage(Concat(GbkFromUtf8("自选列表文件未能完整读入，原文件已备份为："),
                                    ShownPath(services, backup)),
                             kMessageWarning);
    }
    state.backups.clear();
    for (int i = 0; i < 2; ++i) {
        const GbkText path = ShownPath(services, WatchFilePath(services, kBothFiles[i]));
        if (outcomes[i] == SaveOutcome::NotWritten) {
            // The file keeps its old content; say so rather than let the user believe it saved.
            services.ShowMessage(Concat(GbkFromUtf8("无法保存自选列表，文件保持原样："), path),
                                 kMessageStop);
        } else if (outcomes[i] == SaveOutcome::LeftUnread) {
            services.ShowMessage(
                Concat(GbkFromUtf8("自选列表文件无法读取，未保存该列表，文件保持原样："), path),
                kMessageStop);
        }
    }
    services.ShowMessage(
        Concat(GbkFromUtf8("感谢使用！作者晨舟，交流请访问："), GbkFromUtf8(AuthorChatAddress())),
        kMessageOk);
}

bool SaveAtSessionEnd(Services& services, WatchFilesState& state) {
    if (!state.loaded) return true;  // nothing on screen that a file lacks
    bool saved = true;
    for (WatchFile file : kBothFiles)
        saved = Save(services, state, file) == SaveOutcome::Saved && saved;
    return saved;
}
