#include "widgets/busy_wait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Swallows what a user can do to the windows while they wait; paints, timers and posted calls
// pass. A close request (a close event, or Esc, which closes a window) is taken note of and
// ends the wait.
class UserInputBlocker : public QObject {
public:
    explicit UserInputBlocker(QEventLoop* loop) : m_loop(loop) { qApp->installEventFilter(this); }
    ~UserInputBlocker() override { qApp->removeEventFilter(this); }
    UserInputBlocker(const UserInputBlocker&) = delete;
    UserInputBlocker& operator=(const UserInputBlocker&) = delete;

    // The window whose close ended the wait; null when none did.
    [[nodiscard]] QWidget* ClosedWindow() const { return m_closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                if (!watched->isWidgetType()) return false;
                event->ignore();  // the window goes once the caller has returned
                RequestClose(static_cast<QWidget*>(watched));
                return true;
            case QEvent::KeyPress:
                if (watched->isWidgetType() &&
                    static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    RequestClose(static_cast<QWidget*>(watched)->window());
                }
                return true;
            case QEvent::Shortcut:  // a window's Esc shortcut: the key press never comes
                if (static_cast<QShortcutEvent*>(event)->key() == QKeySequence(Qt::Key_Escape)) {
                    if (auto* owner = qobject_cast<QWidget*>(watched->parent())) {
                        RequestClose(owner->window());
                    }
                }
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyRelease:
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

private:
    void RequestClose(QWidget* window) {
        if (m_closed == nullptr) m_closed = window;
        m_loop->quit();
    }

    QEventLoop* m_loop;
    QPointer<QWidget> m_closed;
};

// Where the work's thread says it is done: the loop, while it still waits.
struct WaitEnd {
    std::mutex mutex;
    QEventLoop* loop = nullptr;
};

}  // namespace

bool RunWithBusyWindow(QWidget* pressed, std::function<void()> work) {
    QPointer<QWidget> button = pressed;
    const bool wasEnabled = button && button->isEnabled();
    // Switching the focused button off moves the focus on to the next control; it comes back
    // with the button, so that a keyboard (or screen reader) user stays where they pressed.
    const bool hadFocus = button && button->hasFocus();
    if (button) button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QPointer<QWidget> closed;
    {
        QEventLoop loop;
        UserInputBlocker blocker(&loop);
        auto end = std::make_shared<WaitEnd>();
        end->loop = &loop;
        const auto job = std::make_shared<std::function<void()>>(std::move(work));
        try {
            std::thread runner([job, end] {
                (*job)();
                std::lock_guard lock(end->mutex);
                // Posted, so it also ends a loop that has not started yet.
                if (end->loop != nullptr) {
                    QMetaObject::invokeMethod(end->loop, &QEventLoop::quit, Qt::QueuedConnection);
                }
            });
            loop.exec();
            {
                std::lock_guard lock(end->mutex);
                end->loop = nullptr;  // a late end posts nothing to a loop that is gone
            }
            closed = blocker.ClosedWindow();
            if (closed != nullptr) {
                runner.detach();  // it owns its work and ends by itself
            } else {
                runner.join();
            }
        } catch (const std::system_error&) {
            (*job)();  // no thread to be had: wait here, as a plain call would
        }
    }
    QApplication::restoreOverrideCursor();
    if (button) button->setEnabled(wasEnabled);
    if (hadFocus && button && button->isEnabled() && button->isVisible()) {
        button->setFocus(Qt::OtherFocusReason);
    }
    if (closed == nullptr) return true;
    // Once the caller's handler is over, the window's own close handling runs as usual.
    QTimer::singleShot(0, closed, [closed] {
        if (closed) closed->close();
    });
    return false;
}
