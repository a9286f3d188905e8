// The program's start-up in a process of its own, for the exit test: 200 workers keep calling
// list operations while the main window is closed through the close box.
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/program.h"
#include "qt/qt_services.h"
#include "support/qt_test_support.h"

int main(int argc, char** argv) {
    ProgramOptions options;
    options.runDirectory = argc > 1 ? argv[1] : ".";
    options.afterStart = [](QtServices& services) {
        for (int i = 0; i < 200; ++i) {
            services.StartWorker(
                [](AnyThreadServices& worker, int n) {
                    const Control list =
                        n % 2 == 0 ? main_window::超级列表框1 : main_window::超级列表框2;
                    while (true) {  // until the process ends under it
                        const int row = worker.AppendRow(list);
                        worker.SetCellText(list, row, 3, "1.23%");
                        (void)worker.CellText(list, row, 3);
                        worker.DeleteRow(list, worker.RowCount(list) - 1);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                },
                i);
        }
        // Close as the user would, and answer the farewell message.
        new MessageBoxCloser(qApp);
        QTimer::singleShot(300,
                           [&services] { services.WindowWidget(Window::MainWindow)->close(); });
    };
    // The probe's own arguments are not the program's: it would refuse them.
    return RunProgram(1, argv, options);
}
