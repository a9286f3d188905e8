#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/window_definition.h"

class QTabBar;
class QTableView;
class QTimer;

// A top-level window built from its definition: fixed size, controls at their places, the tab
// container's pages, timers started as defined. Events go to the window's handlers; a close
// request goes to `onClose`, which decides what happens to the window.
//
// The keyboard reaches what the mouse does: Tab reaches the tab bar and the links, Ctrl+Tab,
// Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp switch pages, Enter in an edit box clicks its button,
// Delete in a list chooses its delete item, and the Menu key or Shift+F10 raise the list's
// right-click event with the menu placed at the selected row.
class DefinedWindow : public QWidget {
public:
    DefinedWindow(const WindowDefinition& definition, const WindowHandlers& handlers,
                  std::function<void()> onClose);

    // The control widget of that name, or null.
    [[nodiscard]] QWidget* Control(std::string_view name) const;
    [[nodiscard]] QTableView* List(std::string_view name) const;
    [[nodiscard]] QTimer* Timer(std::string_view name) const;
    void StopTimers();

    // Where a menu popped up by the current handler belongs when the keyboard asked for it (the
    // selected row of the list); nothing while the mouse did.
    [[nodiscard]] std::optional<QPoint> KeyboardMenuAnchor() const { return m_keyboardMenuAt; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build(const WindowDefinition& definition);
    QWidget* BuildTabContainer(const ControlDefinition& control);
    QWidget* BuildControl(const ControlDefinition& control, QWidget* parent);
    QWidget* BuildList(const ControlDefinition& control, QWidget* parent);
    void Raise(const std::function<void()>& handler);
    void RaiseControlEvent(std::string_view name);
    void RaiseMenuItem(std::string_view caption);
    void NameForScreenReaders(const WindowDefinition& definition);
    void SwitchPage(int step);
    // Gives the focus to the page's first control that Tab reaches.
    void FocusFirstControl(QWidget* page);
    // The list's menu asked for from the keyboard: at the selected row.
    void KeyboardMenu(QTableView* list);
    bool ListKey(QTableView* list, QEvent* event);

    const WindowHandlers& m_handlers;
    std::function<void()> m_onClose;
    std::map<std::string, QWidget*, std::less<>> m_controls;
    std::map<std::string, QTimer*, std::less<>> m_timers;
    std::map<QTableView*, std::string> m_lists;        // the list's control name
    std::map<QTableView*, std::string> m_deleteItems;  // the item the Delete key chooses
    QTabBar* m_tabBar = nullptr;
    std::vector<QWidget*> m_pages;  // of the tab container
    std::vector<QString> m_pageCaptions;
    std::optional<QPoint> m_keyboardMenuAt;
    bool m_platformSendsMenuKey = false;  // a context-menu event comes for the Menu key
    int m_pageTop = 0;                    // the pages' top within the tab container
};
