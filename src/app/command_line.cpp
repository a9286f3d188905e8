#include "app/command_line.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: qinghe [--help] [--version]\n"
    "\n"
    "青禾股票基金实时估值查询软件 (Qinghe fund and stock watcher): two watch lists, one of\n"
    "funds and one of stocks, refreshed every 30 seconds once started.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "The lists are kept beside the program when its folder is writable, else in\n"
    "$XDG_DATA_HOME/qinghe (~/.local/share/qinghe). Starting it while it runs brings the\n"
    "running window forward. See qinghe(1).\n";

// What the toolkit says while it looks for a display; shown only when it finds one after all.
std::vector<std::pair<QtMsgType, std::string>> g_held;
QtMessageHandler g_previous = nullptr;

void HoldOrExit(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        g_held.emplace_back(type, message.toStdString());
        return;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool none =
        (display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0');
    if (none) {
        std::fputs(
            "qinghe: cannot open a window: no display is set (DISPLAY and "
            "WAYLAND_DISPLAY are empty); start it on a desktop\n",
            stderr);
    } else {
        // The toolkit's first word on it says why: no answer, or a library missing.
        std::string reason = g_held.empty() ? message.toStdString() : g_held.front().second;
        reason = reason.substr(0, reason.find('\n'));
        std::fprintf(stderr,
                     "qinghe: cannot open a window on the display (DISPLAY=%s, "
                     "WAYLAND_DISPLAY=%s): %s\n",
                     display != nullptr ? display : "", wayland != nullptr ? wayland : "",
                     reason.c_str());
    }
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return EXIT_SUCCESS;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("qinghe %s\n", QINGHE_VERSION);
            return EXIT_SUCCESS;
        }
    }
    return std::nullopt;
}

NoDisplayExit::NoDisplayExit() {
    g_held.clear();
    g_previous = qInstallMessageHandler(HoldOrExit);
}

NoDisplayExit::~NoDisplayExit() {
    qInstallMessageHandler(g_previous);
    for (const auto& [type, message] : g_held) {
        qt_message_output(type, QMessageLogContext(), QString::fromStdString(message));
    }
    g_held.clear();
}
