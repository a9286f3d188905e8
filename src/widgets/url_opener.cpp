#include "widgets/url_opener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace {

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
