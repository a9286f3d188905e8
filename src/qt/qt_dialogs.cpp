// QtServices: popup menus and message boxes, each waiting for the user.
#include <QAbstractButton>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "qt/qt_services.h"
#include "widgets/qt_support.h"

namespace {

// "信息：", the default title of a message box.
const GbkText kDefaultMessageTitle = "\xD0\xC5\xCF\xA2\xA3\xBA";

}  // namespace

void QtServices::ShowPopupMenu(Window window, std::string_view menu, std::optional<int> x,
                               std::optional<int> y) {
    ASSERT_UI_THREAD();
    Entry* entry = Find(window);
    if (entry == nullptr || !entry->widget) return;
    const MenuDefinition* defined = nullptr;
    for (const MenuDefinition& candidate : entry->definition.menus) {
        if (candidate.name == menu) defined = &candidate;
    }
    if (defined == nullptr) return;

    QMenu popup(entry->widget);
    popup.setFont(entry->widget->font());  // a popup takes the desktop's font, not its window's
    // A screen reader announces the menu by this name as it opens.
    popup.setTitle(QString::fromUtf8("右键菜单"));
    popup.setAccessibleName(popup.title());
    for (std::string_view item : defined->items) popup.addAction(Utf8(item));
    // Asked for from the keyboard, the menu belongs where the keyboard is, not the mouse, and
    // starts on its first item, which a screen reader names as the menu opens.
    const std::optional<QPoint> keyboardAt = entry->widget->KeyboardMenuAnchor();
    QPoint at = keyboardAt.value_or(QCursor::pos() + QPoint(3, 3));
    if (x) at.setX(*x);
    if (y) at.setY(*y);
    if (keyboardAt && !popup.actions().isEmpty()) {
        QTimer::singleShot(0, &popup, [&popup] { popup.setActiveAction(popup.actions().first()); });
    }
    const QAction* chosen = popup.exec(at);
    if (chosen == nullptr) return;
    const QString caption = chosen->text();
    if (Entry* owner = Find(window)) RunMenuItem(*owner, caption);  // after the menu has closed
}

int QtServices::ShowMessage(const GbkText& text, int style, std::optional<GbkText> title) {
    ASSERT_UI_THREAD();
    QMessageBox box(nullptr);
    box.setWindowTitle(FromGbk(title.value_or(kDefaultMessageTitle)));
    box.setText(FromGbk(text));
    box.setWindowModality(Qt::ApplicationModal);
    switch (style & kMessageIcon) {
        case kMessageStop:
            box.setIcon(QMessageBox::Critical);
            break;
        case kMessageQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case kMessageWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case kMessageInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    using B = QMessageBox::StandardButton;
    switch (style & kMessageButtons) {
        case kMessageOkCancel:
            box.setStandardButtons(B::Ok | B::Cancel);
            break;
        case kMessageAbortRetryIgnore:
            box.setStandardButtons(B::Abort | B::Retry | B::Ignore);
            break;
        case kMessageYesNoCancel:
            box.setStandardButtons(B::Yes | B::No | B::Cancel);
            break;
        case kMessageYesNo:
            box.setStandardButtons(B::Yes | B::No);
            break;
        case kMessageRetryCancel:
            box.setStandardButtons(B::Retry | B::Cancel);
            break;
        default:
            box.setStandardButtons(B::Ok);
            break;
    }
    // The icon says in words what its picture shows; a reader finds no unnamed part.
    if (auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        const char* meaning = "";
        switch (box.icon()) {
            case QMessageBox::Critical:
                meaning = "错误";
                break;
            case QMessageBox::Question:
                meaning = "询问";
                break;
            case QMessageBox::Warning:
                meaning = "警告";
                break;
            case QMessageBox::Information:
                meaning = "提示";
                break;
            default:
                meaning = "信息";
                break;
        }
        icon->setAccessibleName(QString::fromUtf8(meaning));
    }
    for (QWidget* part : box.findChildren<QWidget*>()) {
        if (part->accessibleName().isEmpty() && qobject_cast<QLabel*>(part) == nullptr &&
            qobject_cast<QAbstractButton*>(part) == nullptr) {
            part->setAccessibleName(box.windowTitle());  // the panels that hold the parts
        }
    }
    const int pressed = box.exec();
    switch (pressed) {
        case B::Cancel:
            return 1;
        case B::Abort:
            return 2;
        case B::Retry:
            return 3;
        case B::Ignore:
            return 4;
        case B::Yes:
            return 5;
        case B::No:
            return 6;
        default:
            return 0;
    }
}
