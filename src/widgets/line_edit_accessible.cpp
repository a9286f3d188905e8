#include "widgets/line_edit_accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // QAccessibleInterface
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Visible();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (Edit()->isReadOnly()) return;
        Edit()->setText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const QLineEdit* edit = Edit();
        // A box of editable kind, read-only or not, as Qt's own line edit says.
        state.editable = true;
        state.readOnly = edit->isReadOnly();
        state.selectableText = true;
        state.passwordEdit = edit->echoMode() != QLineEdit::Normal;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTextInterface; offsets count the characters the box shows.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !Edit()->hasSelectedText()) return;
        *startOffset = Edit()->selectionStart();
        *endOffset = Edit()->selectionEnd();
    }

    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }

    // The box has one selection: a new one takes the place of the old.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }

    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) Edit()->deselect();
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        const int start = Clamp(startOffset);
        Edit()->setSelection(start, Clamp(endOffset) - start);
    }

    int cursorPosition() const override { return Clamp(Edit()->cursorPosition()); }

    void setCursorPosition(int position) override { Edit()->setCursorPosition(Clamp(position)); }

    QString text(int startOffset, int endOffset) const override {
        const int start = Clamp(startOffset);
        const int end = Clamp(endOffset);
        return end <= start ? QString() : Visible().mid(start, end - start);
    }

    int characterCount() const override { return static_cast<int>(Visible().size()); }

    QRect characterRect(int offset) const override {
        const QString shown = Visible();
        if (offset < 0 || offset >= shown.size()) return {};
        const QLineEdit* edit = Edit();
        const QFontMetrics metrics(edit->font());
        const int width = metrics.horizontalAdvance(shown.mid(offset, 1));
        // The box puts the caret on the nearer edge of a character: the middle of the character
        // is where the caret goes over to the next place.
        const int middle = FirstXPast(offset);
        const QRect area = edit->contentsRect().marginsRemoved(edit->textMargins());
        const int top = area.center().y() - metrics.height() / 2;
        const QRect local(middle - width / 2, top, std::max(width, 1), metrics.height());
        return QRect(edit->mapToGlobal(local.topLeft()), local.size());
    }

    int offsetAtPoint(const QPoint& point) const override {
        QLineEdit* edit = Edit();  // its cursorPositionAt() is not const
        const QPoint local = edit->mapFromGlobal(point);
        const int count = characterCount();
        if (count == 0 || !edit->rect().contains(local)) return -1;
        // The caret place nearest the point is the edge of the character under it, on one side
        // or the other.
        int place = std::min(edit->cursorPositionAt(local), count - 1);
        if (place > 0 && point.x() < characterRect(place).left()) --place;
        return place;
    }

    void scrollToSubstring(int startIndex, int endIndex) override {
        // The box scrolls to show its caret when it draws itself: to the end first, then back
        // to the start, so as much of the substring as fits is in view, its start for certain.
        QLineEdit* edit = Edit();
        edit->setCursorPosition(Clamp(endIndex));
        if (edit->isVisible()) edit->repaint();
        edit->setCursorPosition(Clamp(startIndex));
    }

    // The pieces a reader steps through. Worked out here: Qt's own stepping never ends on a text
    // without a word in it ("---") when asked for words.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        return Piece(boundary, offset, -1, startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return Piece(boundary, offset, 0, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        return Piece(boundary, offset, 1, startOffset, endOffset);
    }

    // One run of plain text from start to end, whatever the offset: the box has no styles.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

    // QAccessibleEditableTextInterface; through the box's own editing, so its validator, its
    // length limit and its undo history apply as they do to typing.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }

    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

    void replaceText(int startOffset, int endOffset, const QString& text) override {
        QLineEdit* edit = Edit();
        if (edit->isReadOnly()) return;
        const int start = Clamp(startOffset);
        edit->setSelection(start, std::max(Clamp(endOffset), start) - start);
        edit->insert(text);
    }

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }

    // What the box shows: its text, or the masks that stand for it (nothing at all for a box
    // that echoes nothing).
    QString Visible() const {
        const QLineEdit* edit = Edit();
        return edit->echoMode() == QLineEdit::Normal ? edit->text() : edit->displayText();
    }

    // Where the pieces of the shown text begin, and its end. A box that hides its text shows
    // masks, which make neither words nor sentences: every piece larger than a mask is all of it.
    QList<int> Edges(QAccessible::TextBoundaryType boundary) const {
        const QString shown = Visible();
        QList<int> edges{0};
        QTextBoundaryFinder::BoundaryType kind = QTextBoundaryFinder::Grapheme;
        switch (boundary) {
            case QAccessible::CharBoundary:
                break;
            case QAccessible::WordBoundary:
                kind = QTextBoundaryFinder::Word;
                break;
            case QAccessible::SentenceBoundary:
                kind = QTextBoundaryFinder::Sentence;
                break;
            default:  // lines, paragraphs, all of it: the box has one line
                if (!shown.isEmpty()) edges << int(shown.size());
                return edges;
        }
        if (kind != QTextBoundaryFinder::Grapheme && Edit()->echoMode() != QLineEdit::Normal) {
            if (!shown.isEmpty()) edges << int(shown.size());
            return edges;
        }
        QTextBoundaryFinder finder(kind, shown);
        for (int at = int(finder.toNextBoundary()); at > 0; at = int(finder.toNextBoundary())) {
            // Words end and begin; what lies between them (spaces, signs) is a piece of its own.
            const bool edge = kind != QTextBoundaryFinder::Word || at == shown.size() ||
                              (finder.boundaryReasons() &
                               (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
            if (edge) edges << at;
        }
        return edges;
    }

    // The piece at `offset`, or the one `step` pieces before or after it; nothing past the text.
    QString Piece(QAccessible::TextBoundaryType boundary, int offset, int step, int* startOffset,
                  int* endOffset) const {
        *startOffset = *endOffset = -1;
        const QList<int> edges = Edges(boundary);
        if (offset < 0 || offset > edges.last()) return QString();
        // The piece holding the offset; at the end of the text, a piece past the last.
        const auto next = std::upper_bound(edges.begin(), edges.end(), offset);
        const qsizetype piece = (next - edges.begin()) - 1 + step;
        if (piece < 0 || piece + 1 >= edges.size()) return QString();
        *startOffset = edges[piece];
        *endOffset = edges[piece + 1];
        return text(*startOffset, *endOffset);
    }

    int Clamp(int offset) const { return std::clamp(offset, 0, characterCount()); }

    // The leftmost x, in the box, whose nearest caret place is past `offset`.
    int FirstXPast(int offset) const {
        QLineEdit* edit = Edit();
        const int y = edit->height() / 2;
        const int reach = QFontMetrics(edit->font()).horizontalAdvance(Visible()) + edit->width();
        int low = -reach;
        int high = edit->width() + reach;
        while (low < high) {
            const int x = low + (high - low) / 2;
            if (edit->cursorPositionAt(QPoint(x, y)) > offset) {
                high = x;
            } else {
                low = x + 1;
            }
        }
        return low;
    }
};

QAccessibleInterface* LineEditAccessibleFactory(const QString&, QObject* object) {
    // Plain line edits only: a class built on one may lay out its text its own way.
    if (object == nullptr || object->metaObject() != &QLineEdit::staticMetaObject) return nullptr;
    return new LineEditAccessible(static_cast<QLineEdit*>(object));
}

}  // namespace

void InstallLineEditAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(LineEditAccessibleFactory);
        return true;
    }();
    (void)installed;
}
