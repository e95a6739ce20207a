/*
 * Builds the modal notice about unfinished sends and waits until the operator acknowledges it. The
 * constructor lays out an icon, a title with the count, one label per send, the highlighted
 * instruction and a single button. mostrar creates the dialog, opens it through openAndAwait and
 * turns the result code into a bool. The class overrides reject() with an empty body, so Escape
 * and the window's close button do not end the dialog; the button's accept() does.
 */
#include "widgets/home/envios_por_terminar_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/dialog_await.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EnviosPorTerminarDialog::EnviosPorTerminarDialog(const QList<EnvioPorAvisar> &envios, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("enviosPorTerminarDialog"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    const QString titulo = l10n.unfinishedSendsTitle(int(envios.size()));
    setWindowTitle(titulo);
    setModal(true);
    setMaximumWidth(620);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    auto *icone = new QLabel(this);
    icone->setPixmap(Icons::errorOutline(Theme::failure).pixmap(QSize(48, 48)));
    layout->addWidget(icone, 0, Qt::AlignHCenter);
    QLabel *cabecalho = Theme::dialogTitle(titulo, QStringLiteral("enviosPorTerminarTitulo"), this);
    cabecalho->setAlignment(Qt::AlignCenter);
    layout->addWidget(cabecalho);

    for (const EnvioPorAvisar &e : envios) {
        auto *linha = new QLabel(
            l10n.unfinishedSend(e.processoId, e.mesa, e.inicio, e.bytesEnviados, e.bytesTotal, e.interrompido), this);
        linha->setObjectName(QStringLiteral("envioPorTerminar"));
        linha->setWordWrap(true);
        linha->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(linha);
    }

    auto *caixa = new QFrame(this);
    caixa->setObjectName(QStringLiteral("enviosPorTerminarAviso"));
    // The id selector confines the fill and border to the frame, so the label inside does not get
    // a box of its own.
    caixa->setStyleSheet(
        QStringLiteral("#enviosPorTerminarAviso { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(Theme::warningFill.name(), Theme::warningBorder.name()));
    auto *caixaLayout = new QVBoxLayout(caixa);
    caixaLayout->setContentsMargins(14, 10, 14, 10);
    auto *instrucao = new QLabel(l10n.partialFileInstruction(), caixa);
    instrucao->setObjectName(QStringLiteral("enviosPorTerminarInstrucao"));
    instrucao->setWordWrap(true);
    instrucao->setAlignment(Qt::AlignCenter);
    instrucao->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; background: transparent; border: none;")
                                 .arg(Theme::warningText.name()));
    caixaLayout->addWidget(instrucao);
    layout->addWidget(caixa);

    auto *entendido = new QPushButton(l10n.acknowledge(), this);
    entendido->setObjectName(QStringLiteral("entendidoButton"));
    entendido->setProperty("variant", QStringLiteral("filled"));
    entendido->setMinimumWidth(120);
    entendido->setDefault(true);
    layout->addSpacing(4);
    layout->addWidget(entendido, 0, Qt::AlignHCenter);
    connect(entendido, &QPushButton::clicked, this, &QDialog::accept);
    // The wrapped labels get taller as the dialog gets narrower, and sizeHint() may assume another
    // width. So the width is fixed first, the layout activated, and the height then taken again
    // for that width; otherwise long lines could be cut or leave a gap.
    resize(620, sizeHint().height());
    layout->activate();
    if (hasHeightForWidth()) {
        resize(width(), heightForWidth(width()));
    }
}

QCoro::Task<bool> EnviosPorTerminarDialog::mostrar(QWidget *parent, QList<EnvioPorAvisar> envios)
{
    QPointer<QDialog> dialog = new EnviosPorTerminarDialog(envios, parent);
    const std::optional<int> resultado = co_await openAndAwait(dialog);
    // An empty optional compares unequal to Accepted, so a dialog that ended without a result
    // gives false.
    co_return resultado == QDialog::Accepted;
}
