#include "app/program.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "shell/main_window.h"
#include "shell/main_window_definition.h"
#include "shell/qt_services.h"
#include "shell/tray_menus.h"
#include "text/charset.h"
#include "update/update_check.h"
#include "web/web_access.h"

int RunProgram(int argc, char** argv, const ProgramOptions& options) {
    InitWebAccess();  // before any thread starts
    QApplication app(argc, argv);
    // The program ends when its last window is destroyed, which the services decide; message
    // boxes and menus are no windows of the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const ByteBlock icon = ProgramIcon();
    QPixmap picture;
    picture.loadFromData(icon.data(), static_cast<uint>(icon.size()), "ICO");
    QApplication::setWindowIcon(QIcon(picture));

    QtServices services(options.runDirectory);
    std::error_code ignored;
    std::filesystem::current_path(GbkToUtf8(services.RunDirectory()), ignored);

    services.Define(MainWindowDefinition(AuthorChatAddress()), MainWindowHandlers(services));
    services.Define(UpdateWindowDefinition(ForumAddress(), AuthorChatAddress()),
                    UpdateWindowHandlers(services));
    if (!services.LoadWindow(Window::MainWindow)) return EXIT_FAILURE;
    if (options.afterStart) options.afterStart(services);
    const int status = QApplication::exec();

    // Refresh workers may still be inside requests or list calls: answer them, then end the
    // process without running destructors under their feet.
    services.Shutdown();
    std::fflush(nullptr);
    std::_Exit(status);
}
