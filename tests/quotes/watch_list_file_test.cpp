/*
 * Drives LoadWatchList, SaveWatchList and SaveWatchRows against a FakeServices whose files live in
 * a fresh temporary folder. It checks how the fund file pz.ini and the stock file gp.ini map to
 * the rows of 超级列表框1 and 超级列表框2. Each test writes bytes to disk, loads them, and compares the kept
 * columns (ID, name, code). It then saves and compares the bytes again. Together the cases pin
 * down the GBK label format, CR LF line ends, IDs renumbered 1..n, tolerance of junk and NUL cuts,
 * the refusal of oversized files, a one-time .bak copy before a save that would lose text, and
 * never replacing a file that could not be read.
 */
#include "quotes/watch_list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>

#include "fake/fake_services.h"
#include "services/file_access.h"
#include "services/main_window_definition.h"
#include "support/fixture_file.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace {

using main_window::超级列表框1;
using main_window::超级列表框2;
using Rows = std::vector<std::vector<std::string>>;

// Each test gets its own TempDir and a FakeServices rooted in it, so files never leak between
// tests.
class WatchListFileTest : public ::testing::Test {
protected:
    // Loading the main window creates the list controls that the load and save calls fill and
    // read; ASSERT ends the test at once if this fails.
    void SetUp() override {
        services.Define(MainWindowDefinition("http://chat.test/"));
        ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    }

    // Names and codes of a list, the columns the file keeps, with the ID first.
    Rows Kept(Control list) {
        Rows kept;
        // row[2] assumes every row has at least three cells; every row these tests put on screen
        // has.
        for (const auto& row : services.Rows(list)) kept.push_back({row[0], row[1], row[2]});
        return kept;
    }

    // Test text is typed in UTF-8 and converted, because the files and the list cells hold GBK
    // bytes; labels such as the name label must be compared in their GBK form.
    static std::string G(std::string_view utf8) { return GbkFromUtf8(utf8); }

    TempDir dir;
    // Built after dir, because members are initialized in declaration order and this one needs
    // dir's path.
    FakeServices services{dir.path().string()};
};

TEST_F(WatchListFileTest, FilesOfTheOriginalProgramLoadAndSaveByteForByte) {
    // Both files are loaded, then deleted, so the saves below must recreate them from the lists
    // alone; equal bytes show that the writer reproduces labels, numbering and line ends exactly.
    dir.Write("pz.ini", ReadFixture("pz_two_funds.ini"));
    dir.Write("gp.ini", ReadFixture("gp_one_stock.ini"));
    LoadWatchList(services, WatchFile::FundWatchFile);
    LoadWatchList(services, WatchFile::StockWatchFile);
    EXPECT_EQ(Kept(超级列表框1), (Rows{{"1", G("天弘沪深300ETF联接A"), "000961"},
                                       {"2", G("华夏成长混合"), "000001"}}));
    EXPECT_EQ(Kept(超级列表框2), (Rows{{"1", G("中国联通"), "600050"}}));
    // Columns 3 and 4 exist on screen but are not filled from the file; concatenating them checks
    // both for emptiness at once.
    for (const auto& row : services.Rows(超级列表框1)) EXPECT_EQ(row[3] + row[4], "");

    std::filesystem::remove(dir.path() / "pz.ini");
    std::filesystem::remove(dir.path() / "gp.ini");
    ASSERT_EQ(SaveWatchList(services, WatchFile::FundWatchFile), SaveOutcome::Saved);
    ASSERT_EQ(SaveWatchList(services, WatchFile::StockWatchFile), SaveOutcome::Saved);
    EXPECT_EQ(dir.Read("pz.ini"), ReadFixture("pz_two_funds.ini"));
    EXPECT_EQ(dir.Read("gp.ini"), ReadFixture("gp_one_stock.ini"));
}

