#pragma once

// Windows-only steps of the host program. No Qt types here: this builds against the Windows
// SDK alone, and the window handle travels as a plain pointer.
namespace windows_host {

// Attaches to the console of the parent process so console lines reach it. With no parent
// console and a debugger present, opens a console of its own and points stdout/stderr at it.
void attachConsole();

// The UI thread as a single-threaded COM apartment, for the life of the object.
class ComApartment final {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool _initialised = false;
};

// Dark title bar when "AppsUseLightTheme" is 0, light otherwise; unchanged when the value
// cannot be read.
void applySystemTheme(void *hwnd);

// True when `msg` (a MSG*) says the desktop colourisation changed.
bool isColorizationChange(const void *msg);

} // namespace windows_host
