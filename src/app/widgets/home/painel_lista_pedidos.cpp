/*
 * Heads a list of processes with its size and swaps the table for a message page when the list has
 * no rows. setProcessos alone picks the page after construction, while setCarga just changes the
 * words on the empty one, so the two can be called in either order. A choice made in the table
 * leaves as this panel's selecionar signal; the highlight waits for a call to setSelecionado.
 */
#include "widgets/home/painel_lista_pedidos.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/empty_state.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

PainelListaPedidos::PainelListaPedidos(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("painelListaPedidos"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *heading = new QHBoxLayout;
    auto *titulo = new QLabel(l10n.availableProcesses(), this);
    titulo->setObjectName(QStringLiteral("listaTitulo"));
    QFont f = titulo->font();
    f.setWeight(QFont::Bold);
    f.setPixelSize(16);
    titulo->setFont(f);
    heading->addWidget(titulo);
    heading->addStretch(1);
    _contagem = new QLabel(QStringLiteral("0"), this);
    _contagem->setObjectName(QStringLiteral("listaContagem"));
    _contagem->setFont(f);
    _contagem->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    heading->addWidget(_contagem);
    // Beside the count: rows "Apenas prontos com R01/SVG" hides only because they were never read.
    _ocultos = new QLabel(this);
    _ocultos->setObjectName(QStringLiteral("listaOcultos"));
    _ocultos->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    _ocultos->hide();
    // Inserted at the index of the count, so it stands after the stretch and just left of the
    // number.
    heading->insertWidget(heading->indexOf(_contagem), _ocultos);
    layout->addLayout(heading);

    _paginas = new QStackedWidget(this);
    _tabela = new TabelaPedidos(_paginas);
    _paginas->addWidget(_tabela);
    auto *vazioPagina = new QWidget(_paginas);
    auto *vazioLayout = new QVBoxLayout(vazioPagina);
    vazioLayout->setContentsMargins(0, 0, 0, 0);
    _vazio = new EmptyState(l10n.noProcessesForFilters(), vazioPagina);
    _vazio->setObjectName(QStringLiteral("listaVazia"));
    vazioLayout->addWidget(_vazio);
    vazioLayout->addStretch(1);
    _paginas->addWidget(vazioPagina);
    // The message page shows until the first setProcessos with rows.
    _paginas->setCurrentWidget(vazioPagina);
    layout->addWidget(_paginas, 1);

    connect(_tabela, &TabelaPedidos::selecionar, this, &PainelListaPedidos::selecionar);
}

void PainelListaPedidos::setProcessos(const QList<ProcessoCorte> &processos)
{
    _contagem->setText(QString::number(processos.size()));
    _tabela->setProcessos(processos);
    // The empty state sits inside a wrapper, and the stack switches only to its own pages, hence
    // the parent.
    _paginas->setCurrentWidget(processos.isEmpty() ? _vazio->parentWidget() : static_cast<QWidget *>(_tabela));
}

void PainelListaPedidos::setOcultosPorVerificar(int n)
{
    _ocultos->setVisible(n > 0);
    _ocultos->setText(n > 0 ? AppLocalizationsScope::of(this).hiddenUnverified(n) : QString());
}

void PainelListaPedidos::setSelecionado(const std::optional<ProcessoCorte> &selecionado)
{
    // No process becomes an empty id, which the table takes without starting its fade.
    _tabela->setSelecionado(selecionado ? selecionado->processoIdTexto() : QString());
}

void PainelListaPedidos::setCarga(bool carregando, bool falhou)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    // Loading wins over failure: a retry passed as true, true says loading. With rows in the table
    // the text changes unseen.
    _vazio->setMessage(carregando ? l10n.loading() : falhou ? l10n.listLoadFailed() : l10n.noProcessesForFilters());
}
