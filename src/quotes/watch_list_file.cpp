#include "quotes/watch_list_file.h"

#include <string_view>
#include <vector>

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

// The lines of a text: CR LF, LF and a lone CR each end one (files edited on other systems keep
// their rows). A final line end adds no empty line. The walk goes by GBK characters, so the
// second byte of a two-byte character is never taken for a line end.
// Example: Lines("a\nb\r\n\rc") == {"a", "b", "", "c"}.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, pos - start));
            pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
            start = pos;
        } else {
            pos += static_cast<unsigned char>(c) >= 0x80 ? 2 : 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

struct Row {
    GbkText idDigits;  // the digits after a leading "id:", for comparing a file with a save
    GbkText name;
    GbkText code;
};

std::vector<Row> RowsOf(const FileLayout& layout, const GbkText& text) {
    std::vector<Row> rows;
    for (const std::string_view line : Lines(text)) {
        Row row;
        if (line.starts_with("id:")) {
            for (std::size_t i = 3; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
                row.idDigits += line[i];
            }
        }
        row.name = TextBetween(line, layout.nameLabel, layout.nameEnd);
        row.code = TextAfterLast(line, layout.codeLabel);
        rows.push_back(std::move(row));
    }
    return rows;
}

GbkText Line(const FileLayout& layout, const GbkText& id, const GbkText& name,
             const GbkText& code) {
    return Concat("id:", id, layout.nameLabel, name, layout.codeLabel, code, "\r\n");
}

// Whether `old` is what a save of the rows it loads would write, whatever the numbers after
// "id:": then replacing it loses nothing.
bool InWrittenLayout(const FileLayout& layout, const ByteBlock& old) {
    const GbkText text = BytesToText(old);  // ends at a NUL
    if (text.size() != old.size()) return false;
    GbkText written;
    for (const Row& row : RowsOf(layout, text)) {
        written += Line(layout, row.idDigits, row.name, row.code);
    }
    return written == text;
}

}  // namespace

const char* WatchFileName(WatchFile file) {
    return LayoutOf(file).fileName;
}

GbkText WatchFilePath(Services& services, WatchFile file) {
    return Concat(services.RunDirectory(), "/", WatchFileName(file));
}

SaveOutcome SaveWatchList(Services& services, WatchFile file, GbkText* backupPath) {
    const FileLayout& layout = LayoutOf(file);
    const GbkText path = WatchFilePath(services, file);
    if (services.FileUnreadable(path)) return SaveOutcome::LeftUnread;
    // What the list does not hold stays in the backup before the file is replaced.
    const ByteBlock old = services.ReadFileBytes(path);
    if (!InWrittenLayout(layout, old)) {
        const GbkText backup = Concat(path, kWatchFileBackupSuffix);
        if (!services.WriteFileBytes(backup, {old})) return SaveOutcome::NotWritten;
        if (backupPath != nullptr) *backupPath = backup;
    }

    const int rows = services.RowCount(layout.list);
    GbkText text;
    for (int i = 1; i <= rows; ++i) {
        text += Line(layout, NumberToText(i), services.CellText(layout.list, i - 1, 1),
                     services.CellText(layout.list, i - 1, 2));
    }
    return services.WriteFileBytes(path, {TextToBytes(text)}) ? SaveOutcome::Saved
                                                              : SaveOutcome::NotWritten;
}

bool LoadWatchList(Services& services, WatchFile file) {
    const FileLayout& layout = LayoutOf(file);
    const GbkText path = WatchFilePath(services, file);
    if (services.FileUnreadable(path)) return false;
    const std::vector<Row> rows = RowsOf(layout, BytesToText(services.ReadFileBytes(path)));
    for (std::size_t i = 1; i <= rows.size(); ++i) {
        const int row = services.AppendRow(layout.list);
        services.SetCellText(layout.list, row, 0, NumberToText(static_cast<int>(i)));
        services.SetCellText(layout.list, row, 1, rows[i - 1].name);
        services.SetCellText(layout.list, row, 2, rows[i - 1].code);
    }
    return true;
}
