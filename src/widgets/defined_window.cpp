#include "widgets/defined_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <limits>

#include "widgets/line_edit_accessible.h"
#include "widgets/link_label.h"
#include "widgets/list_accessible.h"
#include "widgets/list_model.h"
#include "widgets/list_view_look.h"
#include "widgets/outer_size.h"
#include "widgets/qt_support.h"

namespace {

QColor ToColor(const Rgb& rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

void ApplyFont(QWidget* widget, const FontSpec& spec) {
    QFont font = widget->font();
    QStringList families;
    for (std::string_view family : spec.families) families << Utf8(family);
    font.setFamilies(families);
    font.setPixelSize(spec.pixelSize);
    font.setWeight(static_cast<QFont::Weight>(spec.weight));
    widget->setFont(font);
}

void ApplyFont(QWidget* widget, const ControlDefinition& control) {
    if (control.font) ApplyFont(widget, *control.font);
}

void ApplyColors(QWidget* widget, const ControlDefinition& control) {
    QPalette palette = widget->palette();
    if (control.textColor) {
        palette.setColor(QPalette::WindowText, ToColor(*control.textColor));
        palette.setColor(QPalette::Text, ToColor(*control.textColor));
    }
    if (control.backgroundColor) {
        palette.setColor(QPalette::Base, ToColor(*control.backgroundColor));
        palette.setColor(QPalette::Window, ToColor(*control.backgroundColor));
    }
    widget->setPalette(palette);
}

// A label's caption as the name of what it labels: "基金代码：" names the box "基金代码".
QString WithoutTrailingColon(QString caption) {
    while (caption.endsWith(QChar(0xFF1A)) || caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed();
}

}  // namespace

DefinedWindow::DefinedWindow(const WindowDefinition& definition, const WindowHandlers& handlers,
                             std::function<void()> onClose)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           (definition.minimiseBox ? Qt::WindowMinimizeButtonHint : Qt::Widget)),
      m_handlers(handlers),
      m_onClose(std::move(onClose)) {
    setObjectName(Utf8(definition.id == Window::MainWindow ? "MainWindow" : "UpdateWindow"));
    setWindowTitle(Utf8(definition.title));
    KeepOuterSize(this, QSize(definition.outerWidth, definition.outerHeight));
    ApplyFont(this, definition.font);
    // Esc in the window or any of its controls asks to close, like the close box.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    Build(definition);
    NameForScreenReaders(definition);
    if (m_tabBar != nullptr) {
        // The bar comes first in the focus chain, before the page it selects, yet the window
        // opens with the focus in the page's first control, where a code is typed.
        if (!m_pages.empty()) FocusFirstControl(m_pages.front());
        const std::pair<QKeySequence, int> switches[] = {
            {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
            {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
            {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
        };
        for (const auto& [keys, step] : switches) {
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, step] { SwitchPage(step); });
        }
    }
}

void DefinedWindow::Build(const WindowDefinition& definition) {
    for (const ControlDefinition& control : definition.controls) {
        if (control.kind == ControlKind::TabContainer) {
            m_controls.emplace(std::string(control.name), BuildTabContainer(control));
        }
    }
    for (const ControlDefinition& control : definition.controls) {
        if (control.kind == ControlKind::TabContainer) continue;
        if (control.kind == ControlKind::Timer) {
            auto* timer = new QTimer(this);
            timer->setObjectName(Utf8(control.name));
            connect(timer, &QTimer::timeout, this,
                    [this, name = std::string(control.name)] { RaiseControlEvent(name); });
            if (control.timerPeriod > 0) timer->start(control.timerPeriod);
            m_timers.emplace(std::string(control.name), timer);
            continue;
        }
        QWidget* parent = this;
        int x = control.x;
        int y = control.y;
        if (control.page) {
            parent = m_pages.at(static_cast<std::size_t>(*control.page));
            y -= m_pageTop;  // placed relative to the container, parented to the page
        }
        QWidget* widget = BuildControl(control, parent);
        if (auto* list = qobject_cast<QTableView*>(widget)) {
            m_lists.emplace(list, std::string(control.name));
            if (!control.deleteItem.empty()) {
                m_deleteItems.emplace(list, std::string(control.deleteItem));
            }
            if (control.page && control.accessibleName.empty()) {
                list->setAccessibleName(m_pageCaptions.at(static_cast<std::size_t>(*control.page)));
            }
        }
        widget->setObjectName(Utf8(control.name));
        widget->setGeometry(x, y, control.width, control.height);
        // Set on each control: a style sheet in force stops fonts from passing down to children.
        ApplyFont(widget, control.font.value_or(definition.font));
        ApplyColors(widget, control);
        m_controls.emplace(std::string(control.name), widget);
    }
}

QWidget* DefinedWindow::BuildTabContainer(const ControlDefinition& control) {
    auto* container = new QWidget(this);
    container->setObjectName(Utf8(control.name));
    container->setGeometry(control.x, control.y, control.width, control.height);

    auto* bar = new QTabBar(container);
    m_tabBar = bar;
    bar->setObjectName(QStringLiteral("tabBar"));
    bar->setFocusPolicy(Qt::TabFocus);  // the arrow keys then switch pages
    bar->setExpanding(false);
    ApplyFont(bar, control);
    for (std::string_view caption : control.items) {
        bar->addTab(Utf8(caption));
        m_pageCaptions.push_back(Utf8(caption));
    }
    // The bar's scroll buttons, shown only when the captions do not fit, name themselves in
    // English.
    const QList<QToolButton*> scrollButtons = bar->findChildren<QToolButton*>();
    for (QToolButton* button : scrollButtons) {
        button->setAccessibleName(button->arrowType() == Qt::RightArrow
                                      ? QString::fromUtf8("向右滚动标签")
                                      : QString::fromUtf8("向左滚动标签"));
    }
    m_pageTop = bar->sizeHint().height();
    bar->setGeometry(0, 0, control.width, m_pageTop);

    auto* pane = new QFrame(container);  // the frame around the pages
    pane->setObjectName(QStringLiteral("tabPane"));
    pane->setFrameShape(QFrame::StyledPanel);
    pane->setGeometry(0, m_pageTop - 1, control.width, control.height - m_pageTop + 1);
    pane->lower();

    for (std::size_t i = 0; i < control.items.size(); ++i) {
        auto* page = new QWidget(container);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        page->setGeometry(0, m_pageTop, control.width, control.height - m_pageTop);
        page->setVisible(i == 0);
        page->setAccessibleName(m_pageCaptions[i]);
        m_pages.push_back(page);
    }
    pane->setAccessibleName(m_pageCaptions.empty() ? QString() : m_pageCaptions.front());
    connect(bar, &QTabBar::currentChanged, this, [this, pane](int index) {
        if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
        QWidget* shown = m_pages[static_cast<std::size_t>(index)];
        // A page switched by the mouse while the focus was on the page it hides: the focus goes
        // to the new page's first control (its code box), not on along the chain to the link.
        QWidget* focus = QApplication::focusWidget();
        bool focusHidden = false;
        for (QWidget* page : m_pages) {
            focusHidden =
                focusHidden || (page != shown && focus != nullptr && page->isAncestorOf(focus));
        }
        shown->setVisible(true);
        if (focusHidden) FocusFirstControl(shown);
        for (QWidget* page : m_pages) {
            if (page != shown) page->setVisible(false);
        }
        pane->setAccessibleName(m_pageCaptions[static_cast<std::size_t>(index)]);
    });
    return container;
}

QWidget* DefinedWindow::BuildControl(const ControlDefinition& control, QWidget* parent) {
    const QString text = Utf8(control.text);
    const std::string name(control.name);
    switch (control.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(text, parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setAttribute(Qt::WA_TranslucentBackground);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(palette);
            return label;
        }
        case ControlKind::LineEdit: {
            // Before the box exists, so that a reader asking for it gets it read to the end.
            InstallLineEditAccessibility();
            auto* edit = new QLineEdit(text, parent);
            edit->setMaxLength(std::numeric_limits<int>::max());
            if (!control.enterClicks.empty()) {
                // A click on the button, so a button that waits (disabled) takes no Enter either.
                connect(edit, &QLineEdit::returnPressed, this,
                        [this, button = std::string(control.enterClicks)] {
                            if (auto* push = qobject_cast<QPushButton*>(Control(button))) {
                                push->click();
                            }
                        });
            }
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Text, Qt::black);
            palette.setColor(QPalette::Base, Qt::white);
            edit->setPalette(palette);
            return edit;
        }
        case ControlKind::TextEdit: {
            auto* edit = new QPlainTextEdit(
                QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), parent);
            edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            // Tab moves on to the buttons and links, as everywhere else; the box stays editable.
            edit->setTabChangesFocus(true);
            edit->installEventFilter(this);  // Ctrl+Tab too
            return edit;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);  // Enter neither clicks nor moves the focus
            button->setDefault(false);
            connect(button, &QPushButton::clicked, this, [this, name] { RaiseControlEvent(name); });
            button->installEventFilter(this);  // Enter on the focused button presses it
            return button;
        }
        case ControlKind::ReportList:
            return BuildList(control, parent);
        case ControlKind::Link:
            return new LinkLabel(text, Utf8(control.target), parent);
        case ControlKind::TabContainer:
        case ControlKind::Timer:
            break;
    }
    return new QWidget(parent);
}

