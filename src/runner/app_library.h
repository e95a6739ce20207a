#pragma once
// Finding the application library and its one C entry.
#include <QString>

class QWidget;

using CreateRootView = QWidget *(*)(QWidget *window);

// "data/" beside the program first: the build tree, and the layout on Windows. On Linux, when
// that folder holds no library, the private library folder that the installed program's RUNPATH
// names. Gives nullptr, with the reason in `why`, when the library or its entry cannot be had.
// The library stays loaded until the process ends: the widgets it makes outlive the caller.
CreateRootView loadApplicationEntry(QString &why);

using EndSession = void (*)(QWidget *rootView, int signalNumber);

// The library's entry that ends the session (logs the signal, stops running sends, then quits),
// from the library loadApplicationEntry loaded; nullptr when it has none.
EndSession loadSessionEndEntry();
