/*
 * Builds a one-row strip that sums up the settings and the state of the sends. The constructor
 * lays out the widgets once, with the queue label and the chip hidden; render,
 * setEnviosPorRegistar and setEstadoFila then each refresh their own part and can be called in any
 * order. The strip keeps no copy of the data, only what its widgets display, and both buttons
 * merely pass their clicks on as signals.
 */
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
    , _texto(new ElidedLabel(this))
    , _fila(new QLabel(this))
    , _chip(new QPushButton(this))
    , _enviosPosto(new QPushButton(this))
{
    setObjectName(QStringLiteral("configResumo"));
    // A plain QWidget subclass does not paint the background and border of its style sheet without
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#configResumo { background: %1; border-bottom: 1px solid %2; }")
                      .arg(Theme::surfaceTint.name(), Theme::outline.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::serialPort(Theme::onSurfaceVariant).pixmap(18, 18));
    row->addWidget(icon);
    _texto->setObjectName(QStringLiteral("configResumoTexto"));
    _texto->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    // The stretch of 1 gives this label the spare width, which keeps the items after it at the
    // right edge.
    row->addWidget(_texto, 1);
    _fila->setObjectName(QStringLiteral("estadoFilaMesa2"));
    _fila->hide();
    row->addWidget(_fila);
    _chip->setObjectName(QStringLiteral("enviosPorRegistarChip"));
    _chip->setCursor(Qt::PointingHandCursor);
    _chip->setStyleSheet(
        QStringLiteral("#enviosPorRegistarChip { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " color: %3; font-weight: 600; padding: 2px 12px; }"
                       "#enviosPorRegistarChip:hover { border-color: %3; }")
            .arg(Theme::warningFill.name(), Theme::warningBorder.name(), Theme::warningText.name()));
    _chip->hide();
    row->addWidget(_chip);
    connect(_chip, &QPushButton::clicked, this, &ConfigResumo::chipClicked);
    // The top bar has no room left at 1024 px; this strip is always shown right under it.
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _enviosPosto->setObjectName(QStringLiteral("enviosPostoButton"));
    _enviosPosto->setProperty("variant", QStringLiteral("text"));
    _enviosPosto->setIcon(Icons::send(Theme::primary));
    // Set only here, while the other texts are looked up again on each call that changes them.
    _enviosPosto->setText(l10n.stationSendsTitle());
    _enviosPosto->setCursor(Qt::PointingHandCursor);
    _enviosPosto->setStyleSheet(QStringLiteral("#enviosPostoButton { padding: 2px 8px; }"));
    row->addWidget(_enviosPosto);
    connect(_enviosPosto, &QPushButton::clicked, this, &ConfigResumo::enviosPostoPedidos);
}

void ConfigResumo::setEnviosPorRegistar(int n)
{
    // At zero or below the chip only disappears; its old text stays in it, unseen, until the next
    // positive count replaces it.
    _chip->setVisible(n > 0);
    if (n > 0) {
        _chip->setText(AppLocalizationsScope::of(this).pendingSends(n));
    }
}

void ConfigResumo::render(const AppConfig &config)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    // Trimmed so that a name made of spaces alone counts as no printer and gets the "not
    // configured" text.
    const QString impressora = config.impressoraMesa2().trimmed();
    _texto->setFullText(l10n.tableConfiguration(config.portaCom(), config.serialResumo(),
                                                impressora.isEmpty() ? l10n.printerNotConfigured() : impressora));
}

QString ConfigResumo::texto() const { return _texto->fullText(); }

void ConfigResumo::setEstadoFila(const std::optional<EstadoFila> &estado)
{
    // Without a state the label is hidden and its last text, colour and tooltip are left as they
    // were; each later state sets all three again.
    _fila->setVisible(estado.has_value());
    if (!estado) {
        return;
    }
    _fila->setText(AppLocalizationsScope::of(this).queueState(estado->situacao));
    // Amber when a file sent now would not reach the table straight away.
    const bool aviso = estado->impedeEnvio();
    // The colour and weight are written out for both cases, so a label that was amber and bold
    // returns to normal once the queue no longer holds sends back.
    _fila->setStyleSheet(QStringLiteral("#estadoFilaMesa2 { color: %1; font-weight: %2; }")
                             .arg((aviso ? Theme::warningText : Theme::onSurfaceVariant).name(),
                                  aviso ? QStringLiteral("600") : QStringLiteral("400")));
    _fila->setToolTip(estado->mensagem);
}
