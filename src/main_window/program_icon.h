#pragma once

#include "text/byte_block.h"

// The program's icon as icon-file bytes (32 x 32, 24-bit), for the tray and the windows.
[[nodiscard]] ByteBlock ProgramIcon();