TEST_F(WatchListFileTest, SaveRenumbersAndEmptyListWritesNothing) {
    // Saving an empty list still creates the file, with zero bytes, and loading that file gives no
    // rows.
    ASSERT_EQ(SaveWatchList(services, WatchFile::FundWatchFile), SaveOutcome::Saved);
    EXPECT_TRUE(dir.Exists("pz.ini"));
    EXPECT_EQ(dir.Read("pz.ini"), "");
    LoadWatchList(services, WatchFile::FundWatchFile);
    EXPECT_EQ(services.RowCount(超级列表框1), 0);

    // IDs with gaps on screen are written as line numbers and come back as 1 .. n.
    services.SetRows(超级列表框2, {{"1", "A", "600050", "5.21", "1.0%"}, {"4", "B", "600519"}});
    // The on-screen ID 4 is written as id:2, and the extra cells 5.21 and 1.0% are not written at
    // all.
    ASSERT_EQ(SaveWatchList(services, WatchFile::StockWatchFile), SaveOutcome::Saved);
    EXPECT_EQ(dir.Read("gp.ini"), "id:1" + G("股票名：") + "A" + G("股票代码：") + "600050\r\n" +
                                      "id:2" + G("股票名：") + "B" + G("股票代码：") +
                                      "600519\r\n");
    // The list is cleared first, so any rows seen after the load can only have come from the file.
    services.SetRows(超级列表框2, {});
    LoadWatchList(services, WatchFile::StockWatchFile);
    EXPECT_EQ(Kept(超级列表框2), (Rows{{"1", "A", "600050"}, {"2", "B", "600519"}}));
}

TEST_F(WatchListFileTest, LinesAreReadByTheirLabels) {
    const std::string name = G("基金名：");
    const std::string code = G("基金代码：");
    // Each file maps to the rows it must load. The id:9 and id:x case shows that file IDs are
    // ignored and rows come back as 1, 2. The label lacking its full-width colon is not taken as
    // the code label: the name is expected as X alone, and the code comes from the full label.
    const struct {
        std::string file;
        Rows expected;
    } cases[] = {
        {"", {}},
        {"\r\n", {}},  // an empty line is no row
        {"id:1" + name + "A" + code + "1\r\nid:2" + name + "B" + code + "2",  // no final CR LF
         {{"1", "A", "1"}, {"2", "B", "2"}}},
        {"id:9" + name + "A" + code + "1\r\n\r\nid:x" + name + "C" + code + "3\r\n",
         {{"1", "A", "1"}, {"2", "C", "3"}}},
        {"id:1" + name + "A" + code + "1" + code + "2\r\n", {{"1", "A", "2"}}},  // last code label
        {"id:1" + name + "X" + G("基金代码") + "Y" + code + "7\r\n", {{"1", "X", "7"}}},
        {"no labels at all\r\n", {}},
        {"id:1" + name + "A\r\n", {}},                            // no code label: no row
        {"id:1" + name + "A" + code + "\r\n", {{"1", "A", ""}}},  // an empty code is a row
        {"id:1" + name + "A" + code + std::string("1\r\n\0id:2", 9) + name + "B" + code + "2\r\n",
         {{"1", "A", "1"}}},  // bytes after a NUL are ignored
    };
    // Each case starts from an empty list so rows from the previous case cannot carry over; the
    // file text is printed on failure.
    for (const auto& c : cases) {
        services.SetRows(超级列表框1, {});
        dir.Write("pz.ini", c.file);
        LoadWatchList(services, WatchFile::FundWatchFile);
        EXPECT_EQ(Kept(超级列表框1), c.expected) << "file: " << c.file;
    }
}

