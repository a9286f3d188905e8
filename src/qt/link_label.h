#pragma once

#include <QLabel>
#include <QString>

// A one-line link: blue, light blue under the mouse, dark red once opened. A click opens the
// target with the desktop's default handler.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& caption, const QString& target, QWidget* parent);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Paint(const QColor& color);

    QString m_target;
    bool m_hovered = false;
    bool m_visited = false;
};