QWidget* DefinedWindow::BuildList(const ControlDefinition& control, QWidget* parent) {
    // Before the view exists, so that a reader asking for it gets every part named.
    InstallListAccessibility();
    // The cells live in a store that workers write without waiting for this thread.
    auto* list = new QTableView(parent);
    QStringList captions;
    for (std::string_view caption : control.items) captions << Utf8(caption);
    auto* model = new ListModel(captions, list);
    model->SetValueLook(control.directionFrom, control.staleAfter);
    list->setModel(model);
    for (std::size_t i = 0; i < control.columnWidths.size(); ++i) {
        list->setColumnWidth(static_cast<int>(i), control.columnWidths[i]);
    }
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setSectionsClickable(true);  // clickable, but sorts nothing
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(20);
    list->setShowGrid(true);
    list->setSortingEnabled(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);

    ConfigureListView(list);
    ReportCurrentCellOnFocus(list);

    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, name = std::string(control.name)] { RaiseControlEvent(name); });
    list->installEventFilter(this);  // the Delete and Menu keys
    return list;
}

namespace {

// The parts a scroll area is made of, which a screen reader walks like any control: the
// viewport by the area's own name, the scroll bars and their holders by what they are.
void NameScrollAreaParts(QAbstractScrollArea* area) {
    area->viewport()->setAccessibleName(area->accessibleName());
    for (QScrollBar* bar : area->findChildren<QScrollBar*>()) {
        const QString name = bar->orientation() == Qt::Vertical ? QString::fromUtf8("垂直滚动条")
                                                                : QString::fromUtf8("水平滚动条");
        bar->setAccessibleName(name);
        if (bar->parentWidget() != area) bar->parentWidget()->setAccessibleName(name);
    }
}

}  // namespace

