// What the user sees and types in the main window: the selection drawn only in a focused list,
// Tab leaving a list, the 12-pixel font every text fits in, the window's outer size, values
// coloured by their direction and greyed once stale, and every text readable whatever the
// desktop's palette, also when it changes while the window is open.
#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "main_window/main_window.h"
#include "main_window/program_icon.h"
#include "main_window/tray_menus.h"
#include "qt/qt_services.h"
#include "services/main_window_definition.h"
#include "support/main_window_test_base.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"
#include "text/charset.h"
#include "widgets/icon_image.h"
#include "widgets/list_model.h"

using namespace main_window;

namespace {

// The pixels of one cell as the view draws them now.
QImage CellImage(QTableView* list, int row, int column) {
    const QImage view = list->viewport()->grab().toImage();
    return view.copy(list->visualRect(list->model()->index(row, column)));
}

// How a colour reads on the list's white: "rise" (red), "fall" (green) or "plain" (grey or
// black); "?" for anything else.
QString Hue(const QColor& colour) {
    const int r = colour.red();
    const int g = colour.green();
    const int b = colour.blue();
    if (r > g + 40 && r > b + 40) return QStringLiteral("rise");
    if (g > r + 30 && g > b + 30) return QStringLiteral("fall");
    if (std::abs(r - g) < 16 && std::abs(g - b) < 16) return QStringLiteral("plain");
    return QStringLiteral("?");
}

// The colour of a text as painted: its darkest pixel, of those the widget paints at all (a
// label's background is transparent).
QColor InkOf(const QImage& image) {
    QColor darkest(Qt::white);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128) continue;
            if (pixel.lightness() < darkest.lightness()) darkest = pixel;
        }
    }
    return darkest;
}

// A dark desktop palette: white text on near-black.
QPalette DarkPalette() {
    QPalette dark(QColor(53, 53, 53), QColor(25, 25, 25));  // button, window
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, Qt::white);
    }
    return dark;
}

}  // namespace

