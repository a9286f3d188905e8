#pragma once

// On X11, keeps a window's older name property, WM_NAME, equal to its title as the newer one,
// _NET_WM_NAME, holds it: UTF-8. Qt writes WM_NAME through the C library's locale, so under a
// locale that cannot hold the title's characters (C, or zh_CN.GB18030, where the bytes Qt gives
// are UTF-8 all the same) window managers and tools that read WM_NAME show garbage. Call once
// after the application object exists; does nothing on other platforms.
void KeepWindowNamesInUtf8();