void DefinedWindow::NameForScreenReaders(const WindowDefinition& definition) {
    for (const ControlDefinition& control : definition.controls) {
        QWidget* widget = Control(control.name);
        if (widget == nullptr) continue;
        if (!control.accessibleName.empty()) {
            widget->setAccessibleName(Utf8(control.accessibleName));
        }
        if (auto* label = qobject_cast<QLabel*>(Control(control.labelledBy))) {
            label->setBuddy(widget);
            widget->setAccessibleName(WithoutTrailingColon(label->text()));
        }
        // A table shows its own parts to a reader (cells and headers); a text box does not.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget);
            area != nullptr && qobject_cast<QTableView*>(widget) == nullptr) {
            NameScrollAreaParts(area);
        }
    }
}

void DefinedWindow::FocusFirstControl(QWidget* page) {
    for (QWidget* next = page->nextInFocusChain(); next != page; next = next->nextInFocusChain()) {
        if (!page->isAncestorOf(next)) continue;
        if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isVisibleTo(this)) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void DefinedWindow::SwitchPage(int step) {
    const int count = m_tabBar->count();
    if (count == 0) return;
    // The keyboard stays with the pages: on the bar, which a screen reader then hears naming
    // the new page, and not on whatever follows the hidden page in the focus chain.
    m_tabBar->setFocus(Qt::TabFocusReason);
    m_tabBar->setCurrentIndex((m_tabBar->currentIndex() + step + count) % count);
}

void DefinedWindow::KeyboardMenu(QTableView* list) {
    const auto name = m_lists.find(list);
    if (name == m_lists.end()) return;
    // Below the selected row's name, or at the list's top-left corner when no row is selected.
    QPoint at;
    const QModelIndexList selected = list->selectionModel()->selectedRows(1);
    if (!selected.isEmpty()) {
        list->scrollTo(selected.first());
        at = list->visualRect(selected.first()).bottomLeft();
    }
    m_keyboardMenuAt = list->viewport()->mapToGlobal(at);
    RaiseControlEvent(name->second);
    m_keyboardMenuAt.reset();
}

bool DefinedWindow::ListKey(QTableView* list, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        if (menu->reason() != QContextMenuEvent::Keyboard) return false;
        m_platformSendsMenuKey = true;  // from now on the key press itself is not the request
        KeyboardMenu(list);
        return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        const auto item = m_deleteItems.find(list);
        if (item == m_deleteItems.end() || !list->selectionModel()->hasSelection()) return false;
        RaiseMenuItem(item->second);
        return true;
    }
    const bool menuKey = key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) return false;
    if (menuKey && m_platformSendsMenuKey) return true;  // its context-menu event has come
    KeyboardMenu(list);
    return true;
}

