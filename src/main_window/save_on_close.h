#pragma once

#include <vector>

#include "quotes/watch_list_file.h"
#include "services/services.h"

// What one run of the main window keeps about its two watch files from the start to the close.
struct WatchFilesState {
    // Both lists are on screen as loaded: only then does a save write what the user has.
    bool loaded = false;
    // Per file (fund, stock): it existed at the start but could not be read, so the list shows
    // none of its rows; it is never replaced in this run, even if it turns readable.
    bool unreadable[2] = {false, false};
    // Backups that saves before the close made, named at the close.
    std::vector<GbkText> backups;
};

// The start: loads the fund list, then the stock list; a file that exists but cannot be read is
// named in a message (the list stays empty and the file is left alone).
void LoadWatchLists(Services& services, WatchFilesState& state);

// After a change of a list (an add, a delete): the same save as at the close, at once, so that
// nothing is lost when the session ends without a close. Says nothing; the close reports.
void SaveWatchListNow(Services& services, WatchFilesState& state, WatchFile file);

// The close sequence: saves both lists, names every backup made in this run, every file that
// could not be written and every file left alone because it could not be read, and shows the
// farewell message. The close is never refused.
void SaveOnClose(Services& services, WatchFilesState& state);

// The session ends without a close request (a signal, a log-off): saves both lists as the close
// does, but shows nothing, since nobody may be there to answer. False when a file could not be
// written or was left alone.
bool SaveAtSessionEnd(Services& services, WatchFilesState& state);
