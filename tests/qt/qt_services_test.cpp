// The services on Qt Widgets, with the real main window, on the offscreen platform.
#include "qt/qt_services.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "main_window/main_window.h"
#include "main_window/program_icon.h"
#include "main_window/tray_menus.h"
#include "services/main_window_definition.h"
#include "support/main_window_test_base.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "text/charset.h"

using namespace main_window;

// Every slot starts from a main window opened by init and closed by cleanup, so lists are empty
// and no timer but the clock runs; m_services, m_closer, m_dir, m_lastWindowGone and Main() come
// from MainWindowTestBase.
class QtServicesTest : public MainWindowTestBase {
    Q_OBJECT

private:
    // Default arguments bind by the static type of the call, so calls such as ShowMessage without
    // a title must go through this Services reference to get the interface's defaults.
    Services& S() { return *m_services; }  // the interface carries the default arguments

private slots:
    // A QVERIFY that fails in init makes QtTest skip the slot's body, so no test runs against a
    // window that did not open.
    void init() {
        FailOnUnexpectedWarnings();
        QVERIFY(OpenMainWindow());
    }

    // QtTest calls this after every slot, failed or not, so each slot's window is gone before the
    // next slot's init opens a fresh one.
    void cleanup() { CloseMainWindow(); }

    // The window as init leaves it: fixed in size, minimisable but not maximisable, visible, with
    // the skin applied to the whole application through qApp's style sheet.
    void windowSettings() {
        DefinedWindow* window = Main();
        QCOMPARE(window->windowTitle(), U("青禾股票基金实时估值查询软件V1.3"));
        // Retried because the frame geometry may settle only after the window has been shown.
        QTRY_COMPARE(window->frameGeometry().size(), QSize(549, 456));  // whatever the frame
        QCOMPARE(window->minimumSize(), window->maximumSize());         // fixed border
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(window->isVisible());
        QVERIFY(qApp->styleSheet().contains(U("QPushButton")));  // the skin is attached
    }

