#include "widgets/home/detalhe_tabs.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/tab_surface.h"
#include "widgets/common/tabela_dados.h"
#include "widgets/theme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QWidget *caixaTitulada(const QString &titulo, TabelaDados *tabela, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setProperty("role", QStringLiteral("card"));
    box->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(1, 12, 1, 1);
    layout->setSpacing(10);
    if (!titulo.isEmpty()) {
        auto *label = new QLabel(titulo, box);
        label->setContentsMargins(TabelaDados::espaco, 0, 0, 0);
        QFont f = label->font();
        f.setWeight(QFont::Bold);
        label->setFont(f);
        layout->addWidget(label);
    }
    tabela->setParent(box);
    layout->addWidget(tabela);
    return box;
}

TabelaDados *tabelaPecas(const AppLocalizations &l10n, QWidget *parent)
{
    return new TabelaDados({{l10n.columnPosition(), 48},
                            {l10n.columnOrder(), 68},
                            {l10n.columnMaterial(), 86},
                            {l10n.columnWidth(), 74},
                            {l10n.columnHeight(), 74},
                            {l10n.columnSheet(), 60},
                            {l10n.columnRotated(), 66},
                            {l10n.columnPlaced(), 78},
                            {l10n.columnReason(), 0, 2}},
                           TabelaDados::Medidas{}, parent);
}

// The status line at the top of a tab that loads on its own.
ErroAba *linhaEstado(TabSurface *surface, const QString &carregando, const QString &recarregar, const QString &nome,
                     const QString &nomeBotao)
{
    auto *status = new ErroAba(carregando, recarregar, surface->widget());
    status->setObjectName(nome);
    status->recarregar()->setObjectName(nomeBotao);
    surface->conteudo()->addWidget(status);
    return status;
}

// The R01 text with its control characters shown; a copy gives the file's characters back.
class R01Texto final : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    QMimeData *createMimeDataFromSelection() const override
    {
        auto *dados = new QMimeData;
        dados->setText(R01Tab::original(textCursor().selection().toPlainText()));
        return dados;
    }
};

QString opcional(const std::optional<qint64> &value, const QString &none)
{
    return value ? QString::number(*value) : none;
}

} // namespace

PecasTab::PecasTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pecasTab"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    TabSurface *surface = TabSurface::filling(this);
    colocadas_ = tabelaPecas(l10n, this);
    colocadas_->setObjectName(QStringLiteral("pecasColocadas"));
    naoColocadas_ = tabelaPecas(l10n, this);
    naoColocadas_->setObjectName(QStringLiteral("pecasNaoColocadas"));
    surface->conteudo()->addWidget(caixaTitulada(l10n.placedPieces(), colocadas_, surface->widget()));
    surface->conteudo()->addSpacing(18);
    surface->conteudo()->addWidget(caixaTitulada(l10n.notPlacedPieces(), naoColocadas_, surface->widget()));
    surface->conteudo()->addStretch(1);
}

void PecasTab::render(const ProcessoDetalhe &detalhe)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const QString none = l10n.noValue();
    QList<QStringList> sim;
    QList<QStringList> nao;
    for (const ProcessoPeca &p : detalhe.pecas()) {
        QStringList row{opcional(p.posNo(), none),
                        QString::number(p.pedidoId()),
                        p.materialCodigo(),
                        QString::number(p.larguraMM()),
                        QString::number(p.alturaMM()),
                        opcional(p.chapaNo(), none),
                        p.rodado() ? l10n.yes() : l10n.no(),
                        p.colocada() ? l10n.yes() : l10n.no(),
                        p.motivoNaoColocada().value_or(none)};
        (p.colocada() ? sim : nao).append(row);
    }
    colocadas_->setLinhas(sim);
    naoColocadas_->setLinhas(nao);
}

R01Tab::R01Tab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("r01Tab"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    TabSurface *surface = TabSurface::filling(this);
    QWidget *canvas = surface->widget();

    status_ = linhaEstado(surface, l10n.loadingR01(), l10n.reloadR01(), QStringLiteral("r01StatusLinha"),
                          QStringLiteral("recarregarR01Button"));
    connect(status_, &ErroAba::recarregarPedido, this, &R01Tab::recarregar);

    conteudo_ = new QWidget(canvas);
    auto *conteudoLayout = new QVBoxLayout(conteudo_);
    conteudoLayout->setContentsMargins(0, 0, 0, 0);
    conteudoLayout->setSpacing(14);
    auto *tilesBox = new QWidget(conteudo_);
    auto *tiles = new FlowLayout(tilesBox, 10);
    nome_ = new InfoTile(l10n.r01Name(), tilesBox);
    nome_->setObjectName(QStringLiteral("r01Nome"));
    tamanho_ = new InfoTile(l10n.r01Size(), tilesBox);
    tamanho_->setObjectName(QStringLiteral("r01Tamanho"));
    stx_ = new InfoTile(l10n.stxBlocks(), tilesBox);
    stx_->setObjectName(QStringLiteral("r01Stx"));
    etx_ = new InfoTile(l10n.etxBlocks(), tilesBox);
    etx_->setObjectName(QStringLiteral("r01Etx"));
    for (InfoTile *tile : {nome_, tamanho_, stx_, etx_}) {
        tiles->addWidget(tile);
    }
    conteudoLayout->addWidget(tilesBox);

    texto_ = new R01Texto(conteudo_);
    texto_->setObjectName(QStringLiteral("r01Texto"));
    texto_->setReadOnly(true);
    texto_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texto_->setLineWrapMode(QTextEdit::NoWrap);
    texto_->setAcceptRichText(false);
    texto_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont mono(QStringLiteral("Consolas"));
    if (!QFontInfo(mono).exactMatch()) {
        mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12); // 12.5 px: set in points below where the font allows fractions
    mono.setPointSizeF(12.5 * 72.0 / 96.0);
    texto_->setFont(mono);
    texto_->setStyleSheet(
        QStringLiteral("QTextEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 8px; }")
            .arg(Theme::surface.name(), Theme::outline.name()));
    conteudoLayout->addWidget(texto_);
    surface->conteudo()->addWidget(conteudo_);

    semR01_ = new QLabel(l10n.noR01(), canvas);
    semR01_->setObjectName(QStringLiteral("semR01"));
    surface->conteudo()->addWidget(semR01_);
    surface->conteudo()->addStretch(1);
    conteudo_->hide();
    semR01_->hide();
}

