#include "widgets/home/historico_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/dialog_await.h"
#include "widgets/common/tab_surface.h"
#include "widgets/common/tabela_dados.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

HistoricoDialog::HistoricoDialog(const QList<EventoHistorico> &eventos, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("historicoDialog"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    setWindowTitle(l10n.tableHistoryTitle());
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(Theme::dialogTitle(l10n.tableHistoryTitle(), QStringLiteral("historicoTitulo"), this));

    auto *surface = new TabSurface(this);
    TabelaDados::Medidas medidas;
    medidas.larguraMinima = 900;
    medidas.larguraFixa = 560;
    medidas.flexivelMinima = 300;
    medidas.alturaCabecalho = 40;
    medidas.alturaMinimaLinha = 40;
    medidas.alturaMaximaLinha = 80;
    _tabela = new TabelaDados({{l10n.columnDateTime(), 140},
                               {l10n.columnProcess(), 80},
                               {l10n.columnAction(), 120},
                               {l10n.columnResult(), 92},
                               {l10n.columnDestination(), 128},
                               {l10n.columnMessage(), 0, 3}},
                              medidas, surface->widget());
    _tabela->setObjectName(QStringLiteral("historicoTabela"));
    QList<QStringList> linhas;
    QStringList dicas;
    for (const EventoHistorico &e : ordenar(eventos)) {
        const QString quando =
            e.dataHora().isValid() ? e.dataHora().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : l10n.noValue();
        const QString mensagem = e.mensagemErro().trimmed().isEmpty() ? l10n.noValue() : e.mensagemErro();
        linhas.append({quando, e.processoId(), e.acao(), e.resultado(), e.destino(), mensagem});
        dicas.append(mensagem == l10n.noValue() ? QString() : mensagem.trimmed());
    }
    _tabela->setLinhas(linhas, dicas);
    surface->conteudo()->addWidget(_tabela);
    if (eventos.isEmpty()) {
        auto *vazio = new QLabel(l10n.noTableHistory(), surface->widget());
        vazio->setObjectName(QStringLiteral("historicoVazio"));
        surface->conteudo()->addSpacing(12);
        surface->conteudo()->addWidget(vazio);
    }
    surface->conteudo()->addStretch(1);
    layout->addWidget(surface, 1);

    auto *fechar = new QPushButton(l10n.close(), this);
    fechar->setObjectName(QStringLiteral("fecharButton"));
    fechar->setProperty("variant", QStringLiteral("filled"));
    fechar->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(fechar);
    layout->addLayout(row);
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    if (parent != nullptr) {
        resize(qMin(1100, parent->window()->width() - 60), qMin(640, parent->window()->height() - 60));
    }
}

QList<EventoHistorico> HistoricoDialog::ordenar(QList<EventoHistorico> eventos)
{
    std::stable_sort(eventos.begin(), eventos.end(),
                     [](const EventoHistorico &a, const EventoHistorico &b) { return a.dataHora() > b.dataHora(); });
    return eventos;
}

QCoro::Task<> HistoricoDialog::mostrar(QWidget *parent, QList<EventoHistorico> eventos)
{
    QPointer<QDialog> dialog = new HistoricoDialog(eventos, parent);
    co_await openAndAwait(dialog);
}
