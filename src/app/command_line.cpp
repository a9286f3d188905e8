/*
 * Decides, before the Qt application object exists, whether the command line ends the program, and
 * turns a missing display into a one-line error. AnswerCommandLine reads argv in order: help or
 * version answers at once, a toolkit option is stepped over together with its value, and anything
 * else is refused. NoDisplayExit installs HoldOrExit as the Qt message handler, which stores
 * non-fatal messages and turns a fatal one into a one-line error and an exit. Its destructor
 * restores the previous handler and replays what was stored.
 */
#include "app/command_line.h"

#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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
    "Qt's own options (-platform NAME, -style NAME, -session ID, -reverse, ...) are passed\n"
    "to Qt; any other argument is refused.\n"
    "\n"
    "The lists are kept beside the program when its folder is writable, else in\n"
    "$XDG_DATA_HOME/qinghe (~/.local/share/qinghe). Starting it while it runs brings the\n"
    "running window forward. See qinghe(1).\n";

// What the toolkit says while it looks for a display; shown only when it finds one after all.
std::vector<std::pair<QtMsgType, std::string>> g_held;
// The handler in place before NoDisplayExit, put back by its destructor; because this is a single
// global, only one NoDisplayExit should exist at a time.
QtMessageHandler g_previous = nullptr;

// Warnings are only stored. On a fatal message it prints one line and exits with status 1 instead
// of letting the toolkit abort.
void HoldOrExit(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        g_held.emplace_back(type, message.toStdString());
        return;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // True only when both variables are unset or empty; then no toolkit detail is shown.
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
        // Keeps only the first line so the error stays on one line; with no newline, find returns
        // npos and substr keeps the whole text.
        reason = reason.substr(0, reason.find('\n'));
        std::fprintf(stderr,
                     "qinghe: cannot open a window on the display (DISPLAY=%s, "
                     "WAYLAND_DISPLAY=%s): %s\n",
                     display != nullptr ? display : "", wayland != nullptr ? wayland : "",
                     reason.c_str());
    }
    std::fflush(stderr);
    // _Exit ends the process at once, without running atexit handlers or static destructors.
    std::_Exit(EXIT_FAILURE);
}

// The options QApplication takes for itself (with one dash or two), so that the session manager's
// restart command (-session) and the usual toolkit switches still work.
struct ToolkitOption {
    std::string_view name;
    // When set and no "=value" is given, the next argument is consumed as the value, even if it
    // starts with a dash.
    bool takesValue;
    bool joinedValue;  // also written as "-name=value"
};

// Names are stored without dashes; FindToolkitOption strips one or two.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"geometry", true, false},
    {"qwindowtitle", true, false},
    {"title", true, false},
    {"qwindowicon", true, false},
    {"icon", true, false},
    {"session", true, false},
    {"display", true, false},
    {"name", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", false, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
    {"sync", false, false},
};

// Strips one dash from "--", then a required single dash, and splits at "=". For example,
// "--style=fusion" becomes "style=fusion", joined is true and "style" matches because it allows a
// joined value, while "-platform=xcb" returns null because platform does not. "-" alone and "---x"
// match nothing.
const ToolkitOption* FindToolkitOption(std::string_view argument, bool& joined) {
    if (argument.starts_with("--")) argument.remove_prefix(1);
    if (!argument.starts_with('-')) return nullptr;
    argument.remove_prefix(1);
    const std::size_t equals = argument.find('=');
    joined = equals != std::string_view::npos;
    const std::string_view name = argument.substr(0, equals);
    for (const ToolkitOption& option : kToolkitOptions) {
        if (option.name == name && (!joined || option.joinedValue)) return &option;
    }
    return nullptr;
}

// Prints the whole text; false when any of it could not be written (a full disk, a closed pipe).
bool WriteAll(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    // Flushing is what exposes buffered write errors; ferror also catches a failure from an
    // earlier write.
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0;
}

int Answer(const std::string& text) {
    if (WriteAll(text)) return EXIT_SUCCESS;
    std::fprintf(stderr, "qinghe: cannot write to standard output: %s\n", std::strerror(errno));
    return EXIT_FAILURE;
}

int Refuse(const char* what, const char* argument) {
    std::fprintf(stderr, "qinghe: %s '%s'; see 'qinghe --help'\n", what, argument);
    return kUsageErrorStatus;
}

}  // namespace

// The first decisive argument wins: "-style fusion --help" prints help, while "bogus --help" is
// refused before help is reached.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") return Answer(kUsage);
        // QINGHE_VERSION has to be a string literal defined by the build.
        if (argument == "--version") return Answer(std::string("qinghe ") + QINGHE_VERSION + "\n");
        bool joined = false;
        const ToolkitOption* option = FindToolkitOption(argument, joined);
        if (option == nullptr) {
            return Refuse(argument.starts_with('-') ? "unknown option" : "unexpected argument",
                          argv[i]);
        }
        // "-platform --help" takes "--help" as the platform's value; a value-taking option in the
        // last position is refused.
        if (option->takesValue && !joined) {
            if (i + 1 == argc) return Refuse("missing value after", argv[i]);
            ++i;
        }
    }
    // Means: go on and start normally.
    return std::nullopt;
}

// Clears messages left by an earlier instance so they are not replayed twice.
NoDisplayExit::NoDisplayExit() {
    g_held.clear();
    g_previous = qInstallMessageHandler(HoldOrExit);
}

// The handler is restored first, so the replayed messages reach it and not HoldOrExit.
NoDisplayExit::~NoDisplayExit() {
    qInstallMessageHandler(g_previous);
    for (const auto& [type, message] : g_held) {
        qt_message_output(type, QMessageLogContext(), QString::fromStdString(message));
    }
    g_held.clear();
}
