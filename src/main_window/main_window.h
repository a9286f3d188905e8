#pragma once

#include "main_window/save_on_close.h"
#include "services/services.h"
#include "services/window_definition.h"

// The start-up sequence of `MainWindow`, run while it is created and still hidden: the skin, the
// update check (unless switched off), the clock line, then the fund and the stock list.
void InitMainWindow(Services& services, WatchFilesState& lists);

// Shows the current local time in the clock line `透明标签3`.
void UpdateClock(Services& services);

// Which operation serves which event of `MainWindow` and its controls. The handlers share one
// WatchFilesState: a list is saved after every add and delete, and `sessionEnding` saves both.
[[nodiscard]] WindowHandlers MainWindowHandlers(Services& services);
