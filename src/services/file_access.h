#pragma once

#include <vector>

#include "text/gbk_text.h"

// Whole-file reads and writes on paths given as GBK text (converted to the file system's UTF-8).
// Safe on any thread.

[[nodiscard]] ByteBlock ReadWholeFile(const GbkText& path);

// Writes a temporary file beside the target ("<name>.XXXXXX"), flushes it to disk and renames it
// over the target, so a failed or interrupted write leaves the old content whole. A failed write
// leaves no temporary file; temporaries that an interrupted write left are removed first.
bool ReplaceWholeFile(const GbkText& path, const std::vector<ByteBlock>& blocks);

bool RemoveFile(const GbkText& path);
