#pragma once

// Lets a screen reader find an open popup menu under the application, where the menu itself says
// it belongs: the toolkit's application node lists every top-level window but the popups.
// Installed once, before anything asks for the application's accessible node.
void InstallPopupAccessibility();
