/*
 * Builds a modal dialog that reports how one send ended, from a single EnvioResultadoDialogo. The
 * icon, title, message and OK button are always there, and each optional value adds its own block
 * only when it is set. mostrar creates the dialog and waits for it to close; meanwhile
 * setEstadoTrabalho can change the job's state line. Wrapped texts make the height depend on the
 * width, so every change of content after construction ends in _ajustarAltura.
 */
#include "widgets/home/envio_resultado_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/dialog_await.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The blocks are added from top to bottom, except the partial-send box, which is inserted under
// the message afterwards. Each widget gets an object name that tells it apart from the others.
EnvioResultadoDialog::EnvioResultadoDialog(const EnvioResultadoDialogo &dialogo, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("envioResultadoDialog"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    setWindowTitle(dialogo.titulo);
    setModal(true);
    // The same width is set again by the resize at the end, so the dialog opens at its widest and
    // only its height follows the content.
    setMaximumWidth(larguraMaxima);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->setSpacing(12);
    auto *icone = new QLabel(this);
    icone->setObjectName(dialogo.sucesso ? QStringLiteral("iconeSucesso") : QStringLiteral("iconeFalha"));
    const QIcon icon = dialogo.sucesso ? Icons::checkCircle(Theme::success) : Icons::errorOutline(Theme::failure);
    // The icons are drawn on a 24 px grid up to 48 px; the largest one is scaled to 54.
    const qreal dpr = devicePixelRatioF();
    // 24 units at a ratio of 2 give the 48 px picture. The scaling then aims at real pixels: on a
    // screen with a ratio of 1.5 it makes 81 px, which the ratio set afterwards shows as 54 units,
    // matching the label's fixed size.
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
    // The state label and the process it belongs to are set together. Without a first state there
    // is no label, and a later setEstadoTrabalho has nothing to change.
    if (dialogo.estadoTrabalho) {
        _processoDoTrabalho = dialogo.processoId;
        _estadoTrabalho = new QLabel(*dialogo.estadoTrabalho, this);
        _estadoTrabalho->setObjectName(QStringLiteral("resultadoEstadoTrabalho"));
        _estadoTrabalho->setAlignment(Qt::AlignCenter);
        _estadoTrabalho->setWordWrap(true);
        _estadoTrabalho->setStyleSheet(QStringLiteral("font-weight: 600;"));
        layout->addWidget(_estadoTrabalho);
    }

    if (dialogo.aviso) {
        auto *caixa = new QFrame(this);
        caixa->setObjectName(QStringLiteral("resultadoAviso"));
        // The rule names the frame by its object name because a QLabel is a QFrame too: a rule for
        // the type would draw the border around the texts inside as well.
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
        // This text is part of the warning box, so it appears only when there is also a warning.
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

    // Part of a file may be at the table: said in the amber box, above everything else.
    if (dialogo.parcial) {
        auto *caixa = new QFrame(this);
        caixa->setObjectName(QStringLiteral("resultadoParcial"));
        caixa->setStyleSheet(
            QStringLiteral("#resultadoParcial { background: %1; border: 1px solid %2; border-radius: 8px; }")
                .arg(Theme::warningFill.name(), Theme::warningBorder.name()));
        auto *caixaLayout = new QVBoxLayout(caixa);
        caixaLayout->setContentsMargins(14, 10, 14, 10);
        auto *parcial = new QLabel(*dialogo.parcial, caixa);
        parcial->setObjectName(QStringLiteral("resultadoParcialTexto"));
        parcial->setWordWrap(true);
        parcial->setAlignment(Qt::AlignCenter);
        parcial->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; background: transparent; border: none;")
                                   .arg(Theme::warningText.name()));
        caixaLayout->addWidget(parcial);
        // The position is looked up because the send line above the message is optional: the
        // message is at index 2 without it and at 3 with it. Inserting right after it puts this
        // box above the job state and the warning, which are already in the layout.
        layout->insertWidget(layout->indexOf(mensagem) + 1, caixa);
    }

    if (dialogo.detalhes) {
        _adicionarDetalhes(*layout, *dialogo.detalhes, l10n);
    }

    auto *ok = new QPushButton(l10n.ok(), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setProperty("variant", QStringLiteral("filled"));
    ok->setMinimumWidth(120);
    // As the default button it also answers to Enter.
    ok->setDefault(true);
    layout->addSpacing(4);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The width has to be set before _ajustarAltura, which reads the current width to work out the
    // height.
    resize(larguraMaxima, sizeHint().height());
    _ajustarAltura();
}

// The height the wrapped texts need at the dialog's width (sizeHint assumes a narrower one).
void EnvioResultadoDialog::_ajustarAltura()
{
    // Applies pending layout changes first, such as a new text or a panel just shown, so the
    // height is worked out from the current content.
    layout()->activate();
    // Without a layout whose height depends on its width, the size is left as it is.
    if (hasHeightForWidth()) {
        resize(width(), heightForWidth(width()));
    }
}

// A "Detalhes" switch, closed, and under it the destination, the byte count, the message as
// registered and the registration's error; the values can be selected and copied.
void EnvioResultadoDialog::_adicionarDetalhes(QVBoxLayout &layout, const DetalhesEnvio &detalhes,
                                              const AppLocalizations &l10n)
{
    auto *botao = new QToolButton(this);
    botao->setObjectName(QStringLiteral("detalhesBotao"));
    botao->setText(l10n.sendDetails());
    // The checked state is the only record of whether the panel is open; the toggled handler below
    // derives the arrow and the panel from it.
    botao->setCheckable(true);
    botao->setAutoRaise(true);
    botao->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    botao->setArrowType(Qt::RightArrow);
    botao->setCursor(Qt::PointingHandCursor);
    botao->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-weight: 600; border: none; background: transparent; }")
            .arg(Theme::primary.name()));
    layout.addWidget(botao, 0, Qt::AlignLeft);

    auto *painel = new QFrame(this);
    painel->setObjectName(QStringLiteral("detalhesPainel"));
    painel->setStyleSheet(
        QStringLiteral("#detalhesPainel { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(Theme::surfaceTint.name(), Theme::outline.name()));
    auto *grelha = new QGridLayout(painel);
    grelha->setContentsMargins(14, 10, 14, 10);
    grelha->setHorizontalSpacing(14);
    grelha->setVerticalSpacing(6);
    grelha->setColumnStretch(1, 1);
    // Adds one name and value pair in the next free row, so the rows appear in the order of the
    // calls and an optional one leaves no gap.
    const auto linha = [&](const QString &nome, const QString &valor, const QString &objectName) {
        const int r = grelha->rowCount();
        auto *rotulo = new QLabel(nome, painel);
        rotulo->setStyleSheet(
            QStringLiteral("color: %1; background: transparent; border: none;").arg(Theme::onSurfaceVariant.name()));
        auto *texto = new QLabel(valor, painel);
        texto->setObjectName(objectName);
        // The destination, message and error come from outside the dialog. As plain text, a "<" in
        // them is shown as it is and not read as markup.
        texto->setTextFormat(Qt::PlainText);
        texto->setWordWrap(true);
        texto->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        texto->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        // Keeps the name beside the first line when the value wraps over several.
        grelha->addWidget(rotulo, r, 0, Qt::AlignTop);
        grelha->addWidget(texto, r, 1);
    };
    // Table 1 is described by a port, any other by a printer; the value comes from the same field
    // in both cases.
    linha(detalhes.mesa == 1 ? l10n.sendDetailsPort() : l10n.sendDetailsPrinter(), detalhes.destino,
          QStringLiteral("detalhesDestino"));
    linha(l10n.sendDetailsBytes(), l10n.sendDetailsBytesOf(detalhes.bytesEnviados, detalhes.bytesTotal),
          QStringLiteral("detalhesBytes"));
    // Until its registration succeeds the message is still to be registered, not registered.
    linha(detalhes.erroRegisto ? l10n.sendDetailsToRegister() : l10n.sendDetailsRegistered(),
          detalhes.mensagemRegistada, QStringLiteral("detalhesMensagem"));
    // The error row goes with the "to register" wording above: both depend on erroRegisto, so they
    // appear and disappear together.
    if (detalhes.erroRegisto) {
        linha(l10n.sendDetailsRegistrationError(), *detalhes.erroRegisto, QStringLiteral("detalhesErroRegisto"));
    }
    // Hidden before the constructor works out the height. Hidden widgets take no room in a layout,
    // so the dialog opens at its closed size.
    painel->setVisible(false);
    layout.addWidget(painel);

    connect(botao, &QToolButton::toggled, this, [this, botao, painel](bool aberto) {
        botao->setArrowType(aberto ? Qt::DownArrow : Qt::RightArrow);
        // Must come before the height is worked out, which counts only visible widgets. The centre
        // is also read before the resize: a dialog at y 200 with height 300 has its centre at 349,
        // and growing to 500 gives a new y of 349 - 250 = 99.
        painel->setVisible(aberto);
        // Grows and shrinks with the panel about its centre; the width stays.
        const QPoint centro = geometry().center();
        _ajustarAltura();
        move(pos().x(), centro.y() - height() / 2);
    });
}

// `dialogo` is taken by value, so the coroutine has its own copy and does not depend on the
// caller's object. The QPointer turns null if the dialog is destroyed during the wait, for example
// with its parent. How the dialog was closed does not matter here, so the result is dropped.
QCoro::Task<> EnvioResultadoDialog::mostrar(QWidget *parent, EnvioResultadoDialogo dialogo)
{
    QPointer<QDialog> dialog = new EnvioResultadoDialog(dialogo, parent);
    co_await openAndAwait(dialog);
}

// Does nothing when the dialog was built without a job state. It does not check which process the
// text is about, so the caller has to know that it belongs to this dialog. The height is fitted
// again because the new text may wrap to a different number of lines; unlike the details switch,
// this does not centre the dialog again.
void EnvioResultadoDialog::setEstadoTrabalho(const QString &texto)
{
    if (_estadoTrabalho) {
        _estadoTrabalho->setText(texto);
        _ajustarAltura();
    }
}