bool DefinedWindow::eventFilter(QObject* watched, QEvent* event) {
    if (auto* list = qobject_cast<QTableView*>(watched); list != nullptr && m_lists.count(list)) {
        return ListKey(list, event);
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        // Space presses a button by itself; Enter does too, as screen-reader users expect. No
        // button is the default one, so Enter elsewhere still presses nothing.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && modifiers == Qt::NoModifier && button->isEnabled()) {
            button->click();
            return true;
        }
    } else if (qobject_cast<QPlainTextEdit*>(watched) != nullptr) {
        // Ctrl+Tab leaves the box as well, instead of typing a tab.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (modifiers & Qt::ControlModifier) != 0) {
            const bool back = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) != 0;
            focusNextPrevChild(!back);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* DefinedWindow::Control(std::string_view name) const {
    const auto found = m_controls.find(name);
    return found == m_controls.end() ? nullptr : found->second;
}

QTableView* DefinedWindow::List(std::string_view name) const {
    return qobject_cast<QTableView*>(Control(name));
}

QTimer* DefinedWindow::Timer(std::string_view name) const {
    const auto found = m_timers.find(name);
    return found == m_timers.end() ? nullptr : found->second;
}

void DefinedWindow::StopTimers() {
    for (auto& [name, timer] : m_timers) timer->stop();
}

void DefinedWindow::Raise(const std::function<void()>& handler) {
    if (handler) handler();
}

void DefinedWindow::RaiseControlEvent(std::string_view name) {
    if (const auto* handler = m_handlers.ControlHandler(name)) Raise(*handler);
}

void DefinedWindow::RaiseMenuItem(std::string_view caption) {
    if (const auto* handler = m_handlers.MenuItemHandler(caption)) Raise(*handler);
}

void DefinedWindow::closeEvent(QCloseEvent* event) {
    // The window's fate (saving, destruction) is decided by its owner; Qt must not hide it.
    event->ignore();
    if (m_onClose) m_onClose();
}

void DefinedWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    Raise(m_handlers.positionChanged);
}

void DefinedWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Raise(m_handlers.sizeChanged);
}

void DefinedWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimising moves a window on the original desktop; the handlers rely on hearing of it.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        Raise(m_handlers.positionChanged);
    }
}
