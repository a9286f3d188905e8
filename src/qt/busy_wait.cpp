#include "qt/busy_wait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <system_error>
#include <thread>

namespace {

// Swallows what a user can do to the windows while they wait; paints, timers and posted calls
// pass.
class UserInputBlocker : public QObject {
public:
    UserInputBlocker() { qApp->installEventFilter(this); }
    ~UserInputBlocker() override { qApp->removeEventFilter(this); }
    UserInputBlocker(const UserInputBlocker&) = delete;
    UserInputBlocker& operator=(const UserInputBlocker&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                if (!watched->isWidgetType()) return false;
                event->ignore();  // an accepted close event would let the window go
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

void RunWithBusyWindow(QWidget* pressed, const std::function<void()>& work) {
    QPointer<QWidget> button = pressed;
    const bool wasEnabled = button && button->isEnabled();
    if (button) button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    {
        UserInputBlocker blocker;
        QEventLoop loop;
        try {
            std::thread runner([&work, &loop] {
                work();
                // Posted, so it also ends a loop that has not started yet.
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            loop.exec();
            runner.join();
        } catch (const std::system_error&) {
            work();  // no thread to be had: wait here, as a plain call would
        }
    }
    QApplication::restoreOverrideCursor();
    if (button) button->setEnabled(wasEnabled);
}
