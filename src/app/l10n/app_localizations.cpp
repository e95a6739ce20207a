#include "l10n/app_localizations.h"

#include "l10n/app_localizations_pt.h"

#include <QVariant>
#include <QWidget>

namespace {
// The root keeps its catalogue under this dynamic property; children find it by walking up.
constexpr char kCatalogueProperty[] = "_zerna_app_localizations";
} // namespace

const AppLocalizations &AppLocalizations::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(kCatalogueProperty);
        if (value.isValid()) {
            return *reinterpret_cast<const AppLocalizations *>(value.value<quintptr>());
        }
    }
    qFatal("AppLocalizations.of() called on a widget with no catalogue installed above it");
}

void AppLocalizations::install(QWidget *root, const AppLocalizations *catalogue)
{
    Q_ASSERT(root != nullptr && catalogue != nullptr);
    root->setProperty(kCatalogueProperty, QVariant::fromValue(reinterpret_cast<quintptr>(catalogue)));
}

bool AppLocalizationsDelegate::isSupported(const QLocale &locale) const
{
    return locale.language() == QLocale::Portuguese;
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QLocale &locale) const
{
    if (locale.language() == QLocale::Portuguese) {
        return std::make_unique<AppLocalizationsPt>();
    }
    throw UnsupportedLocaleError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                       "This is likely an issue with the localizations generation tool. Please "
                       "report it, with the catalogue generator configuration that was used.")
            .arg(locale.name()));
}
