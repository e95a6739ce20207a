/*
 * Shows the selected process as one of three stacked pages: a spinner, a hint or failure message,
 * or the content with its summary and four tabs. setProcesso moves the signal connections to the
 * new process, and from then on each change signal redraws its own part. Of the render methods,
 * renderDetalhe alone picks the page; those that need the detail do nothing unless the content
 * page is current.
 */
#include "widgets/home/painel_detalhe.h"

#include "l10n/app_localizations.h"
#include "screens/home/processo_aberto.h"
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

PainelDetalhe::PainelDetalhe(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("painelDetalhe"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _paginas = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_paginas);

    _carregando = new QWidget(_paginas);
    _carregando->setObjectName(QStringLiteral("detalheCarregando"));
    auto *carregandoLayout = new QVBoxLayout(_carregando);
    auto *linha = new QHBoxLayout;
    linha->addStretch(1);
    linha->addWidget(new Spinner(22, _carregando));
    auto *texto = new QLabel(l10n.loadingDetails(), _carregando);
    texto->setObjectName(QStringLiteral("detalheCarregandoTexto"));
    linha->addWidget(texto);
    linha->addStretch(1);
    carregandoLayout->addStretch(1);
    carregandoLayout->addLayout(linha);
    carregandoLayout->addStretch(1);
    _paginas->addWidget(_carregando);

    auto *vazioPagina = new QWidget(_paginas);
    auto *vazioLayout = new QVBoxLayout(vazioPagina);
    vazioLayout->setContentsMargins(0, 0, 0, 0);
    _vazio = new EmptyState(l10n.selectProcessHint(), vazioPagina);
    _vazio->setObjectName(QStringLiteral("detalheVazio"));
    vazioLayout->addWidget(_vazio);
    // The message sits in a wrapper page so that this stretch can keep it at the top. The stack
    // holds the wrapper, which is why renderDetalhe goes through the parent of _vazio.
    vazioLayout->addStretch(1);
    _paginas->addWidget(vazioPagina);

    _conteudo = new QWidget(_paginas);
    _conteudo->setObjectName(QStringLiteral("detalheConteudo"));
    auto *conteudoLayout = new QVBoxLayout(_conteudo);
    conteudoLayout->setContentsMargins(0, 0, 0, 0);
    conteudoLayout->setSpacing(12);
    _resumo = new ResumoPedido(_conteudo);
    conteudoLayout->addWidget(_resumo);
    _desatualizado = new QLabel(_conteudo);
    _desatualizado->setObjectName(QStringLiteral("detalheDesatualizado"));
    _desatualizado->setWordWrap(true);
    _desatualizado->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(Theme::tabError.name()));
    _desatualizado->hide();
    conteudoLayout->addWidget(_desatualizado);
    _tabs = new QTabWidget(_conteudo);
    _tabs->setObjectName(QStringLiteral("detalheTabs"));
    _tabs->setDocumentMode(false);
    // The third label is the part of "R01/SVG" before its slash.
    const QString r01 = l10n.columnFiles().section(QLatin1Char('/'), 0, 0);
    _desenho = new PainelDesenho(_tabs);
    _pecas = new PecasTab(_tabs);
    _r01 = new R01Tab(_tabs);
    _historico = new HistoricoTab(_tabs);
    _tabs->addTab(_desenho, l10n.tabDrawing());
    _tabs->addTab(_pecas, l10n.tabPieces());
    _tabs->addTab(_r01, r01);
    _tabs->addTab(_historico, l10n.tabHistory());
    // The process is read at the time of the request, so this connection and the history one
    // outlast a change of process and need no renewal in setProcesso.
    connect(_r01, &R01Tab::recarregar, this, [this] {
        if (_processo) {
            _processo->_carregarR01Opcional();
        }
    });
    connect(_historico, &HistoricoTab::recarregar, this, [this] {
        if (_processo) {
            _processo->_carregarLogOpcional();
        }
    });
    conteudoLayout->addWidget(_tabs, 1);
    _paginas->addWidget(_conteudo);
    _paginas->setCurrentWidget(vazioPagina);
}

