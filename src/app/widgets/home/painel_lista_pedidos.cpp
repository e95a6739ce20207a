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
    contagem_ = new QLabel(QStringLiteral("0"), this);
    contagem_->setObjectName(QStringLiteral("listaContagem"));
    contagem_->setFont(f);
    contagem_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    heading->addWidget(contagem_);
    layout->addLayout(heading);

    paginas_ = new QStackedWidget(this);
    tabela_ = new TabelaPedidos(paginas_);
    paginas_->addWidget(tabela_);
    auto *vazioPagina = new QWidget(paginas_);
    auto *vazioLayout = new QVBoxLayout(vazioPagina);
    vazioLayout->setContentsMargins(0, 0, 0, 0);
    vazio_ = new EmptyState(l10n.noProcessesForFilters(), vazioPagina);
    vazio_->setObjectName(QStringLiteral("listaVazia"));
    vazioLayout->addWidget(vazio_);
    vazioLayout->addStretch(1);
    paginas_->addWidget(vazioPagina);
    paginas_->setCurrentWidget(vazioPagina);
    layout->addWidget(paginas_, 1);

    connect(tabela_, &TabelaPedidos::selecionar, this, &PainelListaPedidos::selecionar);
}

void PainelListaPedidos::setProcessos(const QList<ProcessoCorte> &processos)
{
    contagem_->setText(QString::number(processos.size()));
    tabela_->setProcessos(processos);
    paginas_->setCurrentWidget(processos.isEmpty() ? vazio_->parentWidget() : static_cast<QWidget *>(tabela_));
}

void PainelListaPedidos::setSelecionado(const std::optional<ProcessoCorte> &selecionado)
{
    tabela_->setSelecionado(selecionado ? selecionado->processoIdTexto() : QString());
}

void PainelListaPedidos::setCarga(bool carregando, bool falhou)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    vazio_->setMessage(carregando ? l10n.loading() : falhou ? l10n.listLoadFailed() : l10n.noProcessesForFilters());
}
