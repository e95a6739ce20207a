#pragma once

#include <QByteArray>

// Asks a top-level window to close the way a window manager does (WM_DELETE_WINDOW).
// Kept apart: the X11 headers' macros clash with Qt's.
bool askWindowToClose(const QByteArray &display, unsigned long window);

// Moves and resizes a top-level window the way a user dragging its frame would.
bool moveResizeWindow(const QByteArray &display, unsigned long window, int x, int y, int width, int height);
