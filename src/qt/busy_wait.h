#pragma once

#include <functional>

class QWidget;

// Runs `work` on a thread of its own while the user-interface thread keeps handling paints,
// timers and posted calls in a local event loop. The busy cursor is shown and `pressed` (may be
// null) disabled meanwhile; the user's input and close requests to the program's windows are
// swallowed, so the waiting handler stays the only one started by the user. Returns when
// `work` has returned.
void RunWithBusyWindow(QWidget* pressed, const std::function<void()>& work);
