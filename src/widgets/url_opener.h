#pragma once

#include <QString>

// Hands the address to the desktop's opener (xdg-open) and returns at once. When no program
// opens it (the opener is missing or reports that nothing could open it, as on a desktop
// without a web browser), a message box gives the address, selectable, so that the user can
// copy it into a browser.
void OpenWithDesktop(const QString& address);