void R01Tab::render(const ProcessoDetalhe &detalhe, bool carregando, const std::optional<QString> &erro)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    status_->render(erro, carregando);
    const std::optional<QString> &r01 = detalhe.r01Conteudo();
    if (r01 && !r01->isEmpty()) {
        nome_->setValor(detalhe.r01Nome().value_or(l10n.r01NotAvailable()));
        tamanho_->setValor(l10n.bytesValue(r01->size()));
        stx_->setValor(QString::number(detalhe.quantidadeStx()));
        etx_->setValor(QString::number(detalhe.quantidadeEtx()));
        const QString mostrado = visivel(*r01);
        if (texto_->toPlainText() != visivel(QString(*r01).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))) {
            texto_->setPlainText(mostrado);
            // Line height 1.35 over the whole text.
            QTextCursor cursor(texto_->document());
            cursor.select(QTextCursor::Document);
            QTextBlockFormat format;
            format.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
            cursor.mergeBlockFormat(format);
            texto_->moveCursor(QTextCursor::Start);
        }
        const int h = int(texto_->document()->size().height()) + 2 * texto_->frameWidth() + 18
                      + texto_->horizontalScrollBar()->sizeHint().height();
        texto_->setFixedHeight(h);
        conteudo_->show();
        semR01_->hide();
    } else {
        conteudo_->hide();
        semR01_->setVisible(!erro && !carregando);
    }
}

QString R01Tab::visivel(const QString &r01)
{
    QString s = r01;
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F) {
            c = QChar(u == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + u));
        }
    }
    return s;
}

QString R01Tab::original(const QString &visivel)
{
    QString s = visivel;
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x2400 && u < 0x2420 && u != 0x2409 && u != 0x240A && u != 0x240D) {
            c = QChar(char16_t(u - 0x2400));
        } else if (u == 0x2421) {
            c = QChar(char16_t(0x7F));
        }
    }
    return s;
}

HistoricoTab::HistoricoTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("historicoTab"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    TabSurface *surface = TabSurface::filling(this);
    QWidget *canvas = surface->widget();

    status_ = linhaEstado(surface, l10n.loadingHistory(), l10n.reloadHistory(), QStringLiteral("logStatusLinha"),
                          QStringLiteral("recarregarLogButton"));
    connect(status_, &ErroAba::recarregarPedido, this, &HistoricoTab::recarregar);

    TabelaDados::Medidas medidas;
    medidas.larguraMinima = 1180;
    medidas.larguraFixa = 700;
    medidas.flexivelMinima = 420;
    medidas.alturaCabecalho = 40;
    medidas.alturaMinimaLinha = 46;
    medidas.alturaMaximaLinha = 104;
    medidas.tamanhoFonte = 12;
    tabela_ = new TabelaDados({{l10n.columnDateTime(), 132},
                               {l10n.columnProcess(), 76},
                               {l10n.columnAction(), 126},
                               {l10n.columnResult(), 92},
                               {l10n.columnPortPrinter(), 144},
                               {l10n.columnMessage(), 0, 5}},
                              medidas, canvas);
    tabela_->setObjectName(QStringLiteral("logTabela"));
    caixa_ = caixaTitulada(QString(), tabela_, canvas);
    surface->conteudo()->addWidget(caixa_);
    vazio_ = new QLabel(l10n.noSendLog(), canvas);
    vazio_->setObjectName(QStringLiteral("semLog"));
    surface->conteudo()->addWidget(vazio_);
    surface->conteudo()->addStretch(1);
    caixa_->hide();
    vazio_->hide();
}

void HistoricoTab::render(const QList<ProcessoLog> &logs, bool carregando, const std::optional<QString> &erro)
{
    status_->render(erro, carregando);
    if (logs.isEmpty()) {
        caixa_->hide();
        vazio_->setVisible(!erro && !carregando);
        return;
    }
    QList<QStringList> linhas;
    QStringList dicas;
    for (const ProcessoLog &log : logs) {
        const QString mensagem = log.mensagemExibicao();
        linhas.append({log.dataTimeFormatada(), QString::number(log.processoId()), log.acao(), log.resultadoExibicao(),
                       log.portaExibicao(), mensagem});
        const QString dica = mensagem.trimmed();
        dicas.append(dica.isEmpty() || dica == QLatin1String("-") ? QString() : dica);
    }
    tabela_->setLinhas(linhas, dicas);
    vazio_->hide();
    caixa_->show();
}
