#pragma once

#include <QtGlobal>

class QWidget;

// The one entry the host program resolves in the application library: it builds the root view
// (the application's whole content) inside the given top-level window. Returns nullptr when the
// view cannot be made.
extern "C" Q_DECL_EXPORT QWidget *zerna_create_root_view(QWidget *window);
