/*
 * Keeps the fund and stock watch files in step with the two lists on screen. Loading sets per-file
 * flags, unreadable and too large, that gate every later save. A change queues the list's rows as
 * a numbered request for a background worker, while the close and the session's end write the
 * current rows on the calling thread. Each file's WatchFileSaves numbers the requests so that one
 * older than a write already made is dropped, and its `writing` mutex lets one write run at a
 * time. Failures and backups that writes record are reported later on the user-interface thread,
 * by TellSaveFailures or at the close.
 */
#include "main_window/save_on_close.h"

#include <utility>

#include "quotes/quote_hosts.h"
#include "services/file_access.h"
#include "text/charset.h"
#include "text/text.h"

namespace {

// Fund first, then stock: the order of every loop below and so of the close's messages.
constexpr WatchFile kBothFiles[] = {WatchFile::FundWatchFile, WatchFile::StockWatchFile};

// Index into the per-file arrays: 0 for the fund file, 1 for anything else.
int IndexOf(WatchFile file) {
    return file == WatchFile::FundWatchFile ? 0 : 1;
}

// A reference, so callers both test and set the flag through it.
bool& Unreadable(WatchFilesState& state, WatchFile file) {
    return state.unreadable[IndexOf(file)];
}

bool& TooLarge(WatchFilesState& state, WatchFile file) {
    return state.tooLarge[IndexOf(file)];
}

GbkText ShownPath(Services& services, const GbkText& path) {
    return PathForDisplay(services.RunDirectory(), path);
}

// Writes request `number` unless a newer one has been written already; waits for a write in
// progress. Nothing when it was dropped.
std::optional<SaveOutcome> Write(AnyThreadServices& services, WatchFileSaves& saves, WatchFile file,
                                 const WatchRows& rows, std::uint64_t number) {
    // Taken before the number check, so a request that arrives during an older write waits, then
    // compares against the number that write recorded. Example: requests 3 and 4 race; if 4 writes
    // first, writtenNumber is 4 and request 3 finds 3 <= 4 and returns nothing.
    const std::lock_guard writing(saves.writing);
    {
        const std::lock_guard lock(saves.mutex);
        if (number <= saves.writtenNumber) return std::nullopt;
        // Recorded before writing, so a write that fails still counts as tried and an older
        // request is still dropped after it.
        saves.writtenNumber = number;
    }
    GbkText backup;
    // Written outside `mutex`, so the user-interface thread can queue newer rows while the disk is
    // busy.
    const SaveOutcome outcome = SaveWatchRows(services, file, rows, &backup);
    const std::lock_guard lock(saves.mutex);
    if (!backup.empty()) saves.backups.push_back(backup);
    // A new failure after a success, or the first one, is made untold again; further failures
    // while `failing` stays true keep `failureTold`, so one ongoing failure is told once. Outcomes
    // other than NotWritten and Saved leave both flags as they are.
    if (outcome == SaveOutcome::NotWritten) {
        if (!saves.failing) saves.failureTold = false;
        saves.failing = true;
    } else if (outcome == SaveOutcome::Saved) {
        saves.failing = false;
    }
    return outcome;
}

// The background writer: writes the newest pending rows until none wait.
void WritePending(AnyThreadServices& services, WatchFileSaves& saves, WatchFile file) {
    // Each turn takes the pending rows and clears them, so a change queued during a write is taken
    // on the next turn. `writerRunning` is cleared under the same lock that finds nothing pending,
    // so SaveWatchListNow either sees a writer that will take its rows or starts a new one.
    while (true) {
        WatchRows rows;
        std::uint64_t number = 0;
        {
            const std::lock_guard lock(saves.mutex);
            if (!saves.pending) {
                saves.writerRunning = false;
                return;
            }
            rows = std::move(*saves.pending);
            saves.pending.reset();
            number = saves.pendingNumber;
        }
        (void)Write(services, saves, file, rows, number);
    }
}

// The save of the close and of a session's end: the list as it is now, on this thread, after
// any write in progress; a pending background write is dropped as older.
SaveOutcome Save(Services& services, WatchFilesState& state, WatchFile file) {
    // Checked before any write: a file that could not be read, or a too-large one the user has not
    // yet added to, is never overwritten.
    if (Unreadable(state, file) || TooLarge(state, file)) return SaveOutcome::LeftUnread;
    WatchFileSaves& saves = (*state.saves)[static_cast<std::size_t>(IndexOf(file))];
    const WatchRows rows = WatchRowsOf(services, file);
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(saves.mutex);
        // The pending rows are older than those just read; a running writer then finds nothing and
        // stops.
        saves.pending.reset();
        number = ++saves.lastNumber;
    }
    // Nothing comes back only when a newer request was already written, which counts as saved.
    return Write(services, saves, file, rows, number).value_or(SaveOutcome::Saved);
}

}  // namespace

