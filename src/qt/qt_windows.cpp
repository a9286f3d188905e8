// QtServices: opening, destroying and closing windows, their visibility and states.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <vector>

#include "qt/qt_services.h"
#include "widgets/list_model.h"
#include "widgets/qt_support.h"

namespace {

// Centres the whole frame, title bar included, on the primary screen's available area; without a
// primary screen the widget stays where it is.
void Centre(QWidget* widget) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = widget->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    widget->move(frame.topLeft());
}

}  // namespace

// Windows ---------------------------------------------------------------------------------------

bool QtServices::LoadWindow(Window window) {
    ASSERT_UI_THREAD();
    Entry* entry = Find(window);
    if (entry == nullptr) return false;
    // A window already open and not waiting to be destroyed is not created twice: a minimised one
    // is restored, any other is raised and focused.
    if (DefinedWindow* open = entry->widget.data()) {
        if (!entry->destroyPending) {
            if (open->isMinimized()) {
                open->showNormal();
            } else {
                open->raise();
                open->activateWindow();
            }
            return true;
        }
        // endIfLast is false so that closing the last window here does not end the application.
        // Since destroyPending is now false, the queued call from DestroyWindow later finds
        // nothing to do.
        DestroyNow(window, /*endIfLast=*/false);  // created anew right below
    }

    auto* widget = new DefinedWindow(entry->definition, entry->handlers,
                                     [this, window] { RequestClose(window); });
    entry->widget = widget;
    // Reset so that a close request for the new widget is honoured.
    entry->closing = false;
    // A saved list loaded while the window is hidden reaches each view as one insertion.
    std::vector<QPointer<ListModel>> batched;
    for (const ControlDefinition& control : entry->definition.controls) {
        if (control.kind != ControlKind::ReportList) continue;
        const Control list{window, control.name};
        if (ListModel* model = ModelOf(list); model != nullptr && !m_lists->IsClosed()) {
            m_lists->Add(list, model->Store());
            model->BeginAppendBatch();
            batched.emplace_back(model);
        }
    }
    // Runs created, then positionChanged, then sizeChanged. Once a handler ends the window
    // (entry->widget cleared), the rest are skipped.
    for (const auto* handler : {&entry->handlers.created, &entry->handlers.positionChanged,
                                &entry->handlers.sizeChanged}) {
        if (*handler && entry->widget) (*handler)();
    }
    // Batches are ended even when the window is gone; a model deleted meanwhile is skipped by its
    // QPointer.
    for (const QPointer<ListModel>& model : batched) {
        if (model) model->EndAppendBatch();
    }
    // A window ended by its own handlers is never shown, and the call reports failure.
    if (!entry->widget) return false;
    Centre(widget);
    widget->show();
    return true;
}

// Destruction is queued, so whoever called (possibly a handler of this very window) returns before
// the widget goes. Repeat calls while one is queued are ignored.
void QtServices::DestroyWindow(Window window) {
    ASSERT_UI_THREAD();
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget || entry->destroyPending) return;
    entry->destroyPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            Entry* pending = Find(window);
            // Checked again, since LoadWindow or RequestClose may already have destroyed the
            // window and cleared the flag.
            if (pending != nullptr && pending->destroyPending) DestroyNow(window);
        },
        Qt::QueuedConnection);
}

void QtServices::RequestClose(Window window) {
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget || entry->closing) return;
    entry->closing = true;  // a second request while the first one waits changes nothing
    if (entry->handlers.closeRequested) entry->handlers.closeRequested();
    DestroyNow(window);
}

// willBeDestroyed runs while the widget still exists. The entry is cleared before the widget is
// hidden, so anything re-entering meanwhile sees no open window.
void QtServices::DestroyNow(Window window, bool endIfLast) {
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget) return;
    if (entry->handlers.willBeDestroyed) entry->handlers.willBeDestroyed();
    RemoveTray(*entry);             // never outlives its window
    m_lists->RemoveWindow(window);  // workers' list calls find no list from now on
    QPointer<DefinedWindow> widget = entry->widget;
    entry->widget = nullptr;
    entry->destroyPending = false;
    entry->closing = false;
    if (widget) {
        widget->StopTimers();
        widget->hide();
        // Deletion waits for the event loop, so a widget whose own callback led here is not
        // deleted under it.
        widget->deleteLater();
    }
    bool anyOpen = false;
    // The entry just cleared no longer counts as open.
    for (const auto& [id, other] : m_windows) anyOpen = anyOpen || other.widget;
    // The application ends only when no window is left and endIfLast is set; a last-window
    // callback, if present, runs instead of the exit.
    if (anyOpen || !endIfLast) return;
    if (m_lastWindowGone) {
        m_lastWindowGone();
    } else {
        QCoreApplication::exit(0);
    }
}

void QtServices::SetVisible(Window window, bool visible) {
    ASSERT_UI_THREAD();
    if (DefinedWindow* widget = OpenWidget(window)) widget->setVisible(visible);
}

int QtServices::WindowState(Window window) {
    ASSERT_UI_THREAD();
    DefinedWindow* widget = OpenWidget(window);
    if (widget == nullptr) return 0;
    // Minimised is checked first, so a window that is minimised from a maximised state reports
    // minimised.
    if (widget->windowState() & Qt::WindowMinimized) return kWindowMinimised;
    if (widget->windowState() & Qt::WindowMaximized) return kWindowMaximised;
    return kWindowNormal;
}

void QtServices::SetWindowState(Window window, int state) {
    ASSERT_UI_THREAD();
    DefinedWindow* widget = OpenWidget(window);
    // Hidden or closed windows keep their state.
    if (widget == nullptr || !widget->isVisible()) return;
    switch (state) {
        case kWindowNormal:
        case kWindowCentred:
            widget->setWindowState(widget->windowState() &
                                   ~(Qt::WindowMinimized | Qt::WindowMaximized));
            if (state == kWindowCentred) Centre(widget);
            widget->raise();
            widget->activateWindow();
            break;
        case kWindowMinimised:
            // The maximised flag stays set, so restoring returns to maximised.
            widget->setWindowState(widget->windowState() | Qt::WindowMinimized);
            break;
        case kWindowMaximised:
            widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) |
                                   Qt::WindowMaximized);
            break;
        // Any other value changes nothing.
        default:
            break;
    }
}
