// The desktop's opener, started for a link, inherits none of the program's descriptors but the
// standard streams, and gets back the open-file limit the program was started with.
#include "widgets/url_opener.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "web/web_access.h"

class UrlOpenerTest : public QObject {
    Q_OBJECT

private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void theOpenerGetsOnlyTheStandardStreamsAndTheGivenLimit() {
        // Started with a low soft limit, which the program raises for its requests.
        rlimit given{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &given), 0);
        if (given.rlim_max != RLIM_INFINITY && given.rlim_max <= 256) {
            QSKIP("the hard limit leaves no room to raise the soft one");
        }
        given.rlim_cur = 256;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &given), 0);
        KeepOpenFileLimitForChildren();
        RaiseOpenFileLimit();
        rlimit raised{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &raised), 0);
        QVERIFY(raised.rlim_cur > 256);

        // Descriptors as a library may leave them: inheritable, and past the given limit.
        const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
        int pipeFds[2] = {-1, -1};
        QCOMPARE(pipe(pipeFds), 0);
        const int fileFd = open("/proc/self/status", O_RDONLY);
        const int highFd = fcntl(fileFd, F_DUPFD, 300);
        for (const int fd : {socketFd, pipeFds[0], pipeFds[1], fileFd, highFd}) QVERIFY(fd > 2);

        TempDir dir;
        std::filesystem::create_symlink(QINGHE_FD_LISTER, dir.path() / "xdg-open");
        const std::string list = (dir.path() / "list").string();
        qputenv("QINGHE_FD_LIST", QByteArray::fromStdString(list));
        qputenv("PATH", QByteArray::fromStdString(dir.path().string()) + ":" + qgetenv("PATH"));

        OpenWithDesktop(QStringLiteral("http://127.0.0.1/"));
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(list), 30000);

        std::set<int> inherited;
        std::string limit;
        std::ifstream in(list);
        for (std::string word, value; in >> word >> value;) {
            if (word == "fd") inherited.insert(std::stoi(value));
            if (word == "limit") limit = value;
        }
        QCOMPARE(inherited, (std::set<int>{0, 1, 2}));
        QCOMPARE(limit, std::string("256"));

        for (const int fd : {socketFd, pipeFds[0], pipeFds[1], fileFd, highFd}) close(fd);
    }
};

QINGHE_QT_TEST_MAIN(UrlOpenerTest)
#include "url_opener_test.moc"