void LoadWatchLists(Services& services, WatchFilesState& state) {
    LoadOutcome outcomes[2] = {};
    for (WatchFile file : kBothFiles) {
        outcomes[IndexOf(file)] = LoadWatchList(services, file);
        Unreadable(state, file) = outcomes[IndexOf(file)] == LoadOutcome::Unreadable;
        TooLarge(state, file) = outcomes[IndexOf(file)] == LoadOutcome::TooLarge;
    }
    // Set only after both loads, so no save can write a list that is still empty because its file
    // has not been read yet.
    state.loaded = true;
    for (WatchFile file : kBothFiles) {
        const GbkText path = ShownPath(services, WatchFilePath(services, file));
        if (Unreadable(state, file)) {
            services.ShowMessage(
                Concat(GbkFromUtf8("无法读取自选列表文件，列表显示为空，关闭时不会改写该文件："),
                       path),
                kMessageWarning);
        } else if (TooLarge(state, file)) {
            services.ShowMessage(
                Concat(GbkFromUtf8("自选列表文件过大（超过16 MB），未读入，列表显示为空；"
                                   "在列表添加内容之前不会改写该文件："),
                       path),
                kMessageWarning);
        }
    }
}

void SaveWatchListNow(Services& services, WatchFilesState& state, WatchFile file) {
    // Before loading, the lists lack the files' rows, and writing them would empty the files; an
    // unreadable file is never replaced in this run.
    if (!state.loaded || Unreadable(state, file)) return;
    const WatchRows rows = WatchRowsOf(services, file);
    if (TooLarge(state, file)) {
        // Once the user adds a row, the flag is cleared and this file is written from then on, at
        // the close as well.
        if (rows.empty()) return;  // the list is as it started: the file stays as it is
        TooLarge(state, file) = false;
    }
    // A copy of the shared pointer, captured by the worker, keeps both save records alive even if
    // the state goes with the window before the write ends.
    const std::shared_ptr<std::array<WatchFileSaves, 2>> all = state.saves;
    WatchFileSaves& saves = (*all)[static_cast<std::size_t>(IndexOf(file))];
    {
        const std::lock_guard lock(saves.mutex);
        saves.pending = rows;
        saves.pendingNumber = ++saves.lastNumber;
        // Requests coalesce: if three adds come while request 1 is being written, `pending` ends
        // up holding only the rows of request 4, and the writer writes those next.
        if (saves.writerRunning) return;  // it takes these rows next
        saves.writerRunning = true;
    }
    const bool started = services.StartWorker(
        [all, file](AnyThreadServices& worker, int) {
            WritePending(worker, (*all)[static_cast<std::size_t>(IndexOf(file))], file);
        },
        IndexOf(file));
    // WritePending also clears `writerRunning` here, when it finds nothing left.
    if (!started) WritePending(services, saves, file);  // no thread: on this one, as before
    // Tells failures already recorded; one from a write still running in the background is heard
    // on a later clock tick.
    TellSaveFailures(services, state);
}

void TellSaveFailures(Services& services, WatchFilesState& state) {
    for (WatchFile file : kBothFiles) {
        WatchFileSaves& saves = (*state.saves)[static_cast<std::size_t>(IndexOf(file))];
        {
            const std::lock_guard lock(saves.mutex);
            if (!saves.failing || saves.failureTold) continue;
            // The message is shown after the lock is released, so a writer is never held up while
            // the box is open.
            saves.failureTold = true;  // before the message box, whose loop goes on ticking
        }
        services.ShowMessage(Concat(GbkFromUtf8("自选列表未能保存，文件保持原样："),
                                    ShownPath(services, WatchFilePath(services, file)),
                                    GbkFromUtf8("。改动保留在窗口中，直到保存成功。")),
                             kMessageStop);
    }
}

void SaveOnClose(Services& services, WatchFilesState& state) {
    SaveOutcome outcomes[2] = {};
    // Both files are written before any message, so waiting on the user's answers never delays a
    // write.
    for (int i = 0; i < 2; ++i) outcomes[i] = Save(services, state, kBothFiles[i]);
    std::vector<GbkText> backups;
    // Gathered under each lock and cleared, so each backup is named once; the messages come after
    // the locks are released.
    for (WatchFileSaves& saves : *state.saves) {
        const std::lock_guard lock(saves.mutex);
        backups.insert(backups.end(), saves.backups.begin(), saves.backups.end());
        saves.backups.clear();
    }
    for (const GbkText& backup : backups) {
        services.ShowMessage(Concat(GbkFromUtf8("自选列表文件未能完整读入，原文件已备份为："),
                                    ShownPath(services, backup)),
                             kMessageWarning);
    }
    for (int i = 0; i < 2; ++i) {
        const GbkText path = ShownPath(services, WatchFilePath(services, kBothFiles[i]));
        if (outcomes[i] == SaveOutcome::NotWritten) {
            // The file keeps its old content; say so rather than let the user believe it saved.
            services.ShowMessage(Concat(GbkFromUtf8("无法保存自选列表，文件保持原样："), path),
                                 kMessageStop);
        } else if (outcomes[i] == SaveOutcome::LeftUnread && !TooLarge(state, kBothFiles[i])) {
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
