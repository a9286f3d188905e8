#include "widgets/list_view_look.h"

#include <QEvent>
#include <QTableView>

namespace {

const QColor kSelection(78, 142, 69);  // the skin's green accent
const QColor kSelectedText(Qt::white);

// Paints the selection in the view's palette while the view has the focus and as plain
// black-on-white while it has not. Style sheets set palettes only when a widget is polished, so
// a focus rule in the skin would stay frozen at whatever held then; the palette follows the
// focus here instead, for the active and the inactive window alike.
class SelectionFollowsFocus : public QObject {
public:
    explicit SelectionFollowsFocus(QTableView* view) : QObject(view), m_view(view) {
        view->installEventFilter(this);
        Apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::StyleChange:  // a new skin re-polished the view
            case QEvent::PaletteChange:
                if (watched == m_view) Apply();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void Apply() {
        const bool focused = m_view->hasFocus();
        QPalette palette = m_view->palette();
        bool changed = false;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor background = focused ? kSelection : palette.color(group, QPalette::Base);
            const QColor text = focused ? kSelectedText : palette.color(group, QPalette::Text);
            changed = changed || palette.color(group, QPalette::Highlight) != background ||
                      palette.color(group, QPalette::HighlightedText) != text;
            palette.setColor(group, QPalette::Highlight, background);
            palette.setColor(group, QPalette::HighlightedText, text);
        }
        if (changed) m_view->setPalette(palette);  // only on a change: setPalette notifies us
    }

    QTableView* m_view;
};

}  // namespace

void ConfigureListView(QTableView* view) {
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    view->setPalette(palette);
    new SelectionFollowsFocus(view);   // owned by the view
    view->setTabKeyNavigation(false);  // Tab moves between controls, not between cells
}
