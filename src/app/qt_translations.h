#pragma once

class QCoreApplication;

// Installs Qt's own Simplified Chinese texts on `app`, so that the toolkit's buttons (确定, 取消)
// and the edit boxes' context menu read Chinese like the rest of the window. When the file is
// missing (Debian's qt6-translations-l10n not installed) it writes one line to standard error,
// the toolkit keeps its English texts, and it returns false.
bool InstallQtTranslations(QCoreApplication& app);
