#include "widgets/home/config_resumo.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/elided_label.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ConfigResumo::ConfigResumo(QWidget *parent)
    : QWidget(parent)
    , texto_(new ElidedLabel(this))
    , chip_(new QPushButton(this))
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
    chip_->setObjectName(QStringLiteral("enviosPorRegistarChip"));
    chip_->setCursor(Qt::PointingHandCursor);
    chip_->setStyleSheet(
        QStringLiteral("#enviosPorRegistarChip { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " color: %3; font-weight: 600; padding: 2px 12px; }"
                       "#enviosPorRegistarChip:hover { border-color: %3; }")
            .arg(Theme::warningFill.name(), Theme::warningBorder.name(), Theme::warningText.name()));
    chip_->hide();
    row->addWidget(chip_);
    connect(chip_, &QPushButton::clicked, this, &ConfigResumo::chipClicked);
}

void ConfigResumo::setEnviosPorRegistar(int n)
{
    chip_->setVisible(n > 0);
    if (n > 0)
        chip_->setText(AppLocalizationsScope::of(this).pendingSends(n));
}

void ConfigResumo::render(const AppConfig &config)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const QString impressora = config.impressoraMesa2().trimmed();
    texto_->setFullText(l10n.tableConfiguration(config.portaCom(), config.serialResumo(),
                                                impressora.isEmpty() ? l10n.printerNotConfigured() : impressora));
}

QString ConfigResumo::texto() const { return texto_->fullText(); }
