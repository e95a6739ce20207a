#!/usr/bin/env python3
"""Types on the X display in $DISPLAY through the XTEST extension, as a keyboard would: each
argument is either a key name in angle brackets (<Tab>, <Return>) or text typed character by
character. Used to log in to the real host program under Xvfb.

Usage: x_keys.py <text|<Key>>...
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeycodeToKeysym.restype = ctypes.c_ulong
x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

NAMES = {"@": "at", ".": "period", "-": "minus", "_": "underscore", " ": "space"}


def press(display, keysym):
    code = x11.XKeysymToKeycode(display, keysym)
    if code == 0:
        sys.exit(f"x_keys.py: no key for keysym {keysym:#x}")
    shift = x11.XKeycodeToKeysym(display, code, 0) != keysym
    shift_code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Shift_L"))
    if shift:
        xtst.XTestFakeKeyEvent(display, shift_code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    if shift:
        xtst.XTestFakeKeyEvent(display, shift_code, 0, 0)
    x11.XFlush(display)
    time.sleep(0.02)


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("x_keys.py: cannot open the display")
    for arg in sys.argv[1:]:
        if arg.startswith("<") and arg.endswith(">"):
            press(display, x11.XStringToKeysym(arg[1:-1].encode()))
            continue
        for ch in arg:
            press(display, x11.XStringToKeysym(NAMES.get(ch, ch).encode()))


if __name__ == "__main__":
    main()