TEST_F(WatchListFileTest, HostileFilesLoadWithoutHarm) {
    // 10 MiB of lines of random characters, every byte value but NUL among them, with a real row
    // every 97th line, and a NUL inside line `cut`: exactly the lines up to the cut load.
    std::mt19937 rng(7);
    // byte(low) yields a char in [low, 255]; with low 1 no NUL arises by chance, so the only NUL
    // is the one planted at the cut.
    const auto byte = [&](int low) { return static_cast<char>(low + rng() % (256 - low)); };
    std::string noise;
    int lines = 0;
    int cut = 0;
    // 10u << 20 is 10 MiB; lines are added until the text passes it.
    while (noise.size() < (10u << 20)) {
        ++lines;
        if (lines % 97 == 0) {
            noise += "id:0" + G("基金名：") + "N" + std::to_string(lines) + G("基金代码：") +
                     std::to_string(lines);
        } else {
            for (int length = static_cast<int>(rng() % 300); length > 0; --length) {
                const char c = byte(1);
                // A byte of 0x80 or more is treated as a lead byte and always gets a second byte
                // appended. Single-byte CR and LF are dropped, so only the appended CR LF ends a
                // junk line.
                if (static_cast<unsigned char>(c) >= 0x80) {
                    noise += c;
                    noise += byte(1);                 // any second byte, CR and LF included
                } else if (c != '\r' && c != '\n') {  // each ends a line
                    noise += c;
                }
            }
        }
        // At 8 MiB the current line number is recorded as the cut and a NUL is planted in that
        // line; because cut is then nonzero, this happens only once.
        if (noise.size() >= (8u << 20) && cut == 0) {
            cut = lines;
            noise += std::string("x\0", 2);  // the rest of the file is not read
        }
        noise += "\r\n";
    }
    dir.Write("pz.ini", noise);
    LoadWatchList(services, WatchFile::FundWatchFile);
    // The junk lines hold no code label: exactly the real rows up to the cut load.
    const int real = cut / 97;
    ASSERT_EQ(services.RowCount(超级列表框1), real);
    // The last row's ID equals the row count, which shows the IDs are renumbered rather than
    // copied from the file's id:0.
    EXPECT_EQ(services.CellText(超级列表框1, real - 1, 0), std::to_string(real));
    const Rows kept = Kept(超级列表框1);
    for (int row = 1; row * 97 < cut; ++row) {
        const std::string line = std::to_string(row * 97);
        EXPECT_EQ(kept[static_cast<std::size_t>(row - 1)],
                  (std::vector<std::string>{std::to_string(row), "N" + line, line}));
        // Stops at the first mismatch so a broken reader does not print thousands of failures.
        if (HasFailure()) break;
    }

    services.SetRows(超级列表框1, {});
    // A file of only NUL bytes ends at its first byte and yields no rows.
    dir.Write("pz.ini", std::string(4096, '\0'));
    LoadWatchList(services, WatchFile::FundWatchFile);
    EXPECT_EQ(services.RowCount(超级列表框1), 0);

    // 100000 rows that all read id:1 must all load, numbered 1 to 100000.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "id:1" + G("基金名：") + "N" + G("基金代码：") + "000961\r\n";
    dir.Write("pz.ini", many);
    LoadWatchList(services, WatchFile::FundWatchFile);
    ASSERT_EQ(services.RowCount(超级列表框1), 100000);
    EXPECT_EQ(services.CellText(超级列表框1, 99999, 0), "100000");
    EXPECT_EQ(services.CellText(超级列表框1, 99999, 2), "000961");
}

TEST_F(WatchListFileTest, FileCutByNulIsBackedUpOnceBeforeASave) {
    // The same checks run for the fund and the stock file, whose labels differ only in the kind
    // prefix before 名： and 代码：.
    for (const auto& [file, name, list, kind] :
         {std::tuple{WatchFile::FundWatchFile, std::string("pz.ini"), 超级列表框1, "基金"},
          std::tuple{WatchFile::StockWatchFile, std::string("gp.ini"), 超级列表框2, "股票"}}) {
        // Ten rows with a NUL in row 3: two rows load (row 3 lost its code label), rows 3 to 10
        // exist only in the file.
        std::string whole;
        for (int i = 1; i <= 10; ++i) {
            whole += "id:" + std::to_string(i) + G(kind) + G("名：") +
                     (i == 3 ? std::string("C\0c", 3) : "R") + G(kind) + G("代码：") +
                     std::to_string(i) + "\r\n";
        }
        dir.Write(name, whole);
        LoadWatchList(services, file);
        ASSERT_EQ(services.RowCount(list), 2) << name;

        GbkText backup;
        // Since the load stopped early, saving would drop rows 3 to 10. The save first copies the
        // whole old file to name.bak and reports that path through backup.
        ASSERT_EQ(SaveWatchList(services, file, &backup), SaveOutcome::Saved);
        EXPECT_EQ(backup, dir.File(name + ".bak"));
        EXPECT_EQ(dir.Read(name + ".bak"), whole);
        const std::string saved = dir.Read(name);
        // Only the two loaded rows are written, so the new file holds exactly two line ends.
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2) << name;

        // The saved file loads whole: the next save makes no backup and keeps the first one.
        backup.clear();
        ASSERT_EQ(SaveWatchList(services, file, &backup), SaveOutcome::Saved);
        EXPECT_EQ(backup, "");
        EXPECT_EQ(dir.Read(name + ".bak"), whole);
    }
}