void PainelDetalhe::setProcesso(ProcessoAberto *processo)
{
    // Without this the former process would go on redrawing the panel, and setting the same one
    // twice would connect each slot twice. The tabs' own connections are not affected.
    if (_processo) {
        disconnect(_processo, nullptr, this, nullptr);
    }
    _processo = processo;
    _desenho->setProcesso(processo);
    if (_processo) {
        connect(_processo, &ProcessoAberto::detailChanged, this, &PainelDetalhe::renderDetalhe);
        connect(_processo, &ProcessoAberto::r01Changed, this, &PainelDetalhe::renderR01);
        connect(_processo, &ProcessoAberto::drawingsChanged, this, &PainelDetalhe::renderDesenhos);
        connect(_processo, &ProcessoAberto::logChanged, this, &PainelDetalhe::renderLog);
    }
    renderDetalhe();
    // renderDetalhe draws the log only with the content page, so this call replaces the former
    // process's history in the other cases too.
    renderLog();
}

void PainelDetalhe::renderDetalhe()
{
    // Taken before the switch, so that arriving on the content page can be told from a redraw of
    // it. A redraw leaves the operator's tab alone.
    QWidget *antes = _paginas->currentWidget();
    QWidget *pagina = nullptr;
    if (_processo && _processo->carregandoDetalhe()) {
        pagina = _carregando;
    } else if (_processo && _processo->detalhe()) {
        pagina = _conteudo;
        _resumo->render(_processo->processo());
        const std::optional<QDateTime> &guardado = _processo->detalheGuardadoEm();
        if (guardado) {
            _desatualizado->setText(AppLocalizationsScope::of(this).staleData(*guardado));
        }
        _desatualizado->setVisible(guardado.has_value());
    } else {
        pagina = _vazio->parentWidget();
        // A process whose detail could not be read is not "no process selected".
        const AppLocalizations &l10n = AppLocalizationsScope::of(this);
        _vazio->setMessage(_processo && _processo->detalheFalhou() ? l10n.detailLoadFailed()
                                                                   : l10n.selectProcessHint());
    }
    // Must come before the renders below: renderR01 draws nothing unless the content page is
    // already current.
    _paginas->setCurrentWidget(pagina);
    if (pagina == _conteudo) {
        if (antes != _conteudo) {
            // Shown anew: the tab set starts on the drawing, and the drawing on the first sheet.
            _tabs->setCurrentIndex(0);
            _desenho->reiniciar();
        }
        _desenho->render();
        _pecas->render(*_processo->detalhe());
        renderR01();
        renderLog();
    }
}

// The drawing is rendered too because its action bar shows the R01 status. A change that arrives
// while another page is up is skipped, and renderDetalhe catches up when the content appears.
void PainelDetalhe::renderR01()
{
    if (_paginas->currentWidget() == _conteudo && _processo && _processo->detalhe()) {
        _r01->render(*_processo->detalhe(), _processo->carregandoR01(), _processo->erroR01());
        _desenho->render();
    }
}

void PainelDetalhe::renderDesenhos()
{
    if (_paginas->currentWidget() == _conteudo) {
        _desenho->render();
    }
}

// There is no page check, as the log is read from the process and not from its detail. Without a
// process the tab gets an empty list, not loading and with no error.
void PainelDetalhe::renderLog()
{
    if (_processo) {
        _historico->render(_processo->logs(), _processo->carregandoLog(), _processo->erroLog());
    } else {
        _historico->render({}, false, std::nullopt);
    }
}

// Draws from the send state last given to the drawing panel by setEnvio, so that has to be called
// first for new flags to appear.
void PainelDetalhe::renderEnvio()
{
    if (_paginas->currentWidget() == _conteudo) {
        _desenho->render();
    }
}
