#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quotes/watch_list_file.h"
#include "services/services.h"

// The saves of one watch file. A change is written off the user-interface thread, so a slow disk
// never holds up the window; the close and the end of a session write on their own thread and
// wait for a write in progress. Writes go one at a time, and one that an older request would
// make after a newer one is dropped. Any thread.
struct WatchFileSaves {
    std::mutex mutex;                  // guards the fields below
    std::optional<WatchRows> pending;  // the newest rows that wait for the background writer
    std::uint64_t pendingNumber = 0;
    bool writerRunning = false;
    std::uint64_t lastNumber = 0;     // requests are numbered in the order they are made
    std::uint64_t writtenNumber = 0;  // the newest request written or tried
    bool failing = false;             // the last write failed: the file lacks the list's rows
    bool failureTold = false;         // the user has heard of the failure that goes on
    std::vector<GbkText> backups;     // backups that saves made, named at the close

    std::mutex writing;  // held for the whole of a write
};

// What one run of the main window keeps about its two watch files from the start to the close.
struct WatchFilesState {
    // Both lists are on screen as loaded: only then does a save write what the user has.
    bool loaded = false;
    // Per file (fund, stock): it existed at the start but could not be read, so the list shows
    // none of its rows; it is never replaced in this run, even if it turns readable.
    bool unreadable[2] = {false, false};
    // Per file: it was too large to read, so the list started empty; it is left as it is until
    // the user puts a row into the list.
    bool tooLarge[2] = {false, false};
    // Shared with the background writers, which may outlive this state.
    std::shared_ptr<std::array<WatchFileSaves, 2>> saves =
        std::make_shared<std::array<WatchFileSaves, 2>>();
};

// The start: loads the fund list, then the stock list; a file that exists but cannot be read, or
// is too large to be a list, is named in a message (the list stays empty and the file is left
// alone).
void LoadWatchLists(Services& services, WatchFilesState& state);

// After a change of a list (an add, a delete): the same save as at the close, started at once
// and written off the user-interface thread, so that nothing is lost when the session ends
// without a close. A write that fails is told as TellSaveFailures does.
void SaveWatchListNow(Services& services, WatchFilesState& state, WatchFile file);

// Tells, once, of a file whose background write failed (disk full, folder gone): it names the
// file and says that the change stays in the window until a save succeeds. A later successful
// save ends that state; a failure after it is told again. User-interface thread; called after
// each change and on every clock tick, so a failure is heard of within a second.
void TellSaveFailures(Services& services, WatchFilesState& state);

// The close sequence: saves both lists, names every backup made in this run, every file that
// could not be written and every file left alone because it could not be read, and shows the
// farewell message. A file too large to read, named at the start, is left as it is without a
// word. The close is never refused.
void SaveOnClose(Services& services, WatchFilesState& state);

// The session ends without a close request (a signal, a log-off): saves both lists as the close
// does, but shows nothing, since nobody may be there to answer. False when a file could not be
// written or was left alone.
bool SaveAtSessionEnd(Services& services, WatchFilesState& state);
