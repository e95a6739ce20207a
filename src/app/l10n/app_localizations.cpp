/*
 * Chooses the text catalogue by language alone: Portuguese of whatever country gets a new
 * AppLocalizationsPt that the caller owns, and other languages get an exception.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_pt.h"

bool AppLocalizationsDelegate::isSupported(const QLocale &locale) const
{
    return locale.language() == QLocale::Portuguese;
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QLocale &locale) const
{
    if (locale.language() == QLocale::Portuguese) {
        return std::make_unique<AppLocalizationsPt>();
    }
    // The message carries the locale's name; QLocale writes US English as "en_US".
    throw UnsupportedLocaleError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                       "This is likely an issue with the localizations generation tool. Please "
                       "report it, with the catalogue generator configuration that was used.")
            .arg(locale.name()));
}
