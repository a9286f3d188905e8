#include "widgets/url_opener.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace {

rlimit g_childFileLimit{};
bool g_haveChildFileLimit = false;

// Runs in the child between fork and exec, so it makes only async-signal-safe calls. Every
// descriptor but the standard streams is marked close-on-exec rather than closed: the one that
// reports a failed exec to the parent must stay open until then.
void PrepareChild() {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        rlimit now{};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &now) == 0 && now.rlim_cur != RLIM_INFINITY
                                ? now.rlim_cur
                                : 65536;
        for (rlim_t fd = 3; fd < last; ++fd) {
            const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
            if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
        }
    }
    if (g_haveChildFileLimit) ::setrlimit(RLIMIT_NOFILE, &g_childFileLimit);
}

void ShowAddressToCopy(const QString& address) {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8("信息："),
                                QString::fromUtf8("没有能打开此链接的程序。请复制链接，"
                                                  "在浏览器中打开：\n") +
                                    address,
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->show();
}

}  // namespace

void OpenWithDesktop(const QString& address) {
    // xdg-open is run as a process of ours rather than through QDesktopServices so that its
    // exit status tells whether anything opened the address. Its output stays on ours; a
    // browser it starts in the foreground keeps it running, which is success too.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({address});
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setChildProcessModifier(PrepareChild);
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, address](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         // No xdg-open: Qt may still know another way.
                         if (!QDesktopServices::openUrl(QUrl(address))) ShowAddressToCopy(address);
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, address](int status, QProcess::ExitStatus how) {
                         // At the program's end a running opener is stopped: no failure.
                         const bool failed = how != QProcess::NormalExit || status != 0;
                         if (failed && !QCoreApplication::closingDown()) ShowAddressToCopy(address);
                         opener->deleteLater();
                     });
    opener->start();
}

void KeepOpenFileLimitForChildren() {
    g_haveChildFileLimit = ::getrlimit(RLIMIT_NOFILE, &g_childFileLimit) == 0;
}
