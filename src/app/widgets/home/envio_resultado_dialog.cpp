#include "widgets/home/envio_resultado_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/home/dialogo_fim.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EnvioResultadoDialog::EnvioResultadoDialog(const EnvioResultadoDialogo &dialogo, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("envioResultadoDialog"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    setWindowTitle(dialogo.titulo);
    setModal(true);
    setMaximumWidth(larguraMaxima);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->setSpacing(12);
    auto *icone = new QLabel(this);
    icone->setObjectName(dialogo.sucesso ? QStringLiteral("iconeSucesso") : QStringLiteral("iconeFalha"));
    const QIcon icon = dialogo.sucesso ? Icons::checkCircle(Theme::success) : Icons::errorOutline(Theme::failure);
    // The icons are drawn on a 24 px grid up to 48 px; the largest one is scaled to 54.
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap = icon.pixmap(QSize(24, 24), 2.0);
    pixmap.setDevicePixelRatio(1.0);
    pixmap = pixmap.scaled(QSize(54, 54) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(dpr);
    icone->setPixmap(pixmap);
    icone->setFixedSize(54, 54);
    layout->addWidget(icone, 0, Qt::AlignHCenter);

    QLabel *titulo = Theme::dialogTitle(dialogo.titulo, QStringLiteral("resultadoTitulo"), this);
    titulo->setAlignment(Qt::AlignCenter);
    layout->addWidget(titulo);
    // Which send: the selection may have moved on while it ran.
    if (dialogo.envio) {
        auto *envio = new QLabel(*dialogo.envio, this);
        envio->setObjectName(QStringLiteral("resultadoEnvio"));
        envio->setAlignment(Qt::AlignCenter);
        envio->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
        layout->addWidget(envio);
    }

    auto *mensagem = new QLabel(dialogo.mensagem, this);
    mensagem->setObjectName(QStringLiteral("resultadoMensagem"));
    mensagem->setAlignment(Qt::AlignCenter);
    mensagem->setWordWrap(true);
    layout->addWidget(mensagem);

    if (dialogo.aviso) {
        auto *caixa = new QFrame(this);
        caixa->setObjectName(QStringLiteral("resultadoAviso"));
        caixa->setStyleSheet(
            QStringLiteral("#resultadoAviso { background: %1; border: 1px solid %2; border-radius: 8px; }")
                .arg(Theme::warningFill.name(), Theme::warningBorder.name()));
        auto *caixaLayout = new QVBoxLayout(caixa);
        caixaLayout->setContentsMargins(14, 10, 14, 10);
        auto *aviso = new QLabel(*dialogo.aviso, caixa);
        aviso->setObjectName(QStringLiteral("resultadoAvisoTexto"));
        aviso->setWordWrap(true);
        aviso->setAlignment(Qt::AlignCenter);
        aviso->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; background: transparent; border: none;")
                                 .arg(Theme::warningText.name()));
        caixaLayout->addWidget(aviso);
        if (dialogo.guardadoNoPosto) {
            auto *guardado = new QLabel(*dialogo.guardadoNoPosto, caixa);
            guardado->setObjectName(QStringLiteral("resultadoGuardadoTexto"));
            guardado->setWordWrap(true);
            guardado->setAlignment(Qt::AlignCenter);
            guardado->setStyleSheet(
                QStringLiteral("color: %1; background: transparent; border: none;").arg(Theme::warningText.name()));
            caixaLayout->addWidget(guardado);
        }
        layout->addWidget(caixa);
    }

    auto *ok = new QPushButton(l10n.ok(), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setProperty("variant", QStringLiteral("filled"));
    ok->setMinimumWidth(120);
    ok->setDefault(true);
    layout->addSpacing(4);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(larguraMaxima, sizeHint().height());
}

QCoro::Task<> EnvioResultadoDialog::mostrar(QWidget *parent, EnvioResultadoDialogo dialogo)
{
    QPointer<QDialog> dialog = new EnvioResultadoDialog(dialogo, parent);
    co_await abrirEAguardar(dialog);
}
