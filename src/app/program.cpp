#include "app/program.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/files_directory.h"
#include "app/qt_translations.h"
#include "app/session_end.h"
#include "app/single_instance.h"
#include "main_window/main_window.h"
#include "main_window/program_icon.h"
#include "main_window/save_on_close.h"
#include "main_window/tray_menus.h"
#include "qt/qt_services.h"
#include "quotes/quote_hosts.h"
#include "services/main_window_definition.h"
#include "text/byte_block.h"
#include "text/charset.h"
#include "update/update_check.h"
#include "web/web_access.h"
#include "widgets/defined_window.h"
#include "widgets/icon_image.h"
#include "widgets/url_opener.h"
#include "widgets/x11_title.h"

namespace {

// Brings the program's open window to the front, restored from the tray or from minimised.
void ComeForward(QtServices& services) {
    if (services.WindowWidget(Window::MainWindow) != nullptr) ShowWindowFromTray(services);
    for (const Window window : {Window::MainWindow, Window::UpdateWindow}) {
        if (DefinedWindow* widget = services.WindowWidget(window); widget != nullptr) {
            widget->raise();
            widget->activateWindow();
            return;
        }
    }
}

}  // namespace

int RunProgram(int argc, char** argv, const ProgramOptions& options) {
    if (const std::optional<int> status = AnswerCommandLine(argc, argv)) return *status;
    KeepOpenFileLimitForChildren();  // before the requests raise it
    InitWebAccess();                 // before any thread starts
    auto noDisplay = std::make_unique<NoDisplayExit>();
    QApplication app(argc, argv);
    noDisplay.reset();
    InstallQtTranslations(app);
    // Before the first window: the X11 window class and the Wayland application id name the
    // desktop entry, so that the desktop groups the window under it.
    QApplication::setApplicationName("qinghe");
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    // The program ends when its last window is destroyed, which the services decide; message
    // boxes and menus are no windows of the program.
    QApplication::setQuitOnLastWindowClosed(false);
    KeepWindowNamesInUtf8();

    const ByteBlock icon = ProgramIcon();
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(IconImage(icon))));

    // A path as the file system names it, byte for byte: any folder name works, also one with
    // characters that GBK cannot hold.
    const std::string filesDirectory = options.runDirectory.value_or(
        ChooseFilesDirectory(
            QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
            CurrentFilesEnvironment())
            .string());

    SingleInstance instance(filesDirectory);
    if (!instance.Claim()) {
        if (instance.AskFirstToComeForward()) return EXIT_SUCCESS;
        std::fprintf(stderr, "qinghe: another copy keeps its files in %s but does not answer\n",
                     filesDirectory.c_str());
        return EXIT_FAILURE;
    }
    // Only now, as the one copy on these files: another's save in progress keeps its temporary.
    RemoveInterruptedSaves(filesDirectory);

    QtServices services(filesDirectory);
    // The start-up sequence handles events while the update check waits: a request to come
    // forward then waits for the window to be shown, lists loaded.
    bool started = false;
    bool forwardAsked = false;
    instance.Listen([&services, &started, &forwardAsked] {
        if (started) {
            ComeForward(services);
        } else {
            forwardAsked = true;
        }
    });
    std::error_code ignored;
    std::filesystem::current_path(services.RunDirectory(), ignored);

    WindowHandlers mainHandlers = MainWindowHandlers(services);
    // A signal or a log-off ends the session without a close request: the lists are saved all
    // the same, without the farewell, also while the window is hidden in the tray. A log-off
    // ends the program with status 0, a signal by the signal itself.
    const std::function<bool()> saveLists = mainHandlers.sessionEnding;
    SessionEnd sessionEnd(
        [&saveLists, &filesDirectory] {
            if (!saveLists()) {
                std::fprintf(stderr, "qinghe: a watch list in %s could not be saved\n",
                             filesDirectory.c_str());
            }
        },
        [&services, &instance](int signal) {
            services.Shutdown();
            instance.Release();
            std::fflush(nullptr);
            if (signal == 0) std::_Exit(EXIT_SUCCESS);
            SessionEnd::EndBySignal(signal);
        });
    services.Define(MainWindowDefinition(AuthorChatAddress()), std::move(mainHandlers));
    services.Define(UpdateWindowDefinition(ForumAddress(), AuthorChatAddress()),
                    UpdateWindowHandlers(services));
    if (!services.LoadWindow(Window::MainWindow)) return EXIT_FAILURE;
    started = true;
    if (forwardAsked) ComeForward(services);
    if (options.afterStart) options.afterStart(services);
    const int status = QApplication::exec();

    // Refresh workers may still be inside requests or list calls: answer them, then end the
    // process without running destructors under their feet.
    services.Shutdown();
    instance.Release();
    std::fflush(nullptr);
    std::_Exit(status);
}
