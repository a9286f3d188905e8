#pragma once

#include <functional>

class QWidget;

// Runs `work` on a thread of its own while the user-interface thread keeps handling paints,
// timers and posted calls in a local event loop. The busy cursor is shown and `pressed` (may be
// null) disabled meanwhile; the user's input to the program's windows is swallowed, so the
// waiting handler stays the only one started by the user. Returns true when `work` has
// returned. A close request to a window (close box, Alt+F4, Esc) ends the wait at once: false,
// the window is asked to close again once the caller is back in the event loop, and `work` runs
// on to its end by itself.
bool RunWithBusyWindow(QWidget* pressed, std::function<void()> work);
