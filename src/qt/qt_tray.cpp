// QtServices: the tray icon of a window and its menu.
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "qt/qt_services.h"
#include "text/text.h"
#include "widgets/icon_image.h"
#include "widgets/qt_support.h"

namespace {

int TrayCode(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return kTrayClick;
        case QSystemTrayIcon::DoubleClick:
            return kTrayDoubleClick;
        case QSystemTrayIcon::Context:
            return kTrayRightClick;
        default:
            return 0;
    }
}

}  // namespace

// Tray -----------------------------------------------------------------------------------------

bool QtServices::TrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtServices::SetTrayIcon(Window window, const ByteBlock& icon, const GbkText& tip) {
    ASSERT_UI_THREAD();
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget) return;
    const QPixmap picture = QPixmap::fromImage(IconImage(icon));
    if (!entry->tray) {
        entry->tray = std::make_unique<QSystemTrayIcon>();
        connect(entry->tray.get(), &QSystemTrayIcon::activated, this,
                [this, window](QSystemTrayIcon::ActivationReason reason) {
                    Entry* owner = Find(window);
                    const int code = TrayCode(reason);
                    if (owner != nullptr && code != 0 && owner->handlers.trayEvent) {
                        owner->handlers.trayEvent(code);
                    }
                });
        if (!entry->definition.trayMenu.empty()) {
            entry->trayMenu = std::make_unique<QMenu>();
            QMenu* menu = entry->trayMenu.get();
            menu->setFont(entry->widget->font());
            for (const MenuDefinition& defined : entry->definition.menus) {
                if (defined.name != entry->definition.trayMenu) continue;
                for (std::string_view item : defined.items) {
                    const QString caption = Utf8(item);
                    // Queued: the item's handler may remove the tray icon and its menu,
                    // which must not happen while the menu is still delivering the click.
                    connect(
                        menu->addAction(caption), &QAction::triggered, this,
                        [this, window, caption] {
                            if (Entry* owner = Find(window)) RunMenuItem(*owner, caption);
                        },
                        Qt::QueuedConnection);
                }
            }
            entry->tray->setContextMenu(menu);
        }
    }
    entry->tray->setIcon(QIcon(picture));
    entry->tray->setToolTip(FromGbk(TextLeft(tip, 62)));
    entry->tray->show();
}

void QtServices::RemoveTrayIcon(Window window) {
    ASSERT_UI_THREAD();
    if (Entry* entry = Find(window)) RemoveTray(*entry);
}

void QtServices::RemoveTray(Entry& entry) {
    // The removal may come from inside the icon's own signal (a double click) or its menu's:
    // the icon goes at once, the objects when control is back in the event loop. The menu is
    // deleted after the icon that shows it.
    if (entry.tray) {
        entry.tray->disconnect();
        entry.tray->hide();
        entry.tray.release()->deleteLater();
    }
    if (entry.trayMenu) entry.trayMenu.release()->deleteLater();
}

void QtServices::RunMenuItem(Entry& entry, const QString& item) {
    if (const auto* handler = entry.handlers.MenuItemHandler(item.toStdString())) (*handler)();
}
