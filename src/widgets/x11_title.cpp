/*
 * An event filter installed on the application rewrites each created top-level widget's WM_NAME as
 * UTF-8 text typed UTF8_STRING, whenever the widget is shown or its title changes.
 * KeepWindowNamesInUtf8 takes the X11 connection from Qt's native interface and installs one
 * WindowNameKeeper, owned by the application. The filter never consumes an event, so Qt still
 * handles each one.
 */
#include "widgets/x11_title.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

namespace {

// The atom is interned once, on the first call's connection, and cached for the process. If no
// reply comes, XCB_ATOM_NONE stays cached and nothing is ever written.
xcb_atom_t Utf8StringAtom(xcb_connection_t* connection) {
    static const xcb_atom_t atom = [connection] {
        constexpr char kName[] = "UTF8_STRING";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr);
        const xcb_atom_t found =
            reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }();
    return atom;
}

// Writes WM_NAME again, after Qt, each time a window is about to be mapped or its title changes
// (Qt writes the name first, then sends these events).
class WindowNameKeeper : public QObject {
public:
    explicit WindowNameKeeper(xcb_connection_t* connection)
        : QObject(qApp), m_connection(connection) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowTitleChange) {
            return false;
        }
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Only top-level widgets whose native window already exists pass, so winId below names an
        // existing X window rather than making one.
        if (!widget->isWindow() || !widget->testAttribute(Qt::WA_WState_Created)) return false;
        const QWindow* window = widget->windowHandle();
        const xcb_atom_t utf8 = Utf8StringAtom(m_connection);
        if (window == nullptr || utf8 == XCB_ATOM_NONE) return false;
        const QByteArray title = window->title().toUtf8();
        // Format 8 with the byte count stores the title's UTF-8 bytes, with no terminator,
        // replacing whatever WM_NAME held.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE,
                            static_cast<xcb_window_t>(window->winId()), XCB_ATOM_WM_NAME, utf8, 8,
                            static_cast<uint32_t>(title.size()), title.constData());
        xcb_flush(m_connection);
        return false;
    }

private:
    xcb_connection_t* m_connection;
};

}  // namespace

void KeepWindowNamesInUtf8() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    qApp->installEventFilter(new WindowNameKeeper(x11->connection()));
}