TEST_F(WatchListFileTest, NoBackupNoReplacement) {
    const std::string cut = "id:1" + G("基金名：") + std::string("A\0", 2) + "rest\r\n";
    dir.Write("pz.ini", cut);
    std::filesystem::create_directory(dir.path() / "pz.ini.bak");  // the backup cannot be written
    LoadWatchList(services, WatchFile::FundWatchFile);
    GbkText backup;
    // When the copy of a cut file cannot be made, the save writes nothing and reports no backup
    // path. The old bytes, including the text after the NUL, remain in place.
    EXPECT_EQ(SaveWatchList(services, WatchFile::FundWatchFile, &backup), SaveOutcome::NotWritten);
    EXPECT_EQ(backup, "");
    EXPECT_EQ(dir.Read("pz.ini"), cut);
}

TEST_F(WatchListFileTest, FailedSaveIsReported) {
    // The services are rooted in a folder that was never created, so pz.ini cannot be written
    // there.
    FakeServices elsewhere((dir.path() / "gone").string());
    elsewhere.Define(MainWindowDefinition("http://chat.test/"));
    ASSERT_TRUE(elsewhere.LoadWindow(Window::MainWindow));
    EXPECT_EQ(SaveWatchList(elsewhere, WatchFile::FundWatchFile), SaveOutcome::NotWritten);
}

TEST_F(WatchListFileTest, LineEndsOfOtherSystemsAndFilesNotInTheWrittenLayout) {
    const std::string name = G("基金名：");
    const std::string code = G("基金代码：");
    const std::string a = "id:1" + name + "A" + code + "1";
    const std::string b = "id:2" + name + "B" + code + "2";
    const std::string c = "id:3" + name + "C" + code + "3";
    const Rows abc{{"1", "A", "1"}, {"2", "B", "2"}, {"3", "C", "3"}};
    const struct {
        const char* what;
        std::string file;
        Rows expected;
        bool backedUp;
    } cases[] = {
        {"written layout", a + "\r\n" + b + "\r\n" + c + "\r\n", abc, false},
        {"other IDs",
         "id:7" + name + "A" + code + "1\r\nid:" + name + "B" + code + "2\r\n",
         {{"1", "A", "1"}, {"2", "B", "2"}},
         false},
        {"empty", "", {}, false},
        {"LF", a + "\n" + b + "\n" + c + "\n", abc, true},
        {"CR", a + "\r" + b + "\r" + c + "\r", abc, true},
        {"mixed", a + "\n" + b + "\r" + c + "\r\n", abc, true},
        {"no final line end", a + "\r\n" + b + "\r\n" + c, abc, true},
        // Lines without the code label are left out; they stay in the backup.
        {"junk line", a + "\r\njunk\r\n" + b + "\r\n", {{"1", "A", "1"}, {"2", "B", "2"}}, true},
        {"empty line", a + "\r\n\r\n" + b + "\r\n", {{"1", "A", "1"}, {"2", "B", "2"}}, true},
        {"LF CR", a + "\n\r" + b + "\n\r" + c + "\n\r", abc, true},
        {"name label only", a + "\r\nid:2" + name + "B\r\n", {{"1", "A", "1"}}, true},
        {"text after the id", "id:1x" + name + "A" + code + "1\r\n", {{"1", "A", "1"}}, true},
        // A lead byte without its second byte before a label is dropped: the label counts.
        {"lone lead byte before the code label",
         "id:1" + name + "A\xB0" + code + "1\r\n" + b + "\r\n",
         {{"1", "A", "1"}, {"2", "B", "2"}},
         true},
        {"lone lead byte before the name label",
         "id:1\xB0" + name + "A" + code + "1\r\n",
         {{"1", "A", "1"}},
         true},
        {"whole characters before the code label",
         "id:1" + name + G("长城") + code + "1\r\n",
         {{"1", G("长城"), "1"}},
         false},
        {"NUL", a + "\r\n" + std::string("\0", 1) + b + "\r\n", {{"1", "A", "1"}}, true},
    };
    // Each case uses its own folder and services, so a backup made by one case cannot be seen by
    // the next.
    for (const auto& t : cases) {
        TempDir own;
        FakeServices fresh(own.path().string());
        fresh.Define(MainWindowDefinition("http://chat.test/"));
        ASSERT_TRUE(fresh.LoadWindow(Window::MainWindow));
        own.Write("pz.ini", t.file);
        // Every case, malformed ones included, loads as Loaded; only the rows and the backup
        // differ.
        EXPECT_EQ(LoadWatchList(fresh, WatchFile::FundWatchFile), LoadOutcome::Loaded) << t.what;
        Rows kept;
        for (const auto& row : fresh.Rows(超级列表框1)) kept.push_back({row[0], row[1], row[2]});
        EXPECT_EQ(kept, t.expected) << t.what;

        GbkText backup;
        EXPECT_EQ(SaveWatchList(fresh, WatchFile::FundWatchFile, &backup), SaveOutcome::Saved)
            << t.what;
        // Other line ends, dropped lines or dropped bytes lead to a copy; different or empty ID
        // numbers alone do not.
        EXPECT_EQ(own.Exists("pz.ini.bak"), t.backedUp) << t.what;
        EXPECT_EQ(backup, t.backedUp ? own.File("pz.ini.bak") : "") << t.what;
        if (t.backedUp) {
            EXPECT_EQ(own.Read("pz.ini.bak"), t.file) << t.what;
        }
        // The saved file is written with CR LF and loads as the same rows.
        std::string expected;
        for (const auto& row : t.expected) {
            expected += "id:" + row[0] + name + row[1] + code + row[2] + "\r\n";
        }
        EXPECT_EQ(own.Read("pz.ini"), expected) << t.what;
        backup.clear();
        EXPECT_EQ(SaveWatchList(fresh, WatchFile::FundWatchFile, &backup), SaveOutcome::Saved);
        EXPECT_EQ(backup, "") << t.what << ": backed up once only";
    }
}

