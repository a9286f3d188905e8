#include "widgets/outer_size.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "services/window_definition.h"

namespace {

// The window manager frames a window some time after it is mapped and tells nobody: look at
// the frame at every move or resize and, for a short while after each show, a few times more.
constexpr int kLookInterval = 50;  // ms
constexpr int kLooksAfterShow = 40;

class OuterSizeKeeper : public QObject {
public:
    OuterSizeKeeper(QWidget* window, QSize outer)
        : QObject(window), m_window(window), m_outer(outer) {
        window->setFixedSize(outer.width() - 2 * kFrameBorder,
                             outer.height() - 2 * kFrameBorder - kCaptionHeight);
        m_look.setInterval(kLookInterval);
        connect(&m_look, &QTimer::timeout, this, [this] {
            if (Fit() || ++m_looks >= kLooksAfterShow) m_look.stop();
        });
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) return false;
        switch (event->type()) {
            case QEvent::Show:
                m_looks = 0;
                m_look.start();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (m_window->isVisible()) Fit();
                break;
            default:
                break;
        }
        return false;
    }

private:
    // True once the frame is known and the client area fits it.
    bool Fit() {
        const QSize client = ClientSizeForOuterSize(*m_window, m_outer);
        if (client.isEmpty()) return false;
        if (m_window->size() != client) m_window->setFixedSize(client);
        if (!m_centred) {
            // Centred while the frame was still a guess; centre the real outer rectangle once.
            m_centred = true;
            if (const QScreen* screen = m_window->screen()) {
                QRect frame(m_window->frameGeometry().topLeft(), m_outer);
                frame.moveCenter(screen->availableGeometry().center());
                if (frame.topLeft() != m_window->pos()) m_window->move(frame.topLeft());
            }
        }
        return true;
    }

    QWidget* m_window;
    QSize m_outer;
    QTimer m_look;
    int m_looks = 0;
    bool m_centred = false;
};

}  // namespace

QSize ClientSizeForOuterSize(const QWidget& window, QSize outer) {
    if (!window.isVisible()) return {};
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    if (frame.isNull()) return {};  // not framed yet, or a desktop that reports no frame
    return outer - frame;
}

void KeepOuterSize(QWidget* window, QSize outer) {
    new OuterSizeKeeper(window, outer);
}
