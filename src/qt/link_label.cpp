/*
 * Shows a caption as a clickable link whose text colour follows the mouse and whether the target
 * has been opened. Leave and release read the two flags to pick the colour, and a left release
 * inside the label opens the target with the desktop's default handler.
 */
#include "qt/link_label.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace {
const QColor kNormal(0, 0, 255);
const QColor kHover(51, 153, 255);
const QColor kVisited(128, 0, 0);
}  // namespace

LinkLabel::LinkLabel(const QString& caption, const QString& target, QWidget* parent)
    : QLabel(caption, parent), m_target(target) {
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    Paint(kNormal);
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
    // The release must land inside the label, so pressing and then dragging off it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        QDesktopServices::openUrl(QUrl(m_target));
        m_visited = true;
        Paint(m_hovered ? kHover : kVisited);
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::Paint(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}
