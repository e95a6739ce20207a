#include "widgets/home/painel_detalhe.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/empty_state.h"
#include "widgets/home/detalhe_tabs.h"
#include "widgets/home/painel_desenho.h"
#include "widgets/home/resumo_pedido.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

PainelDetalhe::PainelDetalhe(HomeScreenState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("painelDetalhe"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    paginas_ = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(paginas_);

    carregando_ = new QWidget(paginas_);
    carregando_->setObjectName(QStringLiteral("detalheCarregando"));
    auto *carregandoLayout = new QVBoxLayout(carregando_);
    auto *linha = new QHBoxLayout;
    linha->addStretch(1);
    linha->addWidget(new Spinner(22, carregando_));
    auto *texto = new QLabel(l10n.loadingDetails(), carregando_);
    texto->setObjectName(QStringLiteral("detalheCarregandoTexto"));
    linha->addWidget(texto);
    linha->addStretch(1);
    carregandoLayout->addStretch(1);
    carregandoLayout->addLayout(linha);
    carregandoLayout->addStretch(1);
    paginas_->addWidget(carregando_);

    auto *vazioPagina = new QWidget(paginas_);
    auto *vazioLayout = new QVBoxLayout(vazioPagina);
    vazioLayout->setContentsMargins(0, 0, 0, 0);
    vazio_ = new EmptyState(l10n.selectProcessHint(), vazioPagina);
    vazio_->setObjectName(QStringLiteral("detalheVazio"));
    vazioLayout->addWidget(vazio_);
    vazioLayout->addStretch(1);
    paginas_->addWidget(vazioPagina);

    conteudo_ = new QWidget(paginas_);
    conteudo_->setObjectName(QStringLiteral("detalheConteudo"));
    auto *conteudoLayout = new QVBoxLayout(conteudo_);
    conteudoLayout->setContentsMargins(0, 0, 0, 0);
    conteudoLayout->setSpacing(12);
    resumo_ = new ResumoPedido(conteudo_);
    conteudoLayout->addWidget(resumo_);
    desatualizado_ = new QLabel(conteudo_);
    desatualizado_->setObjectName(QStringLiteral("detalheDesatualizado"));
    desatualizado_->setWordWrap(true);
    desatualizado_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(Theme::tabError.name()));
    desatualizado_->hide();
    conteudoLayout->addWidget(desatualizado_);
    tabs_ = new QTabWidget(conteudo_);
    tabs_->setObjectName(QStringLiteral("detalheTabs"));
    tabs_->setDocumentMode(false);
    // The third label is the part of "R01/SVG" before its slash.
    const QString r01 = l10n.columnFiles().section(QLatin1Char('/'), 0, 0);
    desenho_ = new PainelDesenho(state_, tabs_);
    pecas_ = new PecasTab(tabs_);
    r01_ = new R01Tab(tabs_);
    historico_ = new HistoricoTab(tabs_);
    tabs_->addTab(desenho_, l10n.tabDrawing());
    tabs_->addTab(pecas_, l10n.tabPieces());
    tabs_->addTab(r01_, r01);
    tabs_->addTab(historico_, l10n.tabHistory());
    connect(r01_, &R01Tab::recarregar, this, [this] {
        if (state_->selecionado()) {
            state_->_carregarR01Opcional(state_->selecionado()->processoId());
        }
    });
    connect(historico_, &HistoricoTab::recarregar, this, [this] {
        if (state_->selecionado()) {
            state_->_carregarLogOpcional(state_->selecionado()->processoId());
        }
    });
    conteudoLayout->addWidget(tabs_, 1);
    paginas_->addWidget(conteudo_);
    paginas_->setCurrentWidget(vazioPagina);
}

void PainelDetalhe::renderDetalhe()
{
    QWidget *antes = paginas_->currentWidget();
    QWidget *pagina = nullptr;
    if (state_->carregandoDetalhe()) {
        pagina = carregando_;
    } else if (state_->selecionado() && state_->detalhe()) {
        pagina = conteudo_;
        resumo_->render(*state_->selecionado());
        const std::optional<QDateTime> &guardado = state_->detalheGuardadoEm();
        if (guardado) {
            desatualizado_->setText(AppLocalizationsScope::of(this).staleData(*guardado));
        }
        desatualizado_->setVisible(guardado.has_value());
    } else {
        pagina = vazio_->parentWidget();
        // A process whose detail could not be read is not "no process selected".
        const AppLocalizations &l10n = AppLocalizationsScope::of(this);
        vazio_->setMessage(state_->selecionado() && state_->detalheFalhou() ? l10n.detailLoadFailed()
                                                                            : l10n.selectProcessHint());
    }
    paginas_->setCurrentWidget(pagina);
    if (pagina == conteudo_) {
        if (antes != conteudo_) {
            // Shown anew: the tab set starts on the drawing, and the drawing on the first sheet.
            tabs_->setCurrentIndex(0);
            desenho_->reiniciar();
        }
        desenho_->render();
        pecas_->render(*state_->detalhe());
        renderR01();
        renderLog();
    }
}

void PainelDetalhe::renderR01()
{
    if (paginas_->currentWidget() == conteudo_ && state_->detalhe()) {
        r01_->render(*state_->detalhe(), state_->carregandoR01(), state_->erroR01());
        desenho_->render();
    }
}

void PainelDetalhe::renderDesenhos()
{
    if (paginas_->currentWidget() == conteudo_) {
        desenho_->render();
    }
}

void PainelDetalhe::renderLog() { historico_->render(state_->logs(), state_->carregandoLog(), state_->erroLog()); }

void PainelDetalhe::renderEnvio()
{
    if (paginas_->currentWidget() == conteudo_) {
        desenho_->render();
    }
}
