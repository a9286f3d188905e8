#include "quotes/watch_list_file.h"

#include <algorithm>

#include "text/charset.h"
#include "text/text.h"

namespace {

struct FileLayout {
    const char* fileName;
    Control list;
    GbkText nameLabel;
    GbkText nameEnd;  // the code label without its full-width colon: where a loaded name ends
    GbkText codeLabel;
};

const FileLayout& LayoutOf(WatchFile file) {
    static const FileLayout fund{"pz.ini", main_window::超级列表框1, GbkFromUtf8("基金名："),
                                 GbkFromUtf8("基金代码"), GbkFromUtf8("基金代码：")};
    static const FileLayout stock{"gp.ini", main_window::超级列表框2, GbkFromUtf8("股票名："),
                                  GbkFromUtf8("股票代码"), GbkFromUtf8("股票代码：")};
    return file == WatchFile::FundWatchFile ? fund : stock;
}

}  // namespace

GbkText WatchFilePath(Services& services, WatchFile file) {
    return Concat(services.RunDirectory(), "/", LayoutOf(file).fileName);
}

bool SaveWatchList(Services& services, WatchFile file, GbkText* backupPath) {
    const FileLayout& layout = LayoutOf(file);
    const GbkText path = WatchFilePath(services, file);
    // Rows after a NUL never reached the list: keep them before the file is replaced.
    const ByteBlock old = services.ReadFileBytes(path);
    if (std::find(old.begin(), old.end(), 0) != old.end()) {
        const GbkText backup = Concat(path, ".bak");
        if (!services.WriteFileBytes(backup, {old})) return false;
        if (backupPath != nullptr) *backupPath = backup;
    }

    const int rows = services.RowCount(layout.list);
    GbkText text;
    for (int i = 1; i <= rows; ++i) {
        text += Concat("id:", NumberToText(i), layout.nameLabel,
                       services.CellText(layout.list, i - 1, 1), layout.codeLabel,
                       services.CellText(layout.list, i - 1, 2), "\r\n");
    }
    return services.WriteFileBytes(path, {TextToBytes(text)});
}

void LoadWatchList(Services& services, WatchFile file) {
    const FileLayout& layout = LayoutOf(file);
    const GbkText text = BytesToText(services.ReadFileBytes(WatchFilePath(services, file)));
    const TextArray lines = SplitText(text, "\r\n");
    for (std::size_t i = 1; i <= lines.size(); ++i) {
        const GbkText& line = lines[i - 1];
        const int row = services.AppendRow(layout.list);
        services.SetCellText(layout.list, row, 0, NumberToText(static_cast<int>(i)));
        services.SetCellText(layout.list, row, 1,
                             TextBetween(line, layout.nameLabel, layout.nameEnd));
        services.SetCellText(layout.list, row, 2, TextAfterLast(line, layout.codeLabel));
    }
}
