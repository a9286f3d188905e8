#pragma once

#include <QString>

// Hands the address to the desktop's opener (xdg-open) and returns at once. When no program
// opens it (the opener is missing or reports that nothing could open it, as on a desktop
// without a web browser), a message box gives the address, selectable, so that the user can
// copy it into a browser. The opener inherits only the standard streams of all the program's
// descriptors.
void OpenWithDesktop(const QString& address);

// Notes the open-file limit that the process was started with: a program started from here
// gets it back, however far the program has raised its own. Call it before raising the limit.
void KeepOpenFileLimitForChildren();
