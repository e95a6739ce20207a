#include "widgets/home/historico_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/dialog_await.h"
#include "widgets/common/tab_surface.h"
#include "widgets/common/tabela_dados.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

HistoricoDialog::HistoricoDialog(const QList<EventoHistorico> &eventos, qint64 mesa, Carregar carregar, QWidget *parent)
    : QDialog(parent)
    , _carregar(std::move(carregar))
{
    setObjectName(QStringLiteral("historicoDialog"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(parent);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    auto *topo = new QHBoxLayout;
    topo->setSpacing(8);
    _titulo = Theme::dialogTitle(QString(), QStringLiteral("historicoTitulo"), this);
    topo->addWidget(_titulo, 1);
    // The settings' table first; the other one a click away. Two segments, as the top bar's files
    // toggle: the chosen one filled.
    auto *escolha = new QWidget(this);
    escolha->setObjectName(QStringLiteral("historicoMesas"));
    escolha->setStyleSheet(
        QStringLiteral(
            "QPushButton { border-radius: 0; padding: 7px 16px; border: 1px solid %1; color: %2; background: %3; }"
            "QPushButton#historicoMesa1Button { border-top-left-radius: 17px; border-bottom-left-radius: 17px; }"
            "QPushButton#historicoMesa2Button { border-top-right-radius: 17px; border-bottom-right-radius: 17px;"
            " border-left: none; }"
            "QPushButton:checked { background: %4; color: %5; font-weight: 700; }")
            .arg(Theme::outlineStrong.name(), Theme::onSurface.name(), Theme::surface.name(),
                 Theme::primaryContainer.name(), Theme::primaryPressed.name()));
    auto *escolhaRow = new QHBoxLayout(escolha);
    escolhaRow->setContentsMargins(0, 0, 0, 0);
    escolhaRow->setSpacing(0);
    _mesas = new QButtonGroup(this);
    _mesas->setExclusive(true);
    for (const int m : {1, 2}) {
        auto *b = new QPushButton(l10n.tableNumber(m), escolha);
        b->setObjectName(QStringLiteral("historicoMesa%1Button").arg(m));
        b->setCheckable(true);
        b->setAutoDefault(false);
        _mesas->addButton(b, m);
        escolhaRow->addWidget(b);
    }
    topo->addWidget(escolha);
    layout->addLayout(topo);
    connect(_mesas, &QButtonGroup::idClicked, this, [this](int m) {
        if (m != _mesa) {
            _trocarMesa(m);
        }
    });

    _estado = new QLabel(this);
    _estado->setObjectName(QStringLiteral("historicoEstado"));
    _estado->hide();
    layout->addWidget(_estado);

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
    surface->conteudo()->addWidget(_tabela);
    _vazio = new QLabel(l10n.noTableHistory(), surface->widget());
    _vazio->setObjectName(QStringLiteral("historicoVazio"));
    surface->conteudo()->addSpacing(12);
    surface->conteudo()->addWidget(_vazio);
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
    _mostrar(eventos, mesa);
}

void HistoricoDialog::_mostrar(const QList<EventoHistorico> &eventos, qint64 mesa)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _mesa = mesa;
    setWindowTitle(l10n.tableHistoryTitle(int(mesa)));
    _titulo->setText(l10n.tableHistoryTitle(int(mesa)));
    if (QAbstractButton *b = _mesas->button(int(mesa))) {
        b->setChecked(true);
    }
    QList<QStringList> linhas;
    QStringList dicas;
    for (const EventoHistorico &e : ordenar(eventos)) {
        const QString quando =
            e.dataHora().isValid() ? e.dataHora().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : l10n.noValue();
        // The same message the process's "Histórico" tab shows for the same send.
        const QString mensagem = e.mensagemExibicao();
        linhas.append({quando, e.processoId(), e.acao(), e.resultado(), e.destino(), mensagem});
        dicas.append(mensagem == l10n.noValue() ? QString() : mensagem);
    }
    _tabela->setLinhas(linhas, dicas);
    _vazio->setVisible(eventos.isEmpty());
}

QCoro::Task<> HistoricoDialog::_trocarMesa(qint64 mesa)
{
    if (_carregando || !_carregar) {
        co_return;
    }
    QPointer<HistoricoDialog> self(this);
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _carregando = true;
    for (QAbstractButton *b : _mesas->buttons()) {
        b->setEnabled(false);
    }
    _estado->setStyleSheet(QString());
    _estado->setText(l10n.processingHistory());
    _estado->show();
    const std::optional<QList<EventoHistorico>> eventos = co_await _carregar(mesa);
    if (!self) {
        co_return;
    }
    _carregando = false;
    for (QAbstractButton *b : _mesas->buttons()) {
        b->setEnabled(true);
    }
    if (eventos) {
        _estado->hide();
        _mostrar(*eventos, mesa);
        co_return;
    }
    // The table shown stays, and says so.
    _mesas->button(int(_mesa))->setChecked(true);
    _estado->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(Theme::tabError.name()));
    _estado->setText(l10n.operationFailed());
}

QList<EventoHistorico> HistoricoDialog::ordenar(QList<EventoHistorico> eventos)
{
    std::stable_sort(eventos.begin(), eventos.end(),
                     [](const EventoHistorico &a, const EventoHistorico &b) { return a.dataHora() > b.dataHora(); });
    return eventos;
}

QCoro::Task<> HistoricoDialog::mostrar(QWidget *parent, QList<EventoHistorico> eventos, qint64 mesa, Carregar carregar)
{
    QPointer<QDialog> dialog = new HistoricoDialog(eventos, mesa, std::move(carregar), parent);
    co_await openAndAwait(dialog);
}
