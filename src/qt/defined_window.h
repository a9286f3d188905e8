#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "services/window_definition.h"

class QTableView;
class QTimer;

// A top-level window built from its definition: fixed size, controls at their places, the tab
// container's pages, timers started as defined. Events go to the window's handlers; a close
// request goes to `onClose`, which decides what happens to the window.
class DefinedWindow : public QWidget {
public:
    DefinedWindow(const WindowDefinition& definition, const WindowHandlers& handlers,
                  std::function<void()> onClose);

    // The control widget of that name, or null.
    [[nodiscard]] QWidget* Control(std::string_view name) const;
    [[nodiscard]] QTableView* List(std::string_view name) const;
    [[nodiscard]] QTimer* Timer(std::string_view name) const;
    void StopTimers();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build(const WindowDefinition& definition);
    QWidget* BuildTabContainer(const ControlDefinition& control);
    QWidget* BuildControl(const ControlDefinition& control, QWidget* parent);
    QWidget* BuildList(const ControlDefinition& control, QWidget* parent);
    void Raise(const std::function<void()>& handler);
    void RaiseControlEvent(std::string_view name);

    const WindowHandlers& m_handlers;
    std::function<void()> m_onClose;
    std::map<std::string, QWidget*, std::less<>> m_controls;
    std::map<std::string, QTimer*, std::less<>> m_timers;
    std::vector<QWidget*> m_pages;  // of the tab container
    int m_pageTop = 0;              // the pages' top within the tab container
};
