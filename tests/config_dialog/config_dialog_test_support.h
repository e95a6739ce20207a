#pragma once

// Shared by the settings dialog tests: a catalogue root to open the dialog under and lookups.

#include "l10n/app_localizations_pt.h"
#include "support/find_child.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/config_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

#include <memory>

namespace DialogTest {

// A root holding the catalogue, as the application's root does.
class Root final {
public:
    Root()
    {
        AppLocalizationsScope::install(&widget, &l10n);
        widget.resize(1000, 800);
        widget.show();
    }
    AppLocalizationsPt l10n;
    QWidget widget;
};

using ::child;

// The visible dialog of that name opened above `dialog`, or nullptr.
inline QDialog *openDialog(QWidget *parent, const char *name)
{
    auto *d = parent->findChild<QDialog *>(QString::fromLatin1(name));
    return d != nullptr && d->isVisible() ? d : nullptr;
}

} // namespace DialogTest
