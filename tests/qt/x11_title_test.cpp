// On a real X display: a window's older name property, WM_NAME, holds its title as the newer
// one, _NET_WM_NAME, does, whatever the locale (C cannot hold the title's characters at all;
// GB18030 holds them, in other bytes than the UTF-8 that Qt hands over). Run under xvfb-run.
#include "widgets/x11_title.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace {

xcb_connection_t* Connection() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The property's type and bytes, as the window manager reads them.
std::pair<xcb_atom_t, QByteArray> Property(const QWidget& window, const char* name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        Connection(),
        xcb_get_property(Connection(), 0, static_cast<xcb_window_t>(window.winId()), Atom(name),
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    std::pair<xcb_atom_t, QByteArray> result{XCB_ATOM_NONE, {}};
    if (reply != nullptr) {
        result = {reply->type, QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                          xcb_get_property_value_length(reply))};
    }
    std::free(reply);
    return result;
}

}  // namespace

class X11TitleTest : public QObject {
    Q_OBJECT

private:
    TempDir m_locales;

private slots:
    void initTestCase() {
        if (qApp->nativeInterface<QNativeInterface::QX11Application>() == nullptr) {
            QSKIP("not on X11");
        }
        // The GB18030 locale of the desktops that use it, made here when the system lacks it.
        if (std::setlocale(LC_ALL, "zh_CN.GB18030") == nullptr) {
            const std::string made = "localedef -i zh_CN -f GB18030 " +
                                     (m_locales.path() / "zh_CN.GB18030").string() +
                                     " >/dev/null 2>&1";
            if (std::system(made.c_str()) == 0) {
                qputenv("LOCPATH", QByteArray::fromStdString(m_locales.path().string()));
            }
        }
        KeepWindowNamesInUtf8();
    }

    void bothNamesHoldTheTitle_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("C") << QByteArray("C");
        QTest::newRow("zh_CN.GB18030") << QByteArray("zh_CN.GB18030");
    }

    void bothNamesHoldTheTitle() {
        QFETCH(QByteArray, locale);
        if (std::setlocale(LC_ALL, locale.constData()) == nullptr) QSKIP("no such locale here");
        const xcb_atom_t utf8 = Atom("UTF8_STRING");
        QWidget window;
        window.setWindowTitle(QString::fromUtf8("青禾股票基金实时估值查询软件V1.3"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const char* title : {"青禾股票基金实时估值查询软件V1.3", "信息：a title changed"}) {
            window.setWindowTitle(QString::fromUtf8(title));
            const std::pair<xcb_atom_t, QByteArray> expected{utf8, QByteArray(title)};
            QCOMPARE(Property(window, "_NET_WM_NAME"), expected);
            QCOMPARE(Property(window, "WM_NAME"), expected);
        }
        std::setlocale(LC_ALL, "");
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    X11TitleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "x11_title_test.moc"
