/*
 * Builds a Qt window from a WindowDefinition and routes its events to WindowHandlers. The
 * constructor sets the frame, size, font and Esc shortcut, then Build makes the controls: tab
 * containers first, so that controls placed on a page find it, then timers, which are only
 * QTimers, and the widgets, all kept by name. Button clicks, timer ticks and list right clicks
 * call RaiseControlEvent with the control's name, which looks up its handler; moves, resizes and
 * minimising raise the window's own handlers. Close requests are ignored and passed to onClose,
 * leaving hiding and destruction to the owner.
 */
#include "qt/defined_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <limits>

#include "qt/link_label.h"
#include "qt/list_model.h"
#include "qt/list_view_look.h"
#include "qt/outer_size.h"
#include "qt/qt_support.h"

namespace {

QColor ToColor(const Rgb& rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// Works on a copy of the widget's font; the spec's weight is cast straight to QFont::Weight, so it
// is given in Qt's weight numbers.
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

// Sets only the colours the definition gives, each on both roles, so labels (WindowText, Window)
// and edits or lists (Text, Base) take them alike.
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

}  // namespace

DefinedWindow::DefinedWindow(const WindowDefinition& definition, const WindowHandlers& handlers,
                             std::function<void()> onClose)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           (definition.minimiseBox ? Qt::WindowMinimizeButtonHint : Qt::Widget)),
      m_handlers(handlers),
      m_onClose(std::move(onClose)) {
    // Any id other than MainWindow is named "UpdateWindow".
    setObjectName(Utf8(definition.id == Window::MainWindow ? "MainWindow" : "UpdateWindow"));
    setWindowTitle(Utf8(definition.title));
    KeepOuterSize(this, QSize(definition.outerWidth, definition.outerHeight));
    ApplyFont(this, definition.font);
    // Esc in the window or any of its controls asks to close, like the close box.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Fires while focus is anywhere in this window, not only on the window itself.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    Build(definition);
}

void DefinedWindow::Build(const WindowDefinition& definition) {
    // Tab containers first, so `m_pages` and `m_pageTop` exist before any control that names a
    // page is placed.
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
            // With a period of zero or less the timer is made but not started, so its handler
            // never runs from here.
            if (control.timerPeriod > 0) timer->start(control.timerPeriod);
            m_timers.emplace(std::string(control.name), timer);
            continue;
        }
        QWidget* parent = this;
        int x = control.x;
        int y = control.y;
        if (control.page) {
            // at() throws for a page index past the container's tabs. Example: a control at y 60
            // in a container whose tab bar is 24 high sits at y 36 in its page.
            parent = m_pages.at(static_cast<std::size_t>(*control.page));
            y -= m_pageTop;  // placed relative to the container, parented to the page
        }
        QWidget* widget = BuildControl(control, parent);
        widget->setObjectName(Utf8(control.name));
        widget->setGeometry(x, y, control.width, control.height);
        // Set on each control: a style sheet in force stops fonts from passing down to children.
        ApplyFont(widget, control.font.value_or(definition.font));
        // After BuildControl, so a text colour in the definition overrides the black that labels
        // and edits set there.
        ApplyColors(widget, control);
        m_controls.emplace(std::string(control.name), widget);
    }
}

QWidget* DefinedWindow::BuildTabContainer(const ControlDefinition& control) {
    auto* container = new QWidget(this);
    container->setObjectName(Utf8(control.name));
    container->setGeometry(control.x, control.y, control.width, control.height);

    auto* bar = new QTabBar(container);
    bar->setObjectName(QStringLiteral("tabBar"));
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setExpanding(false);
    ApplyFont(bar, control);
    for (std::string_view caption : control.items) bar->addTab(Utf8(caption));
    // Taken from the bar's size hint after its font and tabs are set; pages start right under the
    // bar.
    m_pageTop = bar->sizeHint().height();
    bar->setGeometry(0, 0, control.width, m_pageTop);

    auto* pane = new QFrame(container);  // the frame around the pages
    pane->setObjectName(QStringLiteral("tabPane"));
    pane->setFrameShape(QFrame::StyledPanel);
    // One pixel higher and taller than the pages, so its top edge sits under the bar's bottom
    // edge; lower() puts it beneath the bar and pages.
    pane->setGeometry(0, m_pageTop - 1, control.width, control.height - m_pageTop + 1);
    pane->lower();

    for (std::size_t i = 0; i < control.items.size(); ++i) {
        auto* page = new QWidget(container);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        page->setGeometry(0, m_pageTop, control.width, control.height - m_pageTop);
        // Only the first page shows at first; the currentChanged handler shows the chosen page and
        // hides the rest.
        page->setVisible(i == 0);
        m_pages.push_back(page);
    }
    connect(bar, &QTabBar::currentChanged, this, [this](int index) {
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            m_pages[i]->setVisible(static_cast<int>(i) == index);
        }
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
            // Lets the window or page behind show through; the text is black unless the definition
            // gives a colour.
            label->setAttribute(Qt::WA_TranslucentBackground);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(palette);
            return label;
        }
        case ControlKind::LineEdit: {
            auto* edit = new QLineEdit(text, parent);
            // Lifts QLineEdit's default limit of 32767 characters.
            edit->setMaxLength(std::numeric_limits<int>::max());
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
            return edit;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);  // Enter neither clicks nor moves the focus
            button->setDefault(false);
            connect(button, &QPushButton::clicked, this, [this, name] { RaiseControlEvent(name); });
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
    // Build never passes tab containers or timers here; an empty widget keeps the result non-null.
    return new QWidget(parent);
}

QWidget* DefinedWindow::BuildList(const ControlDefinition& control, QWidget* parent) {
    // The cells live in a store that workers write without waiting for this thread.
    auto* list = new QTableView(parent);
    QStringList captions;
    for (std::string_view caption : control.items) captions << Utf8(caption);
    // Parented to the list, which then owns the model.
    list->setModel(new ListModel(captions, list));
    for (std::size_t i = 0; i < control.columnWidths.size(); ++i) {
        list->setColumnWidth(static_cast<int>(i), control.columnWidths[i]);
    }
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setSectionsClickable(true);  // clickable, but sorts nothing
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(false);
    list->verticalHeader()->hide();
    // Rows are 20 pixels high.
    list->verticalHeader()->setDefaultSectionSize(20);
    list->setShowGrid(true);
    list->setSortingEnabled(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);

    ConfigureListView(list);

    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click position is not passed on; the handler decides what to show.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, name = std::string(control.name)] { RaiseControlEvent(name); });
    return list;
}

QWidget* DefinedWindow::Control(std::string_view name) const {
    const auto found = m_controls.find(name);
    // Null for an unknown name and for timers, which are kept only in `m_timers`.
    return found == m_controls.end() ? nullptr : found->second;
}

QTableView* DefinedWindow::List(std::string_view name) const {
    // Null also when the named control is not a list.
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
    // An event without a handler is ignored.
    if (handler) handler();
}

void DefinedWindow::RaiseControlEvent(std::string_view name) {
    if (const auto* handler = m_handlers.ControlHandler(name)) Raise(*handler);
}

void DefinedWindow::closeEvent(QCloseEvent* event) {
    // The window's fate (saving, destruction) is decided by its owner; Qt must not hide it.
    event->ignore();
    // The owner's callback decides whether the window saves, stays or goes.
    if (m_onClose) m_onClose();
}

void DefinedWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Raised on every move; the handler itself checks whether the window is minimised.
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
