/*
 * Each call opens its own connection to the named X display, sends one request for the window,
 * pushes it out and disconnects, so calls share no state.
 */
#include "x11_close.h"

#include <X11/Xlib.h>

bool askWindowToClose(const QByteArray &display, unsigned long window)
{
    Display *d = XOpenDisplay(display.constData());
    if (d == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // A nonzero status means only that the event could be encoded; the window may still stay open.
    const Status sent = XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
    XCloseDisplay(d);
    return sent != 0;
}

bool moveResizeWindow(const QByteArray &display, unsigned long window, int x, int y, int width, int height)
{
    Display *d = XOpenDisplay(display.constData());
    if (d == nullptr) {
        return false;
    }
    XMoveResizeWindow(d, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Waits until the server has processed the request, errors included, before the connection
    // goes.
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}
