// The program's start-up in a process of its own, for the files-directory and single-instance
// tests. Modes:
//   files CODE   the directory is chosen as the program chooses it; adds a fund with CODE to the
//                loaded list and closes through the close box, which saves the lists.
//   first DIR    files in DIR; hides its window as the tray does and writes DIR/ready; once the
//                window is brought forward again it writes DIR/raised and closes.
//   second DIR   files in DIR; should never get a window: if it does, writes DIR/second-window
//                and ends with status 3.
//   signal DIR   files in DIR; adds a fund with code 000961 to the loaded list (no save follows
//                such an add), hides its window as the tray does and writes DIR/ready; then
//                waits for a signal. Any message box shown writes DIR/message.
//   session DIR  as signal, but the window stays on screen: for the session manager's ends.
//   stuck DIR    as signal, then the user-interface thread stops handling events for good, as
//                in a save that hangs.
//   checking DIR PORT  files in DIR, the maker's site at 127.0.0.1:PORT: the start-up waits on
//                the update check; writes DIR/ready only if the window is ever shown.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "app/program.h"
#include "qt/qt_services.h"
#include "quotes/quote_hosts.h"
#include "support/qt_test_support.h"
#include "text/charset.h"

namespace {

void Mark(const std::string& dir, const char* name) {
    std::ofstream(dir + "/" + name) << name;
}

void CloseSoon(QtServices& services) {
    new MessageBoxCloser(qApp);  // answers the farewell message
    QTimer::singleShot(0, [&services] { services.WindowWidget(Window::MainWindow)->close(); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const std::string argument = argv[2];
    ProgramOptions options;
    if (mode == "files") {
        options.afterStart = [argument](QtServices& services) {
            const Control list = main_window::超级列表框1;
            const int row = services.AppendRow(list);
            services.SetCellText(list, row, 1, GbkFromUtf8("测试基金"));
            services.SetCellText(list, row, 2, argument);
            CloseSoon(services);
        };
    } else if (mode == "first") {
        options.runDirectory = argument;
        options.afterStart = [argument](QtServices& services) {
            services.SetWindowState(Window::MainWindow, 2);
            services.SetVisible(Window::MainWindow, false);
            Mark(argument, "ready");
            auto* poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, [poll, argument, &services] {
                if (!services.WindowWidget(Window::MainWindow)->isVisible() ||
                    services.WindowState(Window::MainWindow) != 0) {
                    return;
                }
                poll->stop();
                Mark(argument, "raised");
                CloseSoon(services);
            });
            poll->start(20);
        };
    } else if (mode == "checking" && argc >= 4) {
        options.runDirectory = argument;
        QuoteHosts hosts = DefaultQuoteHosts();
        hosts.site = std::string("127.0.0.1:") + argv[3];
        SetQuoteHosts(hosts);
        options.afterStart = [argument](QtServices&) { Mark(argument, "ready"); };
    } else if (mode == "signal" || mode == "session" || mode == "stuck") {
        options.runDirectory = argument;
        options.afterStart = [argument, mode](QtServices& services) {
            const Control list = main_window::超级列表框1;
            const int row = services.AppendRow(list);
            services.SetCellText(list, row, 1, GbkFromUtf8("测试基金"));
            services.SetCellText(list, row, 2, "000961");
            if (mode == "signal") {
                services.SetWindowState(Window::MainWindow, 2);
                services.SetVisible(Window::MainWindow, false);
            }
            auto* watch = new QTimer(qApp);
            QObject::connect(watch, &QTimer::timeout, [argument] {
                if (QApplication::activeModalWidget() != nullptr) Mark(argument, "message");
            });
            watch->start(10);
            Mark(argument, "ready");
            if (mode == "stuck") {
                QTimer::singleShot(0, [] {
                    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
                });
            }
        };
    } else if (mode == "second") {
        options.runDirectory = argument;
        options.afterStart = [argument](QtServices&) {
            Mark(argument, "second-window");
            std::_Exit(3);
        };
    } else {
        return 2;
    }
    // The probe's own arguments are not the program's: it would refuse them.
    return RunProgram(1, argv, options);
}
