#pragma once

#include <QLabel>
#include <QString>

// A one-line link: blue, light blue under the mouse, dark red once opened. A click, or Enter or
// Space while it has the keyboard focus (Tab reaches it), opens the target with the desktop's
// default handler. Screen readers see a link that can be pressed.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& caption, const QString& target, QWidget* parent);

    // Opens the target, as a click does.
    void Open();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Paint(const QColor& color);

    QString m_target;
    bool m_hovered = false;
    bool m_visited = false;
};
