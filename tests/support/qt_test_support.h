#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

// A QString from UTF-8 source text, for comparing with what the windows show.
inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Answers every message box that opens with its OK button (or closes it) and keeps what they
// said, so that tests can run sequences that wait for the user.
class MessageBoxCloser : public QObject {
public:
    explicit MessageBoxCloser(QObject* parent = nullptr) : QObject(parent) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (mayClose && !mayClose()) return;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                texts << box->text();
                titles << box->windowTitle();
                icons << box->icon();
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    ok->click();
                } else {
                    box->reject();
                }
            }
        });
        m_timer.start(20);
    }

    std::function<bool()> mayClose;  // holds boxes open while it says no
    QStringList texts;
    QStringList titles;
    QList<QMessageBox::Icon> icons;

private:
    QTimer m_timer;
};

// Makes the running test fail on any warning except what the offscreen platform says about the
// window-system features it lacks. Call it from init(), so it holds for every test function.
inline void FailOnUnexpectedWarnings() {
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^(?!This plugin does not support "
                       "|.*No such signal QPlatformNativeInterface::systemTrayWindowChanged)")));
}

// main() of a Qt Test on the offscreen platform. The program decides itself when it ends, so
// windows closing do not end the test's application.
#define QINGHE_QT_TEST_MAIN(TestClass)                  \
    int main(int argc, char** argv) {                   \
        qputenv("QT_QPA_PLATFORM", "offscreen");        \
        QApplication app(argc, argv);                   \
        QApplication::setQuitOnLastWindowClosed(false); \
        TestClass test;                                 \
        return QTest::qExec(&test, argc, argv);         \
    }
