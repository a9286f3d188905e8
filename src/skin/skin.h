#pragma once

#include "services/services.h"

// The skin compiled into the program: a Qt style sheet (resources/skin.qss).
[[nodiscard]] ByteBlock EmbeddedSkin();

// Hands the skin to the platform, which draws every window of the program with it, those opened
// later included. Attaching again (the main window loaded a second time) does no harm.
void AttachSkin(Services& services, const ByteBlock& skin);
