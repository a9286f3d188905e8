#pragma once

#include <string>

#include "shell/services/services.h"
#include "shell/services/window_definition.h"

// The start-up sequence of `MainWindow`, run while it is created and still hidden: the skin, the
// update check (unless switched off), the clock line, then the fund and the stock list.
void InitMainWindow(Services& services);

// The close sequence: saves both lists, says so when a file could not be written, and shows the
// farewell message. The close is never refused.
void SaveOnClose(Services& services);

// Shows the current local time in the clock line `透明标签3`.
void UpdateClock(Services& services);

// Which operation serves which event of `MainWindow` and its controls.
[[nodiscard]] WindowHandlers MainWindowHandlers(Services& services);

// The address behind the contact link and in the farewell.
[[nodiscard]] std::string AuthorChatAddress();
