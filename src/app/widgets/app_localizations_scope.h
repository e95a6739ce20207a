#pragma once

#include "l10n/app_localizations.h"

class QWidget;

// Where the widgets find the text catalogue: the root of the UI installs it, every widget below
// it looks it up by walking its parents.
class AppLocalizationsScope final {
public:
    // The catalogue installed by the root of the UI that holds `widget`. A widget outside such
    // a root is a programming error: the program stops.
    static const AppLocalizations &of(const QWidget *widget);
    // Makes `catalogue` the one found by `of` for `root` and everything below it; the root keeps
    // ownership elsewhere and must outlive its children's use of it.
    static void install(QWidget *root, const AppLocalizations *catalogue);
};
