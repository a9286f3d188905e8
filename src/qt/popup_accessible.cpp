/*
 * Replaces the toolkit's accessible node for the application with one that lists the usual
 * top-level windows followed by every visible popup menu, with child() and indexOfChild() using
 * the same order. The factory is installed once, guarded by a function-local static, and answers
 * only for the application object, so other objects still get their default nodes.
 */
#include "qt/popup_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace {

// The application's node with the open popup menus after its windows. A menu's own node names
// the application as its parent; without this a reader walking down never meets the menu.
class ApplicationWithPopups : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + int(Popups().size());
    }

    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        // With 3 windows and 2 visible menus, index 3 is the first menu, 4 the second, and 5 gives
        // null.
        if (index < windows) return QAccessibleApplication::child(index);
        const QList<QWidget*> popups = Popups();
        if (index - windows >= popups.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(popups[index - windows]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const int window = QAccessibleApplication::indexOfChild(child);
        if (window >= 0 || child == nullptr) return window;
        // Maps a menu back to the window count plus its place among the popups, the inverse of
        // child().
        const int popup = int(Popups().indexOf(qobject_cast<QWidget*>(child->object())));
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + popup;
    }

private:
    static QList<QWidget*> Popups() {
        QList<QWidget*> popups;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu*>(widget) != nullptr && widget->isVisible()) popups << widget;
        }
        return popups;
    }
};

QAccessibleInterface* ApplicationFactory(const QString&, QObject* object) {
    return object != nullptr && object == qApp ? new ApplicationWithPopups : nullptr;
}

}  // namespace

void InstallPopupAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(ApplicationFactory);
        return true;
    }();
    (void)installed;
}
