/*
 * Asks which of the two cutting tables a process goes to and returns the choice to a waiting
 * coroutine. The constructor turns SituacaoMesas into notices above the buttons and into the text,
 * emphasis and enabled state of the buttons themselves. Each table button ends the dialog with its
 * table number as the result code; escolher awaits that code and maps everything other than 1 and
 * 2 to no choice.
 */
#include "widgets/home/escolher_mesa_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/dialog_await.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EscolherMesaDialog::EscolherMesaDialog(qint64 processoId, const AppConfig &config, QWidget *parent,
                                       SituacaoMesas situacao)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("escolherMesaDialog"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    setWindowTitle(l10n.sendToTable());
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(Theme::dialogTitle(l10n.sendToTable(), QStringLiteral("escolherMesaTitulo"), this));
    auto *texto = new QLabel(l10n.chooseDestinationTable(processoId), this);
    texto->setObjectName(QStringLiteral("escolherMesaTexto"));
    texto->setWordWrap(true);
    layout->addWidget(texto);
    // The notice is for a known table only; 0, the default, and other values leave it out.
    if (situacao.mesaDoProcesso == 1 || situacao.mesaDoProcesso == 2) {
        auto *listada = new QLabel(l10n.processListedOnTable(situacao.mesaDoProcesso), this);
        listada->setObjectName(QStringLiteral("escolherMesaListada"));
        listada->setWordWrap(true);
        layout->addWidget(listada);
    }
    if (situacao.anterior) {
        auto *anterior = new QLabel(
            l10n.alreadySent(situacao.anterior->mesa, situacao.anterior->quando, situacao.anterior->utilizador), this);
        anterior->setObjectName(QStringLiteral("escolherMesaAnterior"));
        anterior->setWordWrap(true);
        anterior->setStyleSheet(
            QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px; padding: 8px 12px; "
                           "color: %3; font-weight: 700; }")
                .arg(Theme::warningFill.name(), Theme::warningBorder.name(), Theme::warningText.name()));
        layout->addWidget(anterior);
    }
    if (situacao.avisoFilaMesa2) {
        auto *aviso = new QLabel(*situacao.avisoFilaMesa2, this);
        aviso->setObjectName(QStringLiteral("escolherMesaAvisoFila"));
        aviso->setWordWrap(true);
        aviso->setStyleSheet(
            QStringLiteral("#escolherMesaAvisoFila { background: %1; border: 1px solid %2;"
                           " border-radius: 6px; color: %3; padding: 8px 10px; }")
                .arg(Theme::warningFill.name(), Theme::warningBorder.name(), Theme::warningText.name()));
        layout->addWidget(aviso);
    }
    layout->addSpacing(6);

    auto *botoes = new QHBoxLayout;
    botoes->setSpacing(8);
    botoes->addStretch(1);
    auto *cancelar = new QPushButton(l10n.cancel(), this);
    cancelar->setObjectName(QStringLiteral("cancelarButton"));
    cancelar->setProperty("variant", QStringLiteral("text"));
    // The table that listed the process is the likely one; unknown, table 2 as before.
    const bool mesa1Cheia = situacao.mesaDoProcesso == 1;
    // Exactly one table button is filled, and its icon takes the colour meant for a filled
    // background. With mesaDoProcesso 1 that is table 1; with 0 or 2 it is table 2.
    auto *mesa1 = new QPushButton(Icons::serialPort(mesa1Cheia ? Theme::onPrimary : Theme::primary),
                                  l10n.table1Com(config.portaCom()), this);
    mesa1->setObjectName(QStringLiteral("mesa1Button"));
    mesa1->setProperty("variant", mesa1Cheia ? QStringLiteral("filled") : QStringLiteral("outlined"));
    // A name made only of spaces counts as not configured. That changes the button's text, but
    // does not disable it.
    const QString impressora = config.impressoraMesa2().trimmed();
    auto *mesa2 =
        new QPushButton(Icons::printer(mesa1Cheia ? Theme::primary : Theme::onPrimary),
                        impressora.isEmpty() ? l10n.table2NotConfigured() : l10n.table2Printer(impressora), this);
    mesa2->setObjectName(QStringLiteral("mesa2Button"));
    mesa2->setProperty("variant", mesa1Cheia ? QStringLiteral("outlined") : QStringLiteral("filled"));
    // The button texts are settled in layers, each replacing the one before: port or printer, then
    // send again, then busy. With an earlier send and aEnviarMesa2 holding 812, table 1 reads send
    // again and table 2 reads busy with 812 and is disabled. Moving this block below the busy
    // checks would hide why a button is disabled.
    if (situacao.anterior) {
        mesa1->setText(l10n.sendAgainToTable(1));
        mesa2->setText(l10n.sendAgainToTable(2));
    }
    // A table busy with another send: one file at a time per table.
    if (situacao.aEnviarMesa1) {
        mesa1->setText(l10n.tableBusyButton(1, *situacao.aEnviarMesa1));
        mesa1->setEnabled(false);
    }
    if (situacao.aEnviarMesa2) {
        mesa2->setText(l10n.tableBusyButton(2, *situacao.aEnviarMesa2));
        mesa2->setEnabled(false);
    }
    for (QPushButton *b : {cancelar, mesa1, mesa2}) {
        // Buttons in a QDialog are auto-default unless told otherwise, so Enter could press one.
        // Switched off, Enter does not send a file to a table by accident.
        b->setAutoDefault(false);
        b->setIconSize(QSize(18, 18));
        botoes->addWidget(b);
    }
    layout->addLayout(botoes);

    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The result code is the table number. 1 has the same value as QDialog::Accepted and reject()
    // gives 0, so the code must be read as a number here and not as accepted or rejected.
    connect(mesa1, &QPushButton::clicked, this, [this] { done(1); });
    connect(mesa2, &QPushButton::clicked, this, [this] { done(2); });
    // Taken last, when the buttons have their final texts, so that the hint measures those. The
    // minimum is capped at 640 px even if the texts ask for more.
    setMinimumWidth(qMin(640, sizeHint().width()));
}

QCoro::Task<std::optional<int>> EscolherMesaDialog::escolher(QWidget *parent, qint64 processoId, AppConfig config,
                                                             SituacaoMesas situacao)
{
    QPointer<QDialog> dialog = new EscolherMesaDialog(processoId, config, parent, situacao);
    const std::optional<int> result = co_await openAndAwait(dialog);
    // Cancelling gives 0 and a dialog that vanished gives an empty optional; neither matches, so
    // the caller sees a single form of no choice.
    if (result == 1 || result == 2) {
        co_return result;
    }
    co_return std::nullopt;
}