// An icon file of one uncompressed bitmap, `width` × `height`, `bits` 24 or 32, from top-down
// pixels 0xAARRGGBB (alpha used at 32 bits) and a top-down mask of transparent pixels.
ByteBlock BitmapIcon(int width, int height, int bits, const std::vector<std::uint32_t>& pixels,
                     const std::vector<bool>& transparent) {
    ByteBlock out;
    auto put = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const int colourRow = (width * bits + 31) / 32 * 4;
    const int maskRow = (width + 31) / 32 * 4;
    const int data = 40 + (colourRow + maskRow) * height;
    put(0, 2), put(1, 2), put(1, 2);  // header, one image
    put(width, 1), put(height, 1), put(0, 1), put(0, 1), put(1, 2), put(bits, 2);
    put(data, 4), put(22, 4);  // its size and place
    put(40, 4), put(width, 4), put(height * 2, 4), put(1, 2), put(bits, 2), put(0, 4);
    put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < width; ++x)
            put(pixels[static_cast<std::size_t>(y * width + x)], bits / 8);
        while (out.size() - start < static_cast<std::size_t>(colourRow)) out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskRow), 0);
        for (int x = 0; x < width; ++x) {
            if (transparent[static_cast<std::size_t>(y * width + x)]) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

class UiLookTest : public MainWindowTestBase {
    Q_OBJECT

private:
    // The fund list with two rows, the first one selected, in the active window.
    QTableView* FundListWithSelection() {
        for (int row = 0; row < 2; ++row) {
            if (m_services->AppendRow(超级列表框1) != row) return nullptr;
            m_services->SetCellText(超级列表框1, row, 1, GbkFromUtf8("基金"));
        }
        auto* list = Widget<QTableView>("超级列表框1");
        list->selectRow(0);
        Main()->activateWindow();
        if (!QTest::qWaitForWindowActive(Main())) return nullptr;
        return list;
    }

private slots:
    void init() {
        FailOnUnexpectedWarnings();
        QVERIFY(OpenMainWindow());
    }

    void cleanup() { CloseMainWindow(); }

    void selectedRowDrawnOnlyWhileTheListHasTheFocus() {
        QTableView* list = FundListWithSelection();
        QVERIFY(list != nullptr);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        // Column 4 is empty in both rows: only the selection can tell them apart.
        QVERIFY(CellImage(list, 0, 4) != CellImage(list, 1, 4));

        Widget<QLineEdit>("编辑框1")->setFocus();
        QTRY_VERIFY(!list->hasFocus());
        QVERIFY(list->selectionModel()->isRowSelected(0, {}));  // still selected, not drawn
        QCOMPARE(CellImage(list, 0, 4), CellImage(list, 1, 4));

        list->setFocus();  // and drawn again
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(CellImage(list, 0, 4) != CellImage(list, 1, 4));
    }

    void tabLeavesTheListArrowsMoveWithin() {
        QTableView* list = FundListWithSelection();
        QVERIFY(list != nullptr);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QVERIFY(list->hasFocus());

        QTest::keyClick(list, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        QVERIFY(focus != list && !list->isAncestorOf(focus));
        QVERIFY(Main()->isAncestorOf(focus));

        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Backtab);
        QVERIFY(!list->hasFocus());
    }

    void windowFontIsTwelvePixels() {
        QCOMPARE(Main()->font().pixelSize(), 12);
        QCOMPARE(Widget<QLabel>("透明标签3")->font().pixelSize(), 12);
        QCOMPARE(Widget<QPushButton>("按钮_添加基金")->font().pixelSize(), 12);
    }

    void widestClockTextFits() {
        auto* clock = Widget<QLabel>("透明标签3");
        const QString widest = U("2026年12月28日23时58分58秒");
        const int width = QFontMetrics(clock->font()).horizontalAdvance(widest);
        QVERIFY2(width <= clock->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 px in %2 px").arg(width).arg(clock->width())));
    }

    void everyTextFitsItsControl() {
        for (auto* label : Main()->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            const int width = QFontMetrics(label->font()).horizontalAdvance(label->text());
            QVERIFY2(width <= label->contentsRect().width(), qPrintable(label->objectName()));
        }
        for (auto* button : Main()->findChildren<QPushButton*>()) {
            const QSize needed = button->sizeHint();
            QVERIFY2(needed.width() <= button->width() && needed.height() <= button->height(),
                     qPrintable(button->objectName()));
        }
        for (const char* name : {"超级列表框1", "超级列表框2"}) {
            QHeaderView* header = Widget<QTableView>(name)->horizontalHeader();
            for (int column = 0; column < header->count(); ++column) {
                QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column),
                         qPrintable(QStringLiteral("%1 column %2").arg(U(name)).arg(column)));
            }
        }
    }

    // A desktop with a dark palette: the window opened there keeps its light skin, also in the
    // empty part of a list's header and in the scroll bars, and its menus are skinned too, in
    // the window's font.
    void darkDesktopPaletteLeavesTheSkin() {
        const QPalette before = QApplication::palette();
        QApplication::setPalette(DarkPalette());
        CloseMainWindow();
        QVERIFY(OpenMainWindow());
        const auto light = [](QColor color) { return color.lightness() > 200; };

        auto* list = Widget<QTableView>("超级列表框1");
        QHeaderView* header = list->horizontalHeader();
        QVERIFY(header->length() + 4 < header->width());  // the header has an empty part
        const QImage headerImage = header->grab().toImage();
        const QColor emptyPart = headerImage.pixelColor(header->length() + 3, header->height() / 2);
        QVERIFY2(light(emptyPart), qPrintable(emptyPart.name()));
        for (int row = 0; row < 30; ++row) m_services->AppendRow(超级列表框1);
        QScrollBar* scroll = list->verticalScrollBar();
        QTRY_VERIFY(scroll->isVisible());
        const QImage scrollImage = scroll->grab().toImage();
        const QColor groove = scrollImage.pixelColor(scroll->width() / 2, scroll->height() - 30);
        QVERIFY2(groove.lightness() > 150, qPrintable(groove.name()));

        std::optional<QColor> menuBackground;
        int menuFontSize = 0;
        QTimer looker;
        connect(&looker, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || menuBackground) return;
            menuBackground =
                menu->grab().toImage().pixelColor(menu->width() - 4, menu->height() / 2);
            menuFontSize = menu->font().pixelSize();
            menu->close();
        });
        looker.start(20);
        m_services->ShowPopupMenu(Window::MainWindow, kFundMenu, std::nullopt, std::nullopt);
        looker.stop();
        QApplication::setPalette(before);
        QVERIFY(menuBackground.has_value());
        QVERIFY2(light(*menuBackground), qPrintable(menuBackground->name()));
        QCOMPARE(menuFontSize, 12);
    }

    // Values read at a glance: a rise red, a fall green (a stock's price by its change), zero
    // and texts without a number plain; a value kept after a failed refresh, or not refreshed
    // for two periods, greyed and in italics, still tinted; live again at its next success.
    void valuesColouredByDirectionAndGreyedWhenStale_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value3");
        QTest::addColumn<QString>("value4");
        QTest::addColumn<QString>("hue");
        const struct {
            const char* name;
            const char* list;
            int column;
            const char* value3;
            const char* value4;
            const char* hue;
        } rows[] = {
            {"fund estimate rises", "超级列表框1", 4, "", "0.52%", "rise"},
            {"fund estimate with a plus", "超级列表框1", 4, "", "+0.52%", "rise"},
            {"fund estimate falls", "超级列表框1", 4, "", "-1.04%", "fall"},
            {"fund estimate zero", "超级列表框1", 4, "", "0.00%", "plain"},
            {"fund estimate without a number", "超级列表框1", 4, "", "%", "plain"},
            {"fund valuation by its own sign", "超级列表框1", 3, "-1.04%", "2.00%", "fall"},
            {"stock change falls", "超级列表框2", 4, "", "-0.15", "fall"},
            {"stock price by its change, rise", "超级列表框2", 3, "1688.00", "0.26", "rise"},
            {"stock price by its change, fall", "超级列表框2", 3, "1688.00", "-0.26", "fall"},
            {"stock price without a change", "超级列表框2", 3, "1688.00", "", "plain"},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.name)
                << U(row.list) << row.column << U(row.value3) << U(row.value4) << U(row.hue);
        }
    }
    void valuesColouredByDirectionAndGreyedWhenStale() {
        QFETCH(QString, list);
        QFETCH(int, column);
        QFETCH(QString, value3);
        QFETCH(QString, value4);
        QFETCH(QString, hue);
        auto* view = Main()->findChild<QTableView*>(list);
        QVERIFY(view != nullptr);
        view->setFocus();  // no selection: nothing drawn over the cells
        auto* model = static_cast<ListModel*>(view->model());
        const Control control = list == U("超级列表框1") ? 超级列表框1 : 超级列表框2;
        // Row 0 live, row 1 failed after a success, row 2 last refreshed 61 s ago.
        const long long now = ListStore::NowMilliseconds();
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(m_services->AppendRow(control), row);
            m_services->SetCellText(control, row, 3, GbkFromUtf8(value3.toStdString()));
            m_services->SetCellText(control, row, 4, GbkFromUtf8(value4.toStdString()));
            for (int c : {3, 4}) {
                model->Store()->SetCellStatus(row, c, {}, row == 2 ? now - 61'000 : now);
            }
        }
        model->Store()->SetCellStatus(1, column, "timeout", now);
        const auto cell = [&](int row) { return model->index(row, column); };
        QTRY_COMPARE(model->data(cell(1), Qt::AccessibleDescriptionRole).toString().left(5),
                     U("刷新失败："));
        const auto colour = [&](int row) {
            return model->data(cell(row), Qt::ForegroundRole).value<QBrush>().color();
        };
        const auto italic = [&](int row) {
            return model->data(cell(row), Qt::FontRole).value<QFont>().italic();
        };
        QCOMPARE(Hue(colour(0)), hue);
        QVERIFY(!italic(0));
        for (int stale : {1, 2}) {
            QCOMPARE(Hue(colour(stale)), hue);  // still tinted
            QVERIFY2(colour(stale).lightness() > colour(0).lightness() + 40,
                     qPrintable(colour(stale).name() + U(" after ") + colour(0).name()));
            QVERIFY(italic(stale));
        }
        // As painted, too, in a view that shows the value.
        if (!model->data(cell(0)).toString().isEmpty()) {
            view->clearSelection();
            QCOMPARE(Hue(InkOf(CellImage(view, 0, column))), hue);
            QVERIFY(InkOf(CellImage(view, 1, column)).lightness() >
                    InkOf(CellImage(view, 0, column)).lightness() + 40);
        }
        // The next success makes both live again.
        for (int row : {1, 2}) model->Store()->SetCellStatus(row, column, {}, now + 1);
        QTRY_VERIFY(!italic(1) && !italic(2));
        QCOMPARE(colour(1), colour(0));
        QCOMPARE(colour(2), colour(0));
        // Other columns keep the plain colour.
        const QColor name =
            model->data(model->index(0, 1), Qt::ForegroundRole).value<QBrush>().color();
        QCOMPARE(Hue(name), U("plain"));
    }

    // A value ages into stale with no write: the list repaints it by itself.
    void aValueGoesStaleWithoutAWrite() {
        auto* view = Widget<QTableView>("超级列表框1");
        auto* model = static_cast<ListModel*>(view->model());
        QCOMPARE(m_services->AppendRow(超级列表框1), 0);
        m_services->SetCellText(超级列表框1, 0, 4, "-1.04%");
        // Two periods less half a second ago: stale within the next age check or so.
        model->Store()->SetCellStatus(0, 4, {}, ListStore::NowMilliseconds() - 59'500);
        QTRY_COMPARE(model->data(model->index(0, 4)).toString(), U("-1.04%"));
        QVERIFY(!model->data(model->index(0, 4), Qt::FontRole).value<QFont>().italic());
        const QImage live = CellImage(view, 0, 4);
        QTRY_VERIFY_WITH_TIMEOUT(CellImage(view, 0, 4) != live, 8000);
        QVERIFY(model->data(model->index(0, 4), Qt::FontRole).value<QFont>().italic());
    }

    // A screen reader hears of each value what its tooltip shows.
    void eachValueDescribedAsItsTooltip() {
        auto* view = Widget<QTableView>("超级列表框2");
        auto* model = static_cast<ListModel*>(view->model());
        QCOMPARE(m_services->AppendRow(超级列表框2), 0);
        m_services->SetCellText(超级列表框2, 0, 3, "1688.00");
        m_services->SetCellText(超级列表框2, 0, 4, "0.26");
        const long long now = ListStore::NowMilliseconds();
        model->Store()->SetCellStatus(0, 3, {}, now);
        model->Store()->SetCellStatus(0, 4, {}, now);
        model->Store()->SetCellStatus(0, 4, GbkFromUtf8("连接被拒绝"), now);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        QVERIFY(table != nullptr && table->tableInterface() != nullptr);
        const auto description = [&](int column) {
            QAccessibleInterface* cell = table->tableInterface()->cellAt(0, column);
            return cell == nullptr ? U("(none)") : cell->text(QAccessible::Description);
        };
        const auto tip = [&](int column) {
            return model->data(model->index(0, column), Qt::ToolTipRole).toString();
        };
        QTRY_VERIFY(description(4).startsWith(U("刷新失败：连接被拒绝\n自 ")));
        QCOMPARE(description(4), tip(4));
        QVERIFY(description(4).contains(U("上次成功更新于 ")));
        QVERIFY2(description(3).startsWith(U("更新于 ")), qPrintable(description(3)));
        QCOMPARE(description(3), tip(3));
        QCOMPARE(description(1), QString());  // a name says nothing more
    }

    // A time of another day names its date; a time of today only the time of day.
    void tooltipTimesNameTheDayUnlessToday_data() {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("format");
        QTest::newRow("today") << 0 << U("HH:mm:ss");
        QTest::newRow("yesterday") << 1 << U("yyyy-MM-dd HH:mm:ss");
        QTest::newRow("a year ago") << 365 << U("yyyy-MM-dd HH:mm:ss");
    }
    void tooltipTimesNameTheDayUnlessToday() {
        QFETCH(int, daysAgo);
        QFETCH(QString, format);
        // Noon: the same day whatever the seconds the test takes.
        const QDateTime when(QDate::currentDate().addDays(-daysAgo), QTime(12, 0, 7));
        ListStore::CellStatus updated;
        updated.lastSuccessAt = when.toMSecsSinceEpoch();
        QCOMPARE(CellStatusTip(updated), U("更新于 ") + when.toString(format));
        ListStore::CellStatus failed = updated;
        failed.failingSince = when.addSecs(30).toMSecsSinceEpoch();
        failed.failure = "x";
        QCOMPARE(CellStatusTip(failed), U("刷新失败：x\n自 ") + when.addSecs(30).toString(format) +
                                            U(" 起\n上次成功更新于 ") + when.toString(format));
    }

    // The desktop turning dark while the window is open leaves every text as the skin draws it:
    // dark on light, the link blue, the values in their colours.
    void paletteChangeWhileOpenKeepsEveryTextReadable() {
        QCOMPARE(m_services->AppendRow(超级列表框1), 0);
        m_services->SetCellText(超级列表框1, 0, 1, GbkFromUtf8("基金"));
        m_services->SetCellText(超级列表框1, 0, 4, "-1.04%");
        m_services->SetCellStatus(超级列表框1, 0, 4, {});
        auto* list = Widget<QTableView>("超级列表框1");
        QTRY_COMPARE(list->model()->data(list->model()->index(0, 4)).toString(), U("-1.04%"));
        const QPalette before = QApplication::palette();
        // As the desktop tells of it: a new palette, then a theme change to every widget.
        QApplication::setPalette(DarkPalette());
        for (QWidget* widget : QApplication::allWidgets()) {
            QEvent themeChange(QEvent::ThemeChange);
            QCoreApplication::sendEvent(widget, &themeChange);
        }
        QCoreApplication::processEvents();
        const auto ink = [](QWidget* widget) { return InkOf(widget->grab().toImage()); };
        const QColor label = ink(Widget<QLabel>("透明标签1"));
        const QColor clock = ink(Widget<QLabel>("透明标签3"));
        const QColor link = ink(Widget<QLabel>("超级链接框1"));
        const QColor name = InkOf(CellImage(list, 0, 1));
        const QColor value = InkOf(CellImage(list, 0, 4));
        const QColor background = list->viewport()->grab().toImage().pixelColor(2, 2);
        QApplication::setPalette(before);
        QVERIFY2(label.lightness() < 80, qPrintable(label.name()));
        QVERIFY2(clock.lightness() < 80, qPrintable(clock.name()));
        QVERIFY2(link.blue() > 150 && link.red() < 100, qPrintable(link.name()));
        QVERIFY2(name.lightness() < 80, qPrintable(name.name()));
        QCOMPARE(Hue(value), U("fall"));
        QVERIFY2(background.lightness() > 240, qPrintable(background.name()));
    }

    // The icon decoder of the window and the tray paints what Qt's own decoder paints.
    void iconImageAsQtDecodesIt_data() {
        QTest::addColumn<ByteBlock>("ico");
        QTest::addColumn<bool>("valid");
        const std::vector<std::uint32_t> colours{0xFF102030, 0xFFFF0000, 0xFF00FF00,
                                                 0xFF0000FF, 0x80FFFFFF, 0x00000000};
        const std::vector<bool> mask{false, true, false, false, false, true};
        std::vector<std::uint32_t> noAlpha = colours;
        for (std::uint32_t& pixel : noAlpha) pixel &= 0x00FFFFFF;
        QTest::newRow("the program's icon") << ProgramIcon() << true;
        QTest::newRow("24 bits, odd width, masked") << BitmapIcon(3, 2, 24, colours, mask) << true;
        QTest::newRow("32 bits with alpha") << BitmapIcon(3, 2, 32, colours, mask) << true;
        QTest::newRow("32 bits, alpha all zero: the mask")
            << BitmapIcon(3, 2, 32, noAlpha, mask) << true;
        ByteBlock cut = ProgramIcon();
        cut.resize(cut.size() / 2);
        QTest::newRow("cut short") << cut << false;
        QTest::newRow("not an icon") << ByteBlock{'G', 'I', 'F', '8', '9', 'a'} << false;
    }
    void iconImageAsQtDecodesIt() {
        QFETCH(ByteBlock, ico);
        QFETCH(bool, valid);
        const QImage ours = IconImage(ico);
        const QImage qts = QImage::fromData(ico.data(), static_cast<int>(ico.size()), "ICO");
        QCOMPARE(!ours.isNull(), valid);
        QCOMPARE(ours.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 qts.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void outerSizeOnceTheFrameIsKnown() {
        // The offscreen desktop reports a frame too: the client area is corrected to it.
        QTRY_COMPARE(Main()->frameGeometry().size(), QSize(549, 456));
        QCOMPARE(Main()->minimumSize(), Main()->maximumSize());
    }
};

QINGHE_QT_TEST_MAIN(UiLookTest)

#include "ui_look_test.moc"