// A file far above any list (rows, then a 300 MiB hole) is not read: the list stays empty.
// A save then replaces it without a backup as large.
TEST_F(WatchListFileTest, AFileTooLargeIsNotReadAndNotCopied) {
    const std::string head = "id:1" + G("基金名：") + "A" + G("基金代码：") + "1\r\n";
    dir.Write("pz.ini", head);
    // truncate extends the file to 300 MiB with a hole, far past kWholeFileLimit, so the load
    // reports TooLarge and adds no rows.
    ASSERT_EQ(::truncate(dir.File("pz.ini").c_str(), 300 << 20), 0);
    EXPECT_EQ(LoadWatchList(services, WatchFile::FundWatchFile), LoadOutcome::TooLarge);
    EXPECT_EQ(services.RowCount(超级列表框1), 0);

    GbkText backup;
    // SaveWatchRows takes name and code pairs without IDs and numbers them itself, so the single
    // pair is written as id:1.
    EXPECT_EQ(SaveWatchRows(services, WatchFile::FundWatchFile, {{"B", "2"}}, &backup),
              SaveOutcome::Saved);
    EXPECT_EQ(backup, "");
    EXPECT_FALSE(dir.Exists("pz.ini.bak"));
    EXPECT_EQ(dir.Read("pz.ini"), "id:1" + G("基金名：") + "B" + G("基金代码：") + "2\r\n");

    // At the limit a file is still read.
    std::string full = head;
    // Padding with spaces to exactly kWholeFileLimit bytes keeps the file at the limit, and such a
    // file still loads.
    full.resize(kWholeFileLimit, ' ');
    dir.Write("gp.ini", full);
    EXPECT_EQ(LoadWatchList(services, WatchFile::StockWatchFile), LoadOutcome::Loaded);
}

