// A list's cells outlive its model: workers that still hold them write on after the window and
// its model have gone, and their writes reach the cells and nothing else.
#include <QCoreApplication>
#include <QTest>
#include <memory>
#include <string>
#include <thread>

#include "support/qt_test_support.h"
#include "widgets/list_model.h"

class ListModelLifetimeTest : public QObject {
    Q_OBJECT

private slots:
    void writesAfterTheModelHasGoneReachOnlyTheCells() {
        std::shared_ptr<ListStore> store;
        {
            QObject window;
            auto* model = new ListModel({QStringLiteral("ID"), QStringLiteral("现价")}, &window);
            store = model->Store();
            model->InsertRow(-1);
        }  // the model goes with its window
        std::thread worker([store] {
            for (int i = 0; i < 200; ++i) {
                // Each write finds no change pending, as it would if a model took them: every
                // one would tell a model of its change.
                (void)store->SetCellText(0, 1, "v" + std::to_string(i));
                (void)store->RefreshCells(0, 0, "", {{1, "w" + std::to_string(i), {}}}, 0);
                (void)store->TryTakeChangedRows(64, 64);
            }
        });
        worker.join();
        QCoreApplication::processEvents();
        QCOMPARE(store->CellText(0, 1), std::string("w199"));
    }
};

QINGHE_QT_TEST_MAIN(ListModelLifetimeTest)
#include "list_model_lifetime_test.moc"
