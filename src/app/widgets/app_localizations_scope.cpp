/*
 * Stores the address of a text catalogue on a root widget and finds it again by climbing from a
 * child, so the nearest installed ancestor wins.
 */
#include "widgets/app_localizations_scope.h"

#include <QVariant>
#include <QWidget>

namespace {
// The root keeps its catalogue under this dynamic property; children find it by walking up.
constexpr char kCatalogueProperty[] = "_zerna_app_localizations";
} // namespace

const AppLocalizations &AppLocalizationsScope::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(kCatalogueProperty);
        if (value.isValid()) {
            return *reinterpret_cast<const AppLocalizations *>(value.value<quintptr>());
        }
    }
    qFatal("AppLocalizations.of() called on a widget with no catalogue installed above it");
}

// Only the address is stored, as an integer, and nothing is copied. Installing again on the same
// root replaces the earlier catalogue.
void AppLocalizationsScope::install(QWidget *root, const AppLocalizations *catalogue)
{
    Q_ASSERT(root != nullptr && catalogue != nullptr);
    root->setProperty(kCatalogueProperty, QVariant::fromValue(reinterpret_cast<quintptr>(catalogue)));
}
