#pragma once

#include <string>

#include "services/window_definition.h"

// `MainWindow`: the tab container with the fund and stock lists, the clock line, the contact
// link and three timers. `chatAddress` is what the contact link opens.
[[nodiscard]] WindowDefinition MainWindowDefinition(const std::string& chatAddress);
