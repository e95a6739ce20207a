#include "widgets/home/config_resumo.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/home/elided_label.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>

ConfigResumo::ConfigResumo(QWidget *parent)
    : QWidget(parent)
    , texto_(new ElidedLabel(this))
{
    setObjectName(QStringLiteral("configResumo"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#configResumo { background: %1; border-bottom: 1px solid %2; }")
                      .arg(Theme::surfaceTint.name(), Theme::outline.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::serialPort(Theme::onSurfaceVariant).pixmap(18, 18));
    row->addWidget(icon);
    texto_->setObjectName(QStringLiteral("configResumoTexto"));
    texto_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    row->addWidget(texto_, 1);
}

void ConfigResumo::render(const AppConfig &config)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const QString impressora = config.impressoraMesa2().trimmed();
    texto_->setFullText(l10n.tableConfiguration(config.portaCom(), config.serialResumo(),
                                                impressora.isEmpty() ? l10n.printerNotConfigured() : impressora));
}

QString ConfigResumo::texto() const { return texto_->fullText(); }
