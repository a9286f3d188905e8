// The toolkit's own texts in Chinese: the buttons of a message box and an edit box's menu.
#include "app/qt_translations.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>

class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString file =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
        if (!QFileInfo::exists(file)) {
            QSKIP(qPrintable(file + QStringLiteral(" is missing: install qt6-translations-l10n")));
        }
        QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    }

    void messageBoxButtonsReadChinese() {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("信息："), QStringLiteral("x"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
        // Every other button the program's message boxes use starts with a Chinese character.
        using B = QMessageBox::StandardButton;
        box.setStandardButtons(B::Abort | B::Retry | B::Ignore | B::Yes | B::No);
        for (const QAbstractButton* button : box.buttons()) {
            QVERIFY2(button->text().front().unicode() >= 0x4E00, qPrintable(button->text()));
        }
        QCOMPARE(box.buttons().size(), 5);
    }

    void editBoxMenuReadsChinese() {
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) texts << action->text();
        }
        // Undo, Redo, Cut, Copy, Paste, Delete, Select All, each without its shortcut.
        for (QString& text : texts) text = text.section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(texts, (QStringList{"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)",
                                     "删除", "全选"}));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
