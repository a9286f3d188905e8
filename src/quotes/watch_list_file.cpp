#include "quotes/watch_list_file.h"

#include <string_view>
#include <vector>

#include "services/file_access.h"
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
            pos += IsGbkLeadByte(c) ? 2 : 1;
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

// The line with every lead byte left out whose second byte would be the first of a label: a
// stray byte there (a file cut or edited byte-wise) would otherwise join the label's first byte
// into one character and hide the label, so the row would lose its name and code.
// Example: "A\xB0" + code label + "1" gives "A" + code label + "1".
GbkText WithoutStrayLeadBytes(const FileLayout& layout, std::string_view line) {
    GbkText kept;
    kept.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (static_cast<unsigned char>(line[pos]) < 0x80) {
            kept += line[pos++];
            continue;
        }
        const std::string_view next = line.substr(pos + 1);
        if (next.starts_with(layout.nameLabel) || next.starts_with(layout.nameEnd)) {
            ++pos;  // stray: the label that follows counts
            continue;
        }
        kept += line.substr(pos, 2);
        pos += 2;
    }
    return kept;
}

// The rows of a file's text: one per line that holds the code label. An empty line or one
// without the label (junk, half of a line end written as LF CR) is no row: it stays in the
// backup that the next save makes of such a file.
std::vector<Row> RowsOf(const FileLayout& layout, const GbkText& text) {
    std::vector<Row> rows;
    for (const std::string_view raw : Lines(text)) {
        const GbkText line = WithoutStrayLeadBytes(layout, raw);
        if (FindText(line, layout.codeLabel) < 0) continue;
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

GbkText WatchFilePath(FileServices& services, WatchFile file) {
    return Concat(services.RunDirectory(), "/", WatchFileName(file));
}

WatchRows WatchRowsOf(ListServices& services, WatchFile file) {
    const Control list = LayoutOf(file).list;
    const int count = services.RowCount(list);
    WatchRows rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back({services.CellText(list, i, 1), services.CellText(list, i, 2)});
    }
    return rows;
}

SaveOutcome SaveWatchRows(AnyThreadServices& services, WatchFile file, const WatchRows& rows,
                          GbkText* backupPath) {
    const FileLayout& layout = LayoutOf(file);
    const GbkText path = WatchFilePath(services, file);
    if (services.FileUnreadable(path)) return SaveOutcome::LeftUnread;
    // What the list does not hold stays in the backup before the file is replaced. A file too
    // large to read is no list the program wrote, and a copy of it would be as large: none.
    const bool tooLarge = services.FileSize(path) > static_cast<long long>(kWholeFileLimit);
    const ByteBlock old = tooLarge ? ByteBlock() : services.ReadFileBytes(path);
    if (!tooLarge && old.size() <= kWholeFileLimit && !InWrittenLayout(layout, old)) {
        const GbkText backup = Concat(path, kWatchFileBackupSuffix);
        if (!services.WriteFileBytes(backup, {old})) return SaveOutcome::NotWritten;
        if (backupPath != nullptr) *backupPath = backup;
    }

    GbkText text;
    for (std::size_t i = 1; i <= rows.size(); ++i) {
        text += Line(layout, NumberToText(static_cast<int>(i)), rows[i - 1].name, rows[i - 1].code);
    }
    return services.WriteFileBytes(path, {TextToBytes(text)}) ? SaveOutcome::Saved
                                                              : SaveOutcome::NotWritten;
}

SaveOutcome SaveWatchList(Services& services, WatchFile file, GbkText* backupPath) {
    return SaveWatchRows(services, file, WatchRowsOf(services, file), backupPath);
}

LoadOutcome LoadWatchList(Services& services, WatchFile file) {
    const FileLayout& layout = LayoutOf(file);
    const GbkText path = WatchFilePath(services, file);
    if (services.FileUnreadable(path)) return LoadOutcome::Unreadable;
    if (services.FileSize(path) > static_cast<long long>(kWholeFileLimit)) {
        return LoadOutcome::TooLarge;
    }
    const ByteBlock bytes = services.ReadFileBytes(path);  // grown meanwhile: still held back
    if (bytes.size() > kWholeFileLimit) return LoadOutcome::TooLarge;
    const std::vector<Row> rows = RowsOf(layout, BytesToText(bytes));
    for (std::size_t i = 1; i <= rows.size(); ++i) {
        const int row = services.AppendRow(layout.list);
        services.SetCellText(layout.list, row, 0, NumberToText(static_cast<int>(i)));
        services.SetCellText(layout.list, row, 1, rows[i - 1].name);
        services.SetCellText(layout.list, row, 2, rows[i - 1].code);
    }
    return LoadOutcome::Loaded;
}