    // One row per control; `place` is the widget's top-left mapped into the tab container for
    // controls on a page, or into the window otherwise, so controls on the two pages share
    // coordinates, e.g. 透明标签1 and 透明标签2 both at (33, 35).
    void controlsAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");  // relative to the tab container or the client area
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        QTest::newRow("透明标签1")
            << U("透明标签1") << QRect(33, 35, 64, 24) << U("基金代码：") << true;
        QTest::newRow("编辑框1") << U("编辑框1") << QRect(113, 35, 72, 24) << U("000961") << true;
        QTest::newRow("按钮_添加基金")
            << U("按钮_添加基金") << QRect(201, 33, 96, 26) << U("添加基金") << true;
        QTest::newRow("按钮_开始查询")
            << U("按钮_开始查询") << QRect(321, 33, 96, 26) << U("开始查询") << true;
        QTest::newRow("超级列表框1")
            << U("超级列表框1") << QRect(9, 83, 520, 296) << QString() << true;
        // The stock page holds its controls where the fund page holds its own, but they are hidden
        // because the first tab is current when the window opens.
        QTest::newRow("透明标签2")
            << U("透明标签2") << QRect(33, 35, 64, 24) << U("股票代码：") << false;
        QTest::newRow("编辑框_股票")
            << U("编辑框_股票") << QRect(113, 35, 72, 24) << U("600050") << false;
        QTest::newRow("按钮_添加股票")
            << U("按钮_添加股票") << QRect(201, 33, 96, 26) << U("添加股票") << false;
        QTest::newRow("按钮_开始查询1")
            << U("按钮_开始查询1") << QRect(321, 33, 96, 26) << U("开始查询") << false;
        QTest::newRow("超级列表框2")
            << U("超级列表框2") << QRect(9, 83, 520, 296) << QString() << false;
        // Empty text skips the label comparison below: this label shows the clock, whose text
        // changes every second.
        QTest::newRow("透明标签3")
            << U("透明标签3") << QRect(288, 389, 168, 24) << QString() << true;
        // A negative x is expected here: the link's origin lies left of the window's client area.
        QTest::newRow("超级链接框1")
            << U("超级链接框1") << QRect(-8, 391, 104, 24) << U("联系晨舟") << true;
    }

    void controlsAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        // findChild searches the whole window by object name, so controls inside the tab pages are
        // found too.
        auto* widget = Main()->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        auto* tabs = Widget<QWidget>("高级选择夹1");
        // Decides which frame `place` is measured in: the tab container for page controls, the
        // window otherwise.
        const bool onPage = tabs->isAncestorOf(widget);
        const QPoint origin =
            widget->mapTo(onPage ? tabs : static_cast<QWidget*>(Main()), QPoint());
        QCOMPARE(QRect(origin, widget->size()), place);
        QCOMPARE(widget->isVisible(), visible);
        // Only labels with an expected text are compared, which leaves the clock label and the
        // lists, whose expected text is empty, out.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !text.isEmpty()) {
            QCOMPARE(label->text(), text);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) QCOMPARE(edit->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
            // Every button is checked to be neither default nor auto-default.
            QVERIFY(!button->autoDefault() && !button->isDefault());
        }
    }

    // The container sits at the client area's origin and its first tab is current; switching to
    // the second tab must swap which list is visible, since each list lives on its own page.
    void tabContainerAndPages() {
        auto* tabs = Widget<QWidget>("高级选择夹1");
        QCOMPARE(tabs->geometry(), QRect(0, 0, 538, 384));
        auto* bar = tabs->findChild<QTabBar*>();
        QCOMPARE(bar->count(), 2);
        QCOMPARE(bar->tabText(0), U("基金实时估值"));
        QCOMPARE(bar->tabText(1), U("股票实时价格"));
        QCOMPARE(bar->currentIndex(), 0);
        QCOMPARE(bar->font().pixelSize(), 12);
        QCOMPARE(bar->font().families().value(0), U("SimSun"));
        bar->setCurrentIndex(1);
        QVERIFY(Widget<QWidget>("超级列表框2")->isVisible());
        QVERIFY(!Widget<QWidget>("超级列表框1")->isVisible());
    }

    // Both lists start empty with five captioned columns, select whole rows one at a time, allow
    // no editing and no sorting, so a row's number in the view stays the number the services use
    // for it.
    void listsHaveTheirColumns() {
        const QStringList fund = {U("ID"), U("基金名称"), U("基金代码"), U("实时估值（好买）"),
                                  U("实时估值（天天）")};
        const QStringList stock = {U("ID"), U("股票名称"), U("股票代码"), U("现价"), U("涨跌")};
        // Shared by both lists; together 35+130+100+120+120 = 505 pixels, within the
        // 520-pixel-wide list.
        const int widths[] = {35, 130, 100, 120, 120};
        for (const auto& [name, captions] :
             {std::pair{"超级列表框1", fund}, std::pair{"超级列表框2", stock}}) {
            auto* list = Widget<QTableView>(name);
            QCOMPARE(list->model()->columnCount(), 5);
            QCOMPARE(list->model()->rowCount(), 0);
            for (int c = 0; c < 5; ++c) {
                QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
                QCOMPARE(list->columnWidth(c), widths[c]);
            }
            QVERIFY(list->showGrid());
            QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
            QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
            QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
            QVERIFY(!list->isSortingEnabled());
        }
    }

    // Only 时钟3 runs from the start, once a second, and has already written a date into 透明标签3; 时钟1
    // and 时钟2 wait until a period is set.
    void timersAndClock() {
        auto* clock = Main()->findChild<QTimer*>(U("时钟3"));
        QVERIFY(clock->isActive());
        QCOMPARE(clock->interval(), 1000);
        QVERIFY(!Main()->findChild<QTimer*>(U("时钟1"))->isActive());
        QVERIFY(!Main()->findChild<QTimer*>(U("时钟2"))->isActive());
        QVERIFY(Widget<QLabel>("透明标签3")->text().contains(U("年")));

        // A positive period starts a stopped timer.
        m_services->SetTimerPeriod(时钟1, 30000);
        auto* fundTimer = Main()->findChild<QTimer*>(U("时钟1"));
        QVERIFY(fundTimer->isActive());
        // After 60 ms the remaining time is below the full 30000 ms; had the second call restarted
        // the timer, remainingTime would be back near 30000 and above `before`.
        QTest::qWait(60);
        const int before = fundTimer->remainingTime();
        m_services->SetTimerPeriod(时钟1, 30000);  // same period: the schedule stays
        QVERIFY(fundTimer->remainingTime() <= before);
        m_services->SetTimerPeriod(时钟1, -5);  // negative counts as 0: stopped
        QVERIFY(!fundTimer->isActive());
    }

    // Traces the row numbers: two appends give rows 0 and 1, InsertRow at 5 or -1 appends (2, then
    // 3), InsertRow at 0 puts a row on top, so the row written at 1 is the first appended one and
    // becomes row 0 once row 0 is deleted.
    void listOperationsAndTheirEdges() {
        const Control list = 超级列表框1;
        QCOMPARE(m_services->RowCount(list), 0);
        QCOMPARE(m_services->AppendRow(list), 0);
        QCOMPARE(m_services->AppendRow(list), 1);
        QCOMPARE(m_services->InsertRow(list, 5), 2);
        QCOMPARE(m_services->InsertRow(list, -1), 3);
        QCOMPARE(m_services->InsertRow(list, 0), 0);
        QCOMPARE(m_services->RowCount(list), 5);
        m_services->SetCellText(list, 1, 1, GbkFromUtf8("基金"));
        QCOMPARE(m_services->CellText(list, 1, 1), GbkFromUtf8("基金"));
        // A 100000-byte text is stored and read back whole.
        const std::string longText(100000, 'x');
        m_services->SetCellText(list, 1, 4, longText);
        QCOMPARE(m_services->CellText(list, 1, 4), longText);
        // With five rows and five columns, row 5 and column 5 are one past the end: the writes are
        // dropped and reads there, as at row -1, give empty text.
        m_services->SetCellText(list, 5, 1, "nowhere");
        m_services->SetCellText(list, 0, 5, "nowhere");
        QCOMPARE(m_services->CellText(list, 5, 1), GbkText());
        QCOMPARE(m_services->CellText(list, 0, 5), GbkText());
        QCOMPARE(m_services->CellText(list, -1, 0), GbkText());
        // Out-of-range deletes return false and leave the count at 5.
        QVERIFY(!m_services->DeleteRow(list, -1));
        QVERIFY(!m_services->DeleteRow(list, 5));
        // No selection reads -1; a row selected in the view is what SelectedRow then reports.
        QCOMPARE(m_services->SelectedRow(list), -1);
        Widget<QTableView>("超级列表框1")->selectRow(2);
        QCOMPARE(m_services->SelectedRow(list), 2);
        QVERIFY(m_services->DeleteRow(list, 0));
        QCOMPARE(m_services->RowCount(list), 4);
        QCOMPARE(m_services->CellText(list, 0, 1), GbkFromUtf8("基金"));
    }

    void workersWaitWhileTheUserInterfaceWaits() {
        // -2 marks a call that has not returned yet; the worker's AppendRow waits for this thread
        // to serve it.
        std::atomic<int> appended{-2};
        std::thread worker([&] { appended = m_services->AppendRow(超级列表框2); });
        // Handles the worker's call meanwhile; waits as long as a slow machine needs, so that
        // join() never blocks the thread that has to serve the call.
        for (int waited = 0; appended == -2 && waited < 10000; waited += 20) {
            // Each pass serves pending calls for 20 ms, for at most 10 s in all; the list starts
            // empty, so the served append returns row 0.
            m_services->DelayWithEvents(20);
        }
        worker.join();
        QCOMPARE(appended.load(), 0);

        // Also while the user-interface thread sits in a message box.
        std::atomic<int> count{-2};
        // The recorded message box may close only once the worker's call has returned, so that
        // call is served from inside the box's own event loop; the row appended above makes the
        // count 1.
        m_closer->mayClose = [&] { return count != -2; };
        std::thread second([&] {
            // The sleep lets the call arrive while the message box is already up.
            QTest::qSleep(50);
            count = m_services->RowCount(超级列表框2);
        });
        S().ShowMessage("wait", kMessageOk);
        second.join();
        QCOMPARE(count.load(), 1);
    }

    // qSleep runs no events, so the worker's append stays unanswered until Shutdown answers it
    // with -1 without adding the row; a call made after Shutdown returns 0 at once although this
    // thread only sits in join().
    void shutdownAnswersWaitingWorkersAtOnce() {
        std::atomic<int> result{-2};
        std::thread worker([&] { result = m_services->AppendRow(超级列表框1); });
        QTest::qSleep(100);  // the user-interface thread does not serve the call
        QCOMPARE(result.load(), -2);
        m_services->Shutdown();
        worker.join();
        QCOMPARE(result.load(), -1);
        QCOMPARE(m_services->RowCount(超级列表框1), 0);
        std::thread late([&] { result = m_services->RowCount(超级列表框1); });
        late.join();
        QCOMPARE(result.load(), 0);
    }

    // Eight workers hammer one list while this thread inserts and deletes rows; a read of any
    // length but 0 or the full written length would mean a cell was read half written.
    void workersReadAndWriteOneListAtOnce() {
        const Control list = 超级列表框1;
        for (int i = 0; i < 40; ++i) m_services->AppendRow(list);
        std::atomic<int> finished{0};
        std::atomic<bool> torn{false};
        for (int w = 0; w < 8; ++w) {
            QVERIFY(m_services->StartWorker(
                [&finished, &torn, list](AnyThreadServices& worker, int n) {
                    // "worker", one digit for n from 0 to 7 and 100 'v', so every worker writes
                    // 107 bytes.
                    const GbkText mine = "worker" + std::to_string(n) + std::string(100, 'v');
                    for (int i = 0; i < 300; ++i) {
                        const int rows = worker.RowCount(list);
                        // The index runs up to rows + 1, so some writes land one or two rows past
                        // the end and must be dropped.
                        worker.SetCellText(list, (i + n) % (rows + 2), 3,
                                           mine);  // some past the end
                        // Up to `rows`, one past the end, where the read is empty.
                        const GbkText read = worker.CellText(list, i % (rows + 1), 3);
                        if (!read.empty() && read.size() != mine.size()) torn = true;
                    }
                    ++finished;
                },
                w));
        }
        // Meanwhile the user-interface thread changes rows and repaints what the workers wrote.
        for (int i = 0; finished < 8 && i < 100000; ++i) {
            m_services->InsertRow(list, i % 40);
            QVERIFY(m_services->DeleteRow(list, (i * 7) % 40));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), 8, 30000);
        QVERIFY(!torn);
        QCOMPARE(m_services->RowCount(list), 40);
        // Row 40 is still past the end after all the workers' out-of-range writes.
        QCOMPARE(m_services->CellText(list, 40, 3), GbkText());
        // The view comes to show what the cells hold (writes reach it gathered, a moment later).
        const QAbstractItemModel* model = Widget<QTableView>("超级列表框1")->model();
        QCOMPARE(model->rowCount(), 40);
        for (int row = 0; row < 40; ++row) {
            // Retried per row because the view receives the workers' writes in batches after the
            // store already has them.
            QTRY_COMPARE(model->data(model->index(row, 3)).toString(),
                         QString::fromStdString(m_services->CellText(list, row, 3)));
        }
    }

    // With two rows and five columns, row 2 and column 5 are past the end; the loop also reads
    // those coordinates and expects empty text everywhere but row 1, column 4.
    void aWritePastTheLastRowChangesNothing() {
        const Control list = 超级列表框2;
        m_services->AppendRow(list);
        m_services->AppendRow(list);
        std::thread worker([&] {
            m_services->WorkerSide()->SetCellText(list, 2, 3, "past");
            m_services->WorkerSide()->SetCellText(list, 1, 5, "past");
            m_services->WorkerSide()->SetCellText(list, 1, 4, "kept");
        });
        worker.join();
        QCOMPARE(m_services->RowCount(list), 2);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 6; ++column) {
                QCOMPARE(m_services->CellText(list, row, column),
                         GbkText(row == 1 && column == 4 ? "kept" : ""));
            }
        }
    }

    // Eighty rows written by a worker reach the view as two repaints of up to 64 rows each, one
    // turn of the event loop apart, not as eighty.
    void writesFromWorkersRepaintInBoundedBatches() {
        const Control list = 超级列表框1;
        auto* model = Widget<QTableView>("超级列表框1")->model();
        QSignalSpy shownNewRows(model, &QAbstractItemModel::dataChanged);
        // The first spy waits until the batches for the 100 new rows have all arrived, so the
        // second spy, started after, sees only the worker's writes.
        for (int i = 0; i < 100; ++i) m_services->AppendRow(list);
        // The new rows' own batches go first to last: the one ending at row 99 is the last.
        QTRY_VERIFY(!shownNewRows.isEmpty() &&
                    shownNewRows.last()[1].value<QModelIndex>().row() == 99);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        std::thread worker([&] {
            // Rows 10 to 89 are 80 rows: a first batch of 64 (10 to 73) and a second of 16 (74 to
            // 89).
            for (int row = 10; row < 90; ++row) m_services->SetCellText(list, row, 4, "1.00%");
        });
        worker.join();
        QCOMPARE(changed.count(), 0);  // nothing reaches the view until its thread comes round
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), 10);
        QCOMPARE(changed[0][1].value<QModelIndex>().row(), 73);
        QCOMPARE(changed[1][0].value<QModelIndex>().row(), 74);
        QCOMPARE(changed[1][1].value<QModelIndex>().row(), 89);
        QCOMPARE(model->data(model->index(89, 4)).toString(), U("1.00%"));
        // A further 20 ms brings no third batch.
        QTest::qWait(20);
        QCOMPARE(changed.count(), 2);
    }

    // A row written by a worker and not yet shown moves when a row above it goes or comes: the
    // view shows the written text at the row's new place, and every other row as the store has it.
    void rowChangesAboveAnUnshownWriteShowItWhereItMoved() {
        const Control list = 超级列表框1;
        const QAbstractItemModel* model = Widget<QTableView>("超级列表框1")->model();
        // Each case rebuilds 12 rows and writes row 10 from a worker; deleting row 2 moves it to
        // 9, inserting at 2 moves it to 11.
        struct Case {
            bool insert;  // else delete
            int movedTo;  // where the written row 10 ends up
        };
        for (const Case c : {Case{false, 9}, Case{true, 11}}) {
            while (m_services->RowCount(list) > 0) m_services->DeleteRow(list, 0);
            for (int row = 0; row < 12; ++row) {
                m_services->AppendRow(list);
                m_services->SetCellText(list, row, 1, std::to_string(row));
            }
            // Waits until the rows' own texts are shown, so the worker's write is the only one
            // still pending.
            QTRY_COMPARE(model->data(model->index(10, 1)).toString(), U("10"));
            std::thread worker(
                [&] { m_services->WorkerSide()->SetCellText(list, 10, 1, "written"); });
            worker.join();
            if (c.insert) {
                QCOMPARE(m_services->InsertRow(list, 2), 2);
            } else {
                QVERIFY(m_services->DeleteRow(list, 2));
            }
            // The store already holds the written text at the row's new place before the view
            // shows it.
            QCOMPARE(m_services->CellText(list, c.movedTo, 1), GbkText("written"));
            QTRY_COMPARE(model->data(model->index(c.movedTo, 1)).toString(), U("written"));
            // Every row matches the store, so no pending write landed on a row that merely took
            // the old number.
            for (int row = 0; row < m_services->RowCount(list); ++row) {
                QCOMPARE(model->data(model->index(row, 1)).toString(),
                         QString::fromStdString(m_services->CellText(list, row, 1)));
            }
        }
    }

    // A value cell's tooltip tells when it was last updated; after a failure, why and since when,
    // beside the last success. Any other cell shows its whole text there (a name cut short by
    // its column).
    void valueCellsTellHowTheirRefreshWentInATooltip() {
        const Control list = 超级列表框1;
        m_services->AppendRow(list);
        const QString name = U("天弘沪深300交易型开放式指数证券投资基金联接基金A类份额");
        m_services->SetCellText(list, 0, 1, GbkFromUtf8(name.toStdString()));
        const QAbstractItemModel* model = Widget<QTableView>("超级列表框1")->model();
        const auto tip = [model](int column) {
            return model->data(model->index(0, column), Qt::ToolTipRole).toString();
        };
        // The long name's tooltip is its full text.
        QCOMPARE(tip(1), name);
        QCOMPARE(tip(3), QString());  // no refresh yet
        AnyThreadServices& worker = *m_services->WorkerSide();
        std::thread([&] {
            worker.SetCellText(list, 0, 3, "1.00%");
            // An empty status marks a successful refresh.
            worker.SetCellStatus(list, 0, 3, {});
        }).join();
        // The time is hh:mm:ss, captured to check the failure tip below.
        const QRegularExpression updated(U("^更新于 (\\d\\d:\\d\\d:\\d\\d)$"));
        const QRegularExpressionMatch success = updated.match(tip(3));
        QVERIFY2(success.hasMatch(), qPrintable(tip(3)));
        QCOMPARE(tip(4), QString());  // a cell's status is its own

        std::thread([&] { worker.SetCellStatus(list, 0, 3, "Connection refused"); }).join();
        // The failure tip must carry the reason, the time the failure began and the same success
        // time captured above.
        const QRegularExpression failed(
            U("^刷新失败：Connection refused\n自 (\\d\\d:\\d\\d:\\d\\d) 起\n上次成功更新于 ") +
            success.captured(1) + U("$"));
        const QRegularExpressionMatch failure = failed.match(tip(3));
        QVERIFY2(failure.hasMatch(), qPrintable(tip(3)));
        // A failed refresh keeps the cell's last text.
        QTRY_COMPARE(model->data(model->index(0, 3)).toString(), U("1.00%"));  // the text stays

        // The status moves with its row.
        m_services->InsertRow(list, 0);
        QCOMPARE(tip(3), QString());
        QVERIFY(
            model->data(model->index(1, 3), Qt::ToolTipRole).toString().startsWith(U("刷新失败")));
    }

    void aHugeCellKeepsItsTextButShowsWhatFits() {
        const Control list = 超级列表框1;
        m_services->AppendRow(list);
        // 基金 takes 4 bytes in GBK, so the text is 10000004 bytes.
        const GbkText huge = GbkFromUtf8("基金") + std::string(10'000'000, 'n');
        m_services->SetCellText(list, 0, 1, huge);
        QCOMPARE(m_services->CellText(list, 0, 1), huge);
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = Widget<QTableView>("超级列表框1")->model();
        // A cell shows its first 512 bytes, down to the last whole character within them.
        QCOMPARE(model->data(model->index(0, 1)).toString(),
                 U("基金") + QString(508, QLatin1Char('n')));
        // Byte 511 is the first byte of 基, whose second byte would be byte 513, so the cut drops
        // it and 511 'n' remain.
        m_services->SetCellText(list, 0, 2, std::string(511, 'n') + huge);
        QCoreApplication::processEvents();
        QCOMPARE(model->data(model->index(0, 2)).toString(), QString(511, QLatin1Char('n')));
        // The tab switches and the list paints without converting the whole text.
        auto* bar = Widget<QWidget>("高级选择夹1")->findChild<QTabBar*>();
        // The check is that the tab switches and the repaint return at all.
        bar->setCurrentIndex(1);
        bar->setCurrentIndex(0);
        Widget<QTableView>("超级列表框1")->viewport()->repaint();
    }

    void workersOutliveTheServices() {
        std::atomic<bool> started{false};
        std::atomic<bool> go{false};
        std::atomic<bool> checked{false};
        std::atomic<int> failures{0};
        m_dir->Write("file.txt", "content");
        const GbkText file = m_dir->path().string() + "/file.txt";
        m_services->AppendRow(超级列表框1);
        QVERIFY(m_services->StartWorker(
            [&, file](AnyThreadServices& worker, int) {
                // Set before waiting, so the services are removed only once the worker is running.
                started = true;
                while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Every call gives its failure value now that the services are gone.
                failures += worker.RowCount(超级列表框1) == 0;
                failures += worker.AppendRow(超级列表框1) == -1;
                failures += worker.InsertRow(超级列表框1, 0) == -1;
                failures += !worker.DeleteRow(超级列表框1, 0);
                failures += worker.CellText(超级列表框1, 0, 0).empty();
                failures += worker.SelectedRow(超级列表框1) == -1;
                failures += worker.ReadFileBytes(file).empty();
                failures += !worker.WriteFileBytes(file, {});
                failures += !worker.DeleteFile(file);
                worker.SetCellText(超级列表框1, 0, 0, "x");
                checked = true;
            },
            0));
        QTRY_VERIFY_WITH_TIMEOUT(started.load(), 30000);
        delete m_closer;
        m_closer = nullptr;
        // From here every call the worker makes goes to services that no longer exist.
        m_services.reset();  // the worker keeps running
        go = true;
        QTRY_VERIFY_WITH_TIMEOUT(checked.load(), 30000);
        // Nine counted calls each add 1 when they return their failure value, so 9 means all
        // failed; SetCellText returns nothing and is not counted.
        QCOMPARE(failures.load(), 9);
        // The failed write and delete left the file as it was written.
        QVERIFY(m_dir->Exists("file.txt"));
        QCOMPARE(m_dir->Read("file.txt"), std::string("content"));
    }

    void messageBoxDefaultsAndCodes() {
        // Without a title the box gets 信息： and no icon; kMessageStop gives a critical icon; each
        // returns 0 for the OK button.
        QCOMPARE(S().ShowMessage(GbkFromUtf8("你好"), kMessageOk), 0);
        QCOMPARE(m_closer->titles.last(), U("信息："));
        QCOMPARE(m_closer->texts.last(), U("你好"));
        QCOMPARE(m_closer->icons.last(), QMessageBox::NoIcon);
        QCOMPARE(S().ShowMessage("x", kMessageStop, GbkFromUtf8("标题")), 0);
        QCOMPARE(m_closer->titles.last(), U("标题"));
        QCOMPARE(m_closer->icons.last(), QMessageBox::Critical);
    }

    // A window keeps one tray icon: setting it again reuses the same object and updates its
    // tooltip, which is cut from 80 characters to 62; removing it twice is harmless and leaves the
    // window shown.
    void trayIconOnePerWindowTipCut() {
        const std::string tip(80, 't');
        m_services->SetTrayIcon(Window::MainWindow, ProgramIcon(), tip);
        QSystemTrayIcon* first = m_services->TrayIcon(Window::MainWindow);
        QVERIFY(first != nullptr);
        m_services->SetTrayIcon(Window::MainWindow, ProgramIcon(), GbkFromUtf8("双击弹出窗口"));
        QCOMPARE(m_services->TrayIcon(Window::MainWindow), first);
        QCOMPARE(first->toolTip(), U("双击弹出窗口"));
        m_services->SetTrayIcon(Window::MainWindow, ProgramIcon(), tip);
        QCOMPARE(first->toolTip().size(), 62);
        m_services->RemoveTrayIcon(Window::MainWindow);
        QVERIFY(m_services->TrayIcon(Window::MainWindow) == nullptr);
        m_services->RemoveTrayIcon(Window::MainWindow);  // none: nothing happens
        QVERIFY(m_services->TrayIcon(Window::MainWindow) == nullptr);
        QVERIFY(Main()->isVisible());
    }

    void popupMenuAtTheMouseRunsItsItemAfterClosing() {
        m_services->AppendRow(超级列表框1);
        Widget<QTableView>("超级列表框1")->selectRow(0);
        QCursor::setPos(200, 200);
        std::optional<QPoint> shownAt;
        // Looks for the menu until it is up, however long a loaded machine takes to show it.
        QTimer chooser;
        connect(&chooser, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // shownAt makes the item be chosen only once, on the first poll that finds the menu.
            if (menu == nullptr || shownAt) return;
            shownAt = menu->pos();
            menu->setActiveAction(menu->actions().value(0));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        chooser.start(20);
        S().ShowPopupMenu(Window::MainWindow, kFundMenu);
        chooser.stop();
        QVERIFY(shownAt.has_value());
        // The menu opens 3 pixels right of and below the cursor.
        QCOMPARE(*shownAt, QCursor::pos() + QPoint(3, 3));
        QCOMPARE(m_services->RowCount(超级列表框1), 0);  // "删除此基金" ran
        m_services->AppendRow(超级列表框1);
        Widget<QTableView>("超级列表框1")->selectRow(0);
        // The update window does not own this menu, so nothing opens and the row stays.
        S().ShowPopupMenu(Window::UpdateWindow, kFundMenu);  // not its menu: nothing
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        QCOMPARE(m_services->RowCount(超级列表框1), 1);
    }

    // A state set while hidden is dropped (state stays 0); once visible, state 2 holds until
    // LoadWindow restores the existing window, which stays the same object.
    void windowStatesAndVisibility() {
        m_services->SetVisible(Window::MainWindow, false);
        m_services->SetWindowState(Window::MainWindow, 2);  // hidden: no effect
        QCOMPARE(m_services->WindowState(Window::MainWindow), 0);
        m_services->SetVisible(Window::MainWindow, true);
        m_services->SetWindowState(Window::MainWindow, 2);
        QCOMPARE(m_services->WindowState(Window::MainWindow), 2);
        DefinedWindow* before = Main();
        QVERIFY(m_services->LoadWindow(Window::MainWindow));  // restores, no second window
        QCOMPARE(Main(), before);
        QCOMPARE(m_services->WindowState(Window::MainWindow), 0);
    }

    // Rows appended while the window is built reach the view as one insertion before it is
    // shown; a row change in between tells the view of the appended rows first.
    void rowsAppendedWhileBuildingReachTheViewAtOnce() {
        // Closes the base's window so this slot builds its own services and window from a
        // configuration in a temporary directory.
        CloseMainWindow();
        TempDir dir;
        dir.Write("pz1.ini", "gx=0|");
        QtServices services(dir.path().string());
        WindowHandlers handlers = MainWindowHandlers(services);
        const Control list = 超级列表框1;
        std::vector<std::pair<int, int>> inserted;  // first and last row of each insertion
        int seenWhileBuilding = -1;
        int afterDelete = -1;
        // Runs while LoadWindow builds the window, before it is shown: the first three appends
        // stay out of the view (0 rows), and DeleteRow first hands them over as one insertion
        // (rows 0 to 2), then removes one, leaving 2.
        handlers.created = [&] {
            QTableView* view = services.WindowWidget(Window::MainWindow)->List(list.name);
            QObject::connect(view->model(), &QAbstractItemModel::rowsInserted,
                             [&](const QModelIndex&, int first, int last) {
                                 inserted.emplace_back(first, last);
                             });
            for (int i = 0; i < 3; ++i) services.AppendRow(list);
            seenWhileBuilding = view->model()->rowCount();
            // Written at row 2, which the delete below moves to row 1, where the view then shows
            // "c".
            services.SetCellText(list, 2, 1, "c");
            QVERIFY(services.DeleteRow(list, 0));
            afterDelete = view->model()->rowCount();
            for (int i = 0; i < 2; ++i) services.AppendRow(list);
            services.SetCellText(list, 3, 1, "e");
        };
        services.Define(MainWindowDefinition("http://chat.test/"), std::move(handlers));
        QVERIFY(services.LoadWindow(Window::MainWindow));
        QCOMPARE(seenWhileBuilding, 0);
        QCOMPARE(afterDelete, 2);
        QTableView* view = services.WindowWidget(Window::MainWindow)->List(list.name);
        QCOMPARE(view->model()->rowCount(), 4);
        QCOMPARE(services.RowCount(list), 4);
        // Two insertions in all: the three rows flushed by the delete, then the two appended after
        // it as rows 2 and 3 when the window is shown.
        const std::vector<std::pair<int, int>> expected{{0, 2}, {2, 3}};
        QCOMPARE(inserted, expected);
        QTRY_COMPARE(view->model()->index(1, 1).data().toString(), U("c"));
        QTRY_COMPARE(view->model()->index(3, 1).data().toString(), U("e"));
        // Once the window is shown, an append reaches the view during the call.
        services.AppendRow(list);  // once shown, each row as it comes
        QCOMPARE(view->model()->rowCount(), 5);
    }

    void destroyIsDeferredAndEscapeClosesThroughSaving() {
        // Destruction is deferred to the event loop; it closes the window without a message box
        // and without writing pz.ini.
        m_services->DestroyWindow(Window::MainWindow);
        QVERIFY(Main() != nullptr);  // not during the call
        QTRY_VERIFY(Main() == nullptr);
        QVERIFY(m_lastWindowGone);
        QVERIFY(m_closer->texts.isEmpty());  // no close sequence
        QVERIFY(!m_dir->Exists("pz.ini"));

        QVERIFY(m_services->LoadWindow(Window::MainWindow));
        // Reset so the check below reflects only the second close.
        m_lastWindowGone = false;
        Main()->activateWindow();
        // The window must be active for the key press to reach the focused edit.
        QVERIFY(QTest::qWaitForWindowActive(Main()));
        Widget<QLineEdit>("编辑框1")->setFocus();
        // Escape closes the window by the saving path: pz.ini and gp.ini are written and exactly
        // one message is shown, containing the name also shown on the link label.
        QTest::keyClick(Widget<QLineEdit>("编辑框1"), Qt::Key_Escape);
        QTRY_VERIFY(Main() == nullptr);
        QVERIFY(m_dir->Exists("pz.ini"));
        QVERIFY(m_dir->Exists("gp.ini"));
        QCOMPARE(m_closer->texts.size(), 1);
        QVERIFY(m_closer->texts[0].contains(U("晨舟")));
        QVERIFY(m_lastWindowGone);
    }
};

QINGHE_QT_TEST_MAIN(QtServicesTest)

#include "qt_services_test.moc"
