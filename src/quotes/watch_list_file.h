#pragma once

#include "services/services.h"

// The two saved watch lists: "pz.ini" for the fund list, "gp.ini" for the stock list, in the
// program's directory. One line per row in GBK, each ended by CR LF:
//   "id:" <row number> <name label> <name> <code label> <code>
// with the labels "基金名：" / "基金代码：" or "股票名：" / "股票代码：". Only names and codes are
// kept; IDs are renumbered on load and the value columns wait for the next refresh.
enum class WatchFile { FundWatchFile, StockWatchFile };

// Writes the file from its list. The file is replaced whole or not at all: false when it could
// not be written, and then it keeps its old content.
// A file that did not load whole (a NUL byte cut it, so the list lacks its later rows) is first
// copied to "<file>.bak" beside it, replacing an older backup; `backupPath` then receives that
// path for telling the user. No backup, no replacement: false. The saved file holds no NUL, so
// the backup is made once.
bool SaveWatchList(Services& services, WatchFile file, GbkText* backupPath = nullptr);

// Appends one row per line of the file to its (empty) list. A missing file loads as no rows;
// bytes after a NUL are ignored.
void LoadWatchList(Services& services, WatchFile file);

// The file's full path.
[[nodiscard]] GbkText WatchFilePath(Services& services, WatchFile file);
