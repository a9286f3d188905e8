#pragma once

#include <string>

#include "services/services.h"

// The close sequence: saves both lists, says so when a file could not be written, and shows the
// farewell message. The close is never refused.
void SaveOnClose(Services& services);

// The address behind the contact link and in the farewell.
[[nodiscard]] std::string AuthorChatAddress();