TEST_F(WatchListFileTest, AFileThatCannotBeReadIsNeverReplaced) {
    std::filesystem::create_directory(dir.path() / "pz.ini");  // cannot be read as a file
    // A FIFO is not a regular file, so, like the directory, it reports Unreadable.
    ASSERT_EQ(::mkfifo(dir.File("gp.ini").c_str(), 0600), 0);
    EXPECT_EQ(LoadWatchList(services, WatchFile::FundWatchFile), LoadOutcome::Unreadable);
    EXPECT_EQ(LoadWatchList(services, WatchFile::StockWatchFile), LoadOutcome::Unreadable);
    EXPECT_EQ(services.RowCount(超级列表框1), 0);
    services.SetRows(超级列表框1, {{"1", "A", "000961"}});
    services.SetRows(超级列表框2, {{"1", "B", "600050"}});
    // After an unreadable load the save returns LeftUnread and touches nothing, even with rows on
    // screen, because writing would replace content that was never read.
    EXPECT_EQ(SaveWatchList(services, WatchFile::FundWatchFile), SaveOutcome::LeftUnread);
    EXPECT_EQ(SaveWatchList(services, WatchFile::StockWatchFile), SaveOutcome::LeftUnread);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "pz.ini"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "gp.ini"));
    EXPECT_FALSE(dir.Exists("pz.ini.bak"));

    if (::geteuid() == 0) return;  // root reads a file whatever its mode
    std::filesystem::remove(dir.path() / "pz.ini");
    dir.Write("pz.ini", "id:1" + G("基金名：") + "Kept" + G("基金代码：") + "1\r\n");
    // Write-only permission makes an existing regular file unreadable, and the same refusal
    // follows; owner_all is restored afterwards so the content check can read the file.
    std::filesystem::permissions(dir.path() / "pz.ini", std::filesystem::perms::owner_write);
    services.SetRows(超级列表框1, {});
    EXPECT_EQ(LoadWatchList(services, WatchFile::FundWatchFile), LoadOutcome::Unreadable);
    EXPECT_EQ(SaveWatchList(services, WatchFile::FundWatchFile), SaveOutcome::LeftUnread);
    std::filesystem::permissions(dir.path() / "pz.ini", std::filesystem::perms::owner_all);
    EXPECT_NE(dir.Read("pz.ini").find("Kept"), std::string::npos);
}

TEST_F(WatchListFileTest, ALinkedFileIsSavedWhereTheLinkLeads) {
    std::filesystem::create_directory(dir.path() / "synced");
    dir.Write("synced/funds.ini", "id:1" + G("基金名：") + "A" + G("基金代码：") + "1\r\n");
    // The link target is relative, resolved from pz.ini's folder, so it names
    // dir/synced/funds.ini.
    std::filesystem::create_symlink("synced/funds.ini", dir.path() / "pz.ini");
    ASSERT_EQ(LoadWatchList(services, WatchFile::FundWatchFile), LoadOutcome::Loaded);
    services.SetRows(超级列表框1, {{"1", "A", "1"}, {"2", "B", "2"}});
    ASSERT_EQ(SaveWatchList(services, WatchFile::FundWatchFile), SaveOutcome::Saved);
    // The save writes through the link: pz.ini stays a symlink, and the target file receives both
    // rows.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "pz.ini"));
    EXPECT_EQ(dir.Read("synced/funds.ini"), "id:1" + G("基金名：") + "A" + G("基金代码：") +
                                                "1\r\nid:2" + G("基金名：") + "B" +
                                                G("基金代码：") + "2\r\n");
}

TEST_F(WatchListFileTest, FoldersNamedOutsideGbkSaveAndLoad) {
    // These folder names are given as raw bytes; both the save and a load by a second services
    // instance must reach gp.ini inside each of them.
    for (const std::string folder : {"s\xC3\xB8ren-data", "\xED\x95\x9C\xEA\xB8\x80", "caf\xE9"}) {
        const std::filesystem::path place = dir.path() / folder;
        std::filesystem::create_directory(place);
        FakeServices there(place.string());
        there.Define(MainWindowDefinition("http://chat.test/"));
        ASSERT_TRUE(there.LoadWindow(Window::MainWindow));
        there.SetRows(超级列表框2, {{"1", G("中国联通"), "600050"}});
        ASSERT_EQ(SaveWatchList(there, WatchFile::StockWatchFile), SaveOutcome::Saved) << folder;
        EXPECT_TRUE(std::filesystem::exists(place / "gp.ini")) << folder;

        // A separate FakeServices shows the row comes back from disk, not from the first
        // instance's lists.
        FakeServices again(place.string());
        again.Define(MainWindowDefinition("http://chat.test/"));
        ASSERT_TRUE(again.LoadWindow(Window::MainWindow));
        ASSERT_EQ(LoadWatchList(again, WatchFile::StockWatchFile), LoadOutcome::Loaded);
        EXPECT_EQ(again.Rows(超级列表框2).at(0).at(1), G("中国联通")) << folder;
    }
}

}  // namespace
