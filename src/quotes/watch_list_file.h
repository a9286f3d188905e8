#pragma once

#include <vector>

#include "services/services.h"

// The two saved watch lists: "pz.ini" for the fund list, "gp.ini" for the stock list, in the
// program's directory. One line per row in GBK, each ended by CR LF:
//   "id:" <row number> <name label> <name> <code label> <code>
// with the labels "基金名：" / "基金代码：" or "股票名：" / "股票代码：". Only names and codes are
// kept; IDs are renumbered on load and the value columns wait for the next refresh.
enum class WatchFile { FundWatchFile, StockWatchFile };

enum class SaveOutcome {
    Saved,
    NotWritten,  // the file keeps its old content (folder not writable, no backup possible)
    LeftUnread,  // the file exists but cannot be read: it is never replaced, lest it be lost
};

enum class LoadOutcome {
    Loaded,
    Unreadable,  // the file exists but cannot be read: the list stays empty
    TooLarge,    // over kWholeFileLimit (services/file_access.h), far above any list: not read,
                 // the list stays empty
};

// A row as the file keeps it.
struct WatchRow {
    GbkText name;
    GbkText code;
    bool operator==(const WatchRow&) const = default;
};
using WatchRows = std::vector<WatchRow>;

// The names and codes of the file's list as it is now. Any thread.
[[nodiscard]] WatchRows WatchRowsOf(ListServices& services, WatchFile file);

// Writes the file from `rows`. The file is replaced whole or not at all.
// A file whose bytes are not what a save of the rows it loads would write (IDs aside) holds
// something the list lacks: rows after a NUL, LF line ends, junk or empty lines, bytes that do
// not make whole GBK characters. It is first copied to "<file>.bak" beside it, replacing an
// older backup; `backupPath` then receives that path for telling the user. No backup, no
// replacement. The saved file is in the written layout, so the backup is made once. A file
// too large to read is replaced without a backup. Touches no list: any thread.
SaveOutcome SaveWatchRows(AnyThreadServices& services, WatchFile file, const WatchRows& rows,
                          GbkText* backupPath = nullptr);

// SaveWatchRows with the rows of the file's list.
SaveOutcome SaveWatchList(Services& services, WatchFile file, GbkText* backupPath = nullptr);

// Appends one row per line of the file that holds the code label to its (empty) list. CR LF,
// LF and a lone CR each end a line; empty lines and lines without the code label are left out;
// a stray lead byte right before a label is dropped, so the label counts; a missing file loads
// as no rows; bytes after a NUL are ignored. A file that cannot be read or is too large is not
// loaded: the list stays empty.
LoadOutcome LoadWatchList(Services& services, WatchFile file);

// The file's name in the program's directory: "pz.ini" or "gp.ini".
[[nodiscard]] const char* WatchFileName(WatchFile file);

// What a save appends to the file's path for its backup.
inline constexpr const char* kWatchFileBackupSuffix = ".bak";

// The file's full path.
[[nodiscard]] GbkText WatchFilePath(FileServices& services, WatchFile file);
