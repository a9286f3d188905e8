#include "widgets/link_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "widgets/url_opener.h"

namespace {
const QColor kNormal(0, 0, 255);
const QColor kHover(51, 153, 255);
const QColor kVisited(128, 0, 0);

// What a screen reader is told of a link: its role, its caption, and a press action that opens
// it as a click does (a plain label would be read as static text).
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const LinkLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) static_cast<LinkLabel*>(widget())->Open();
    }
};

QAccessibleInterface* LinkAccessibleFactory(const QString&, QObject* object) {
    // LinkLabel has no meta-object of its own: it is asked for as a QLabel.
    auto* link = dynamic_cast<LinkLabel*>(object);
    return link == nullptr ? nullptr : new LinkAccessible(link);
}

}  // namespace

LinkLabel::LinkLabel(const QString& caption, const QString& target, QWidget* parent)
    : QLabel(parent), m_target(target) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(LinkAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // The caption only now: setting it may ask for the accessible interface, which must be the
    // link's, so the object has to be a LinkLabel by then.
    setText(caption);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::TabFocus);
    Paint(kNormal);
}

void LinkLabel::Open() {
    OpenWithDesktop(m_target);
    m_visited = true;
    Paint(m_hovered ? kHover : kVisited);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    Paint(kHover);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    m_hovered = false;
    Paint(m_visited ? kVisited : kNormal);
    QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Open();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (plain) {
                Open();
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    update();
}

void LinkLabel::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    update();
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    // The focus is drawn around the caption, where the eye looks for it.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    const int width = fontMetrics().horizontalAdvance(text()) + 6;
    const int height = fontMetrics().height() + 2;
    option.rect = QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void LinkLabel::Paint(const QColor& color) {
    // The state for a skin, which draws the link in its own colours whatever the desktop's
    // palette; the palette for a window without one.
    const char* state = color == kHover ? "hover" : color == kVisited ? "visited" : "normal";
    if (property("linkState").toString() != QLatin1String(state)) {
        setProperty("linkState", QString::fromLatin1(state));
        // Polished already: the skin reads the new state only when polished again. Not yet:
        // polishing now would fix the font before the window has set it.
        if (testAttribute(Qt::WA_WState_Polished)) {
            style()->unpolish(this);
            style()->polish(this);
        }
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}
