#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/window_names.h"

// A window as data: its settings, its controls with their places, texts and settings, and its
// hidden menus. The user-interface implementation builds real windows from it. Texts here are
// UTF-8, as they appear on screen.

enum class ControlKind { TabContainer, Label, LineEdit, TextEdit, Button, ReportList, Link, Timer };

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct FontSpec {
    std::vector<std::string_view> families;  // first available wins
    int pixelSize = 12;
    int weight = 400;  // 700 is bold
};

struct ControlDefinition {
    std::string_view name;
    ControlKind kind = ControlKind::Label;
    // Controls on a page of the window's tab container are placed relative to the container's
    // top-left corner; the others relative to the client area.
    std::optional<int> page;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;                     // caption or initial text
    std::vector<std::string_view> items;  // tab captions, or list column captions
    std::vector<int> columnWidths;        // lists
    int timerPeriod = 0;                  // timers: running from creation when above 0
    std::string target;                   // links: the address opened on click
    std::optional<FontSpec> font;         // else the window's font
    std::optional<Rgb> textColor;
    std::optional<Rgb> backgroundColor;
    // What a screen reader calls the control where its caption does not say it (the clock).
    std::string_view accessibleName;
    // Edit boxes: the label beside the box, which names it, and the button whose click Enter in
    // the box runs (no button is drawn as the default one).
    std::string_view labelledBy;
    std::string_view enterClicks;
    // Lists: the menu item the Delete key chooses while a row is selected.
    std::string_view deleteItem;
    // Lists: for each column, the column whose number colours its values (a rise red, a fall
    // green), -1 for none; and how long after its last successful refresh a value counts as
    // stale (greyed), in milliseconds, 0 for never.
    std::vector<int> directionFrom;
    int staleAfter = 0;
};

// A control at its place; the other settings are filled in by the caller.
[[nodiscard]] inline ControlDefinition PlacedControl(Control named, ControlKind kind, int x, int y,
                                                     int width, int height,
                                                     std::string_view text = {}) {
    ControlDefinition control;
    control.name = named.name;
    control.kind = kind;
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
    control.text = text;
    return control;
}

struct MenuDefinition {
    std::string_view name;
    std::vector<std::string_view> items;
};

// The user-interface font the windows' places and sizes were drawn for: characters 12 pixels
// high in the SimSun face, or the nearest face installed.
inline const FontSpec kWindowFont{{"SimSun", "NSimSun", "WenQuanYi Micro Hei"}, 12, 400};

struct WindowDefinition {
    Window id = Window::MainWindow;
    std::string_view title;
    int outerWidth = 0;  // including the frame, whatever frame the desktop draws
    int outerHeight = 0;
    FontSpec font = kWindowFont;  // of every control that names no font of its own
    bool minimiseBox = true;
    std::vector<ControlDefinition> controls;
    std::vector<MenuDefinition> menus;  // hidden: popped up only
    // The menu offered when the tray icon is right-clicked, so the window can always be brought
    // back, also on desktops that report no double click.
    std::string_view trayMenu;
};

// The first guess of the desktop's frame, until the window manager reports the real one: a
// 2-pixel border on each side and a 23-pixel caption.
inline constexpr int kFrameBorder = 2;
inline constexpr int kCaptionHeight = 23;

// Which handler serves which event of a window and its controls. Every handler runs on the
// user-interface thread, one at a time.
struct WindowHandlers {
    std::function<void()> created;
    std::function<void()> positionChanged;  // also raised when the window is minimised
    std::function<void()> sizeChanged;
    std::function<void()> closeRequested;  // the close is never refused
    std::function<void()> willBeDestroyed;
    // The session ends without a close request: a termination signal or a log-off. Keeps what
    // the user has and asks nothing; false when something could not be kept. The services never
    // raise it; the program's start wires it to those ends.
    std::function<bool()> sessionEnding;
    std::function<void(int)> trayEvent;  // 1 click, 2 double click, 3 right click

    // A control's one event (button clicked, timer tick, list right click, which the Menu key
    // and Shift+F10 raise too) and a menu item's selection. They are registered by their typed
    // names, so a misspelt name does not compile.
    void On(Control control, std::function<void()> handler) {
        m_controlEvents[std::string(control.name)] = std::move(handler);
    }
    void On(MenuItem item, std::function<void()> handler) {
        m_menuItems[std::string(item.caption)] = std::move(handler);
    }

    // The handler of this window's control or menu item (by caption); null when it has none.
    [[nodiscard]] const std::function<void()>* ControlHandler(std::string_view control) const {
        return Lookup(m_controlEvents, control);
    }
    [[nodiscard]] const std::function<void()>* MenuItemHandler(std::string_view caption) const {
        return Lookup(m_menuItems, caption);
    }

private:
    using HandlerMap = std::map<std::string, std::function<void()>, std::less<>>;
    static const std::function<void()>* Lookup(const HandlerMap& map, std::string_view name) {
        const auto found = map.find(name);
        return found == map.end() || !found->second ? nullptr : &found->second;
    }

    HandlerMap m_controlEvents;
    HandlerMap m_menuItems;
};
