/*
 * Builds a modal question with two buttons and turns its outcome into a bool a coroutine can
 * await. The constructor lays out the title, the caller's text and the buttons, then fits the
 * height to the wrapped text. The static entry opens the dialog and waits, and only an explicit
 * accept gives true.
 */
#include "widgets/sair_durante_envio_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/dialog_await.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SairDuranteEnvioDialog::SairDuranteEnvioDialog(const QString &texto, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("sairDuranteEnvioDialog"));
    // The dialog's texts come from the scope found through the parent, so pass a widget that
    // belongs to it.
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    setWindowTitle(l10n.quitDuringSendTitle());
    setModal(true);
    setMaximumWidth(560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(Theme::dialogTitle(l10n.quitDuringSendTitle(), QStringLiteral("sairDuranteEnvioTitulo"), this));
    auto *mensagem = new QLabel(texto, this);
    mensagem->setObjectName(QStringLiteral("sairDuranteEnvioTexto"));
    mensagem->setWordWrap(true);
    layout->addWidget(mensagem);
    layout->addSpacing(6);

    auto *botoes = new QHBoxLayout;
    botoes->setSpacing(8);
    botoes->addStretch(1);
    auto *parar = new QPushButton(l10n.stopSendAndQuit(), this);
    parar->setObjectName(QStringLiteral("pararESairButton"));
    parar->setProperty("variant", QStringLiteral("outlined"));
    // Push buttons in a dialog are auto-default unless told otherwise. Without this, tabbing here
    // and pressing Enter would stop the send; now Enter still goes to the default button and Space
    // presses this one.
    parar->setAutoDefault(false);
    auto *continuar = new QPushButton(l10n.continueSend(), this);
    continuar->setObjectName(QStringLiteral("continuarEnvioButton"));
    continuar->setProperty("variant", QStringLiteral("filled"));
    continuar->setDefault(true);
    botoes->addWidget(parar);
    botoes->addWidget(continuar);
    layout->addLayout(botoes);

    // Continuing is the reject, the same result Escape gives, so both end as false in perguntar.
    connect(continuar, &QPushButton::clicked, this, &QDialog::reject);
    connect(parar, &QPushButton::clicked, this, &QDialog::accept);
    continuar->setFocus();
    // Set the width first: the wrapped text's height depends on it. At 560 the side margins of 24
    // leave 512 pixels for the text, and the second resize takes the height for that width.
    resize(560, sizeHint().height());
    layout->activate();
    if (hasHeightForWidth()) {
        resize(width(), heightForWidth(width()));
    }
}

QCoro::Task<bool> SairDuranteEnvioDialog::perguntar(QWidget *parent, QString texto)
{
    // Becomes null by itself if the dialog is destroyed, for instance with its parent, while the
    // coroutine is suspended.
    QPointer<QDialog> dialog = new SairDuranteEnvioDialog(texto, parent);
    const std::optional<int> resultado = co_await openAndAwait(dialog);
    // An empty result compares unequal to Accepted, so no answer counts as keeping the send.
    co_return resultado == QDialog::Accepted;
}
