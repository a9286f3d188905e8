// What a screen reader gets from a one-line edit box, through QAccessible as AT-SPI asks it: the
// text as one run of plain text whatever the offset (a reader ends the line where the run ends),
// each character to the last, the caret, the selection and editing as the box has them, and
// otherwise what Qt's own line edit node says.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "widgets/line_edit_accessible.h"

namespace {

// A box the program's node is not given to: Qt's own line edit node, to compare with.
class QtOwnLineEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
};

// Returns whatever node Qt's accessibility lookup gives for the object, so a QLineEdit gets the
// node that initTestCase installed and a QtOwnLineEdit gets Qt's own, as the comment on that class
// says.
QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Dereferences the node without checking it, so a test that must first be sure the node exists
// checks it itself, as theWholeTextIsOneRunAtEveryOffset does.
QAccessibleTextInterface* Text(QObject* object) {
    return Accessible(object)->textInterface();
}

// What a reader hears of the states the box can change.
QStringList Spoken(QAccessible::State state) {
    // Lists only these flags, in a fixed order, so two nodes whose joined lists match agree on
    // each of them; any other state bit may differ without failing a comparison.
    QStringList names;
    if (state.focusable) names << "focusable";
    if (state.focused) names << "focused";
    if (state.editable) names << "editable";
    if (state.readOnly) names << "readOnly";
    if (state.selectableText) names << "selectableText";
    if (state.passwordEdit) names << "passwordEdit";
    if (state.disabled) names << "disabled";
    if (state.invisible) names << "invisible";
    if (state.hasPopup) names << "hasPopup";
    if (state.multiLine) names << "multiLine";
    return names;
}

}  // namespace

class LineEditAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so every box built in any test below gets whatever this
    // installs.
    void initTestCase() { InstallLineEditAccessibility(); }

    // Shared rows: digit codes, the empty string, three CJK characters (three QChars), a text with
    // no word at all, and a mix of digits, a comma, a space and CJK characters.
    void texts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("fund code") << QStringLiteral("000961");
        QTest::newRow("stock code") << QStringLiteral("110022");
        QTest::newRow("repeated digit") << QStringLiteral("999999");
        QTest::newRow("empty") << QString();
        QTest::newRow("chinese") << QStringLiteral("易方达");
        QTest::newRow("no word in it") << QStringLiteral("---");
        QTest::newRow("words and signs") << QStringLiteral("000961, 易方达");
    }

    // Each _data slot reuses the shared rows, so every text is tried in every such test.
    void theWholeTextIsOneRunAtEveryOffset_data() { texts_data(); }
    void theWholeTextIsOneRunAtEveryOffset() {
        QFETCH(QString, text);
        QLineEdit edit(text);
        QAccessibleTextInterface* node = Text(&edit);
        QVERIFY(node != nullptr);
        const int length = int(text.size());
        QCOMPARE(node->characterCount(), length);
        // Goes up to and including the end offset, so an empty text is still asked once, at offset
        // 0, and must report the run 0 to 0.
        for (int offset = 0; offset <= length; ++offset) {
            int start = -1;
            int end = -1;
            QCOMPARE(node->attributes(offset, &start, &end), QString());
            QCOMPARE(start, 0);
            QCOMPARE(end, length);
        }
    }

    void everyCharacterIsReadToTheLast_data() { texts_data(); }
    void everyCharacterIsReadToTheLast() {
        QFETCH(QString, text);
        QLineEdit edit(text);
        QAccessibleTextInterface* node = Text(&edit);
        const int length = int(text.size());
        QCOMPARE(node->text(0, length), text);
        QCOMPARE(Accessible(&edit)->text(QAccessible::Value), text);
        QString read;
        // Each text here has one QChar per character, so each character piece must span exactly
        // offset to offset + 1.
        for (int offset = 0; offset < length; ++offset) {
            int start = -1;
            int end = -1;
            read += node->textAtOffset(offset, QAccessible::CharBoundary, &start, &end);
            QCOMPARE(start, offset);
            QCOMPARE(end, offset + 1);
        }
        QCOMPARE(read, text);
        // Word by word from the start, and back from the end, to the last character.
        read.clear();
        // Jumps to the end of each word piece. The check that end lies past offset guarantees
        // progress. Concatenating the pieces must rebuild the text, so spaces, commas and dashes
        // must also fall inside some piece.
        for (int offset = 0; offset < length;) {
            int start = -1;
            int end = -1;
            read += node->textAtOffset(offset, QAccessible::WordBoundary, &start, &end);
            QVERIFY(start <= offset && end > offset);
            offset = end;
        }
        QCOMPARE(read, text);
        read.clear();
        // Walks back from the end, moving offset to the start of the piece before it. The piece
        // must start below offset, so each step moves left and the loop stops at 0.
        for (int offset = length; offset > 0;) {
            int start = -1;
            int end = -1;
            read.prepend(node->textBeforeOffset(offset, QAccessible::WordBoundary, &start, &end));
            QVERIFY(start >= 0 && start < offset);
            offset = start;
        }
        QCOMPARE(read, text);
        // An empty text has no last character to ask a line for.
        if (length == 0) return;
        int start = -1;
        int end = -1;
        // The line at the last character is the whole text, spanning 0 to length, since the box
        // holds a single line.
        QCOMPARE(node->textAtOffset(length - 1, QAccessible::LineBoundary, &start, &end), text);
        QCOMPARE(std::pair(start, end), std::pair(0, length));
    }

    void caretAndSelectionGoBothWays_data() { texts_data(); }
    void caretAndSelectionGoBothWays() {
        QFETCH(QString, text);
        QLineEdit edit(text);
        QAccessibleTextInterface* node = Text(&edit);
        const int length = int(text.size());
        // Tries the start, the middle and the end, for example 0, 3 and 6 for a six-character
        // code. It sets the caret through the node and checks the box, then sets the mirror place
        // on the box and checks the node.
        for (int place : {0, length / 2, length}) {
            node->setCursorPosition(place);
            QCOMPARE(edit.cursorPosition(), place);
            edit.setCursorPosition(length - place);
            QCOMPARE(node->cursorPosition(), length - place);
        }
        int start = -1;
        int end = -1;
        QCOMPARE(node->selectionCount(), 0);
        // The selection below starts at 1 and the backwards selection spans 2 characters, so texts
        // shorter than 2 stop here.
        if (length < 2) return;
        // Selects from offset 1 to the end, for example "00961" out of "000961".
        node->setSelection(0, 1, length);
        QCOMPARE(edit.selectedText(), text.mid(1));
        QCOMPARE(node->selectionCount(), 1);
        node->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(1, length));
        node->removeSelection(0);
        QVERIFY(!edit.hasSelectedText());
        QCOMPARE(node->selectionCount(), 0);
        node->addSelection(0, 1);  // the box has one selection: the new one replaces it
        QCOMPARE(edit.selectedText(), text.left(1));
        // A negative length selects leftwards from the end. The node must still report the lower
        // offset first, here length - 2 to length.
        edit.setSelection(length, -2);  // selected backwards, from the end
        node->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(length - 2, length));
        QCOMPARE(node->selectionCount(), 1);
    }

    void editingThroughTheNodeChangesTheBox() {
        // Traced: inserting "0" at 2 gives "000961"; deleting 0 to 3 leaves "961"; replacing 1 to
        // 3 with three CJK characters gives "9易方达", four characters.
        QLineEdit edit(QStringLiteral("00961"));
        QAccessibleEditableTextInterface* node = Accessible(&edit)->editableTextInterface();
        QVERIFY(node != nullptr);
        node->insertText(2, QStringLiteral("0"));
        QCOMPARE(edit.text(), QStringLiteral("000961"));
        node->deleteText(0, 3);
        QCOMPARE(edit.text(), QStringLiteral("961"));
        node->replaceText(1, 3, QStringLiteral("易方达"));
        QCOMPARE(edit.text(), QStringLiteral("9易方达"));
        QCOMPARE(Text(&edit)->characterCount(), 4);
        edit.setMaxLength(5);  // the box's own limits hold as they do for typing
        // The text holds 4 characters and the limit is 5, so only "1" of "12" goes in.
        node->insertText(4, QStringLiteral("12"));
        QCOMPARE(edit.text(), QStringLiteral("9易方达1"));
        // While the box is read-only, deleting, inserting and setting the value through the node
        // must each leave the text as it was.
        edit.setReadOnly(true);
        node->deleteText(0, 4);
        node->insertText(0, QStringLiteral("x"));
        Accessible(&edit)->setText(QAccessible::Value, QStringLiteral("y"));
        QCOMPARE(edit.text(), QStringLiteral("9易方达1"));
        edit.setReadOnly(false);
        // Puts back QLineEdit's default maximum length before the final set, so the six-digit
        // value fits.
        edit.setMaxLength(32767);
        Accessible(&edit)->setText(QAccessible::Value, QStringLiteral("110022"));
        QCOMPARE(edit.text(), QStringLiteral("110022"));
    }

    void charactersAreFoundWhereTheyAreDrawn() {
        // The box is shown in a real window because character rectangles and hit testing need a
        // laid-out, exposed widget.
        QWidget window;
        auto* edit = new QLineEdit(QStringLiteral("000961易方达"), &window);
        edit->setGeometry(10, 10, 200, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleTextInterface* node = Text(edit);
        // The box is taken in global coordinates because characterRect reports screen positions.
        const QRect box(edit->mapToGlobal(QPoint()), edit->size());
        // Starts one pixel left of the box, so the first character passes the left-to-right check
        // and each later one must start strictly right of the one before.
        int left = box.left() - 1;
        for (int offset = 0; offset < node->characterCount(); ++offset) {
            const QRect rect = node->characterRect(offset);
            QVERIFY2(rect.width() > 0 && box.contains(rect), qPrintable(QString::number(offset)));
            QVERIFY(rect.left() > left);
            left = rect.left();
            // Both the centre and a point one pixel inside the top-left corner of a character must
            // hit that same character.
            QCOMPARE(node->offsetAtPoint(rect.center()), offset);
            QCOMPARE(node->offsetAtPoint(rect.topLeft() + QPoint(1, 1)), offset);
        }
        // The offset just past the last character has no rectangle, and a point above and left of
        // the box hits no character.
        QCOMPARE(node->characterRect(node->characterCount()), QRect());
        QCOMPARE(node->offsetAtPoint(box.topLeft() - QPoint(5, 5)), -1);
    }

    void aLongTextScrollsToTheAskedPart() {
        QWidget window;
        // 80 zeros then "961" make 83 characters, in a box 80 pixels wide with the caret at 0, so
        // offset 82, the final "1", starts out of view.
        auto* edit = new QLineEdit(QString(80, QLatin1Char('0')) + QStringLiteral("961"), &window);
        edit->setGeometry(0, 0, 80, 24);
        edit->setCursorPosition(0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleTextInterface* node = Text(edit);
        const QRect box(edit->mapToGlobal(QPoint()), edit->size());
        QVERIFY(!box.contains(node->characterRect(82).center()));
        // The box scrolls when it next draws itself.
        node->scrollToSubstring(80, 83);
        QTRY_VERIFY(box.contains(node->characterRect(82).center()));
        // After scrolling, hit testing must follow the moved text as well.
        QCOMPARE(node->offsetAtPoint(node->characterRect(81).center()), 81);
        // Scrolling back to the first character must push the far end out of view again.
        node->scrollToSubstring(0, 1);
        QTRY_VERIFY(box.contains(node->characterRect(0).center()));
        QVERIFY(!box.contains(node->characterRect(82).center()));
    }

    void itSaysWhatQtsOwnBoxSays_data() {
        // Each row names one setup, applied alike to both boxes, before their nodes are compared.
        QTest::addColumn<QString>("setUp");
        QTest::newRow("named") << QStringLiteral("named");
        QTest::newRow("focused") << QStringLiteral("focused");
        QTest::newRow("read only") << QStringLiteral("readOnly");
        QTest::newRow("disabled") << QStringLiteral("disabled");
        QTest::newRow("placeholder") << QStringLiteral("placeholder");
        QTest::newRow("hidden") << QStringLiteral("hidden");
        QTest::newRow("completer") << QStringLiteral("completer");
    }

    void itSaysWhatQtsOwnBoxSays() {
        QFETCH(QString, setUp);
        QWidget window;
        // The button takes the focus, so neither box is focused unless the row asks for it.
        auto* elsewhere = new QPushButton(QStringLiteral("查询"), &window);  // the focus
        auto* ours = new QLineEdit(QStringLiteral("000961 易方达 基金"), &window);
        auto* qts = new QtOwnLineEdit(ours->text(), &window);
        // Confirms that Qt's own node has a text interface before it is used as the reference.
        QVERIFY(Accessible(qts)->textInterface() != nullptr);
        for (QLineEdit* edit : {static_cast<QLineEdit*>(ours), static_cast<QLineEdit*>(qts)}) {
            edit->setAccessibleName(QStringLiteral("基金代码"));
            edit->setAccessibleDescription(QStringLiteral("六位代码"));
            if (setUp == "readOnly") edit->setReadOnly(true);
            if (setUp == "disabled") edit->setEnabled(false);
            if (setUp == "placeholder") {
                // The name is cleared so that both boxes are compared with only a placeholder to
                // go on.
                edit->setAccessibleName(QString());
                edit->setPlaceholderText(QStringLiteral("代码"));
            }
            if (setUp == "hidden") edit->hide();
            // Each box gets its own completer, parented to that box.
            if (setUp == "completer") edit->setCompleter(new QCompleter({"000961"}, edit));
        }
        window.show();
        // The window must be active before setFocus can move the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());
        // The focus can rest on only one box at a time, so this row checks each box's focused
        // state in turn and skips the comparisons below.
        if (setUp == "focused") {
            ours->setFocus();
            QVERIFY(QTest::qWaitFor([&] { return ours->hasFocus(); }));
            QVERIFY(Accessible(ours)->state().focused);
            qts->setFocus();
            QVERIFY(QTest::qWaitFor([&] { return qts->hasFocus(); }));
            QVERIFY(Accessible(qts)->state().focused);
            return;
        }
        QAccessibleInterface* mine = Accessible(ours);
        QAccessibleInterface* theirs = Accessible(qts);
        QCOMPARE(mine->role(), theirs->role());
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                    QAccessible::Help, QAccessible::Accelerator}) {
            QCOMPARE(mine->text(t), theirs->text(t));
        }
        QCOMPARE(Spoken(mine->state()).join(' '), Spoken(theirs->state()).join(' '));
        QCOMPARE(mine->actionInterface() != nullptr, theirs->actionInterface() != nullptr);
        QCOMPARE(mine->editableTextInterface() != nullptr,
                 theirs->editableTextInterface() != nullptr);
        QAccessibleTextInterface* a = mine->textInterface();
        QAccessibleTextInterface* b = theirs->textInterface();
        // Once the counts match, each offset below is asked of both nodes.
        QCOMPARE(a->characterCount(), b->characterCount());
        for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                              QAccessible::SentenceBoundary, QAccessible::LineBoundary}) {
            for (int offset = 0; offset < a->characterCount(); ++offset) {
                int s1 = -1, e1 = -1, s2 = -1, e2 = -1;
                // Where there is no piece, its offsets say nothing.
                const auto same = [&](const QString& mine, const QString& theirs) {
                    QCOMPARE(mine, theirs);
                    if (!mine.isEmpty()) QCOMPARE(std::pair(s1, e1), std::pair(s2, e2));
                };
                same(a->textAtOffset(offset, boundary, &s1, &e1),
                     b->textAtOffset(offset, boundary, &s2, &e2));
                same(a->textBeforeOffset(offset, boundary, &s1, &e1),
                     b->textBeforeOffset(offset, boundary, &s2, &e2));
                same(a->textAfterOffset(offset, boundary, &s1, &e1),
                     b->textAfterOffset(offset, boundary, &s2, &e2));
                // Stops at the first offset that differs, instead of running on past a failure the
                // lambda could not end the test on.
                if (QTest::currentTestFailed()) return;
            }
        }
    }

    void aBoxThatHidesItsTextKeepsItHidden_data() {
        QTest::addColumn<int>("mode");
        // Echo modes are stored as int and converted back when the box is set up.
        QTest::newRow("password") << int(QLineEdit::Password);
        QTest::newRow("no echo") << int(QLineEdit::NoEcho);
        QTest::newRow("password echo on edit") << int(QLineEdit::PasswordEchoOnEdit);
    }

    void aBoxThatHidesItsTextKeepsItHidden() {
        QFETCH(int, mode);
        const QString secret = QStringLiteral("000961");
        QLineEdit edit(secret);
        edit.setEchoMode(QLineEdit::EchoMode(mode));
        QAccessibleInterface* node = Accessible(&edit);
        // Every hiding mode, including echo on edit while the box is not being edited, must mark
        // the node as a password field.
        QVERIFY(node->state().passwordEdit);
        QAccessibleTextInterface* text = node->textInterface();
        // The node may report no characters at all, or as many as the secret has, but no other
        // count.
        const int count = text->characterCount();
        QVERIFY(count == 0 || count == secret.size());
        // Gathers every string a reader could get: name, value, the text range, and each piece at,
        // before and after each offset for three boundaries.
        QStringList heard = {node->text(QAccessible::Name), node->text(QAccessible::Value),
                             text->text(0, int(secret.size()))};
        // Includes the end offset, so the attributes run is checked there too.
        for (int offset = 0; offset <= secret.size(); ++offset) {
            int start = -1;
            int end = -1;
            for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                  QAccessible::LineBoundary}) {
                heard << text->textAtOffset(offset, boundary, &start, &end)
                      << text->textBeforeOffset(offset, boundary, &start, &end)
                      << text->textAfterOffset(offset, boundary, &start, &end);
            }
            // Even when hidden, the text is one plain run spanning 0 to whatever count the node
            // reports.
            QCOMPARE(text->attributes(offset, &start, &end), QString());
            QCOMPARE(std::pair(start, end), std::pair(0, count));
        }
        // No string heard may contain any character of the secret; for "000961", a single "0"
        // anywhere fails.
        for (const QString& said : heard) {
            for (QChar digit : secret) QVERIFY2(!said.contains(digit), qPrintable(said));
        }
    }
};

// QTEST_MAIN creates the application and runs each private slot. The .moc include is needed
// because both Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(LineEditAccessibilityTest)
#include "line_edit_accessibility_test.moc"
