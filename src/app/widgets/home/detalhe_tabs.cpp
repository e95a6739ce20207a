/*
 * Builds the views of a process's pieces, R01 text and send log once in their constructors, then
 * only fills, shows or hides them in render. The R01 and log tabs share one pattern: a status line
 * on top, then either the content or a note that there is none, both hidden until the first
 * render. An error or a load in progress holds the note back, while data already present stays
 * visible. The tabs load nothing themselves: the status line's reload request is passed on as the
 * tab's own recarregar signal. The R01 text is shown through visivel and copied through original,
 * which must stay exact opposites.
 */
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

// Moves the table into a new card, which becomes its parent whatever parent it was made with. An
// empty title adds no label, as the log tab uses it.
QWidget *caixaTitulada(const QString &titulo, TabelaDados *tabela, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setProperty("role", QStringLiteral("card"));
    // A plain QWidget needs this attribute to paint a background that comes from a style sheet.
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

// Both pieces tables share these nine columns. PecasTab::render fills its rows by position, so a
// column added or moved here needs the same change there.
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
    // Added to the surface as soon as it is made, so a tab has to call this before it adds its
    // content for the line to be on top.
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
    // Only plain text is put on the clipboard, so the symbols and the line-height format of the
    // view do not go along with a copy.
    QMimeData *createMimeDataFromSelection() const override
    {
        auto *dados = new QMimeData;
        dados->setText(R01Tab::original(textCursor().selection().toPlainText()));
        return dados;
    }
};

// Keeps a missing value apart from a zero: 0 gives "0", an empty optional gives the `none` text.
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
    _colocadas = tabelaPecas(l10n, this);
    _colocadas->setObjectName(QStringLiteral("pecasColocadas"));
    _naoColocadas = tabelaPecas(l10n, this);
    _naoColocadas->setObjectName(QStringLiteral("pecasNaoColocadas"));
    surface->conteudo()->addWidget(caixaTitulada(l10n.placedPieces(), _colocadas, surface->widget()));
    surface->conteudo()->addSpacing(18);
    surface->conteudo()->addWidget(caixaTitulada(l10n.notPlacedPieces(), _naoColocadas, surface->widget()));
    // The stretch takes the spare height, so short tables stay together at the top.
    surface->conteudo()->addStretch(1);
}

// One pass splits the pieces by colocada(), so each table keeps the order of the detail. Both
// tables are set even when their list is empty, so that they follow the new detail together.
void PecasTab::render(const ProcessoDetalhe &detalhe)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    const QString none = l10n.noValue();
    QList<QStringList> sim;
    QList<QStringList> nao;
    for (const ProcessoPeca &p : detalhe.pecas()) {
        // The cells follow the column order of tabelaPecas. Position, sheet and reason may be
        // missing and then show the "no value" text.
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
    _colocadas->setLinhas(sim);
    _naoColocadas->setLinhas(nao);
}

R01Tab::R01Tab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("r01Tab"));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    TabSurface *surface = TabSurface::filling(this);
    QWidget *canvas = surface->widget();

    _status = linhaEstado(surface, l10n.loadingR01(), l10n.reloadR01(), QStringLiteral("r01StatusLinha"),
                          QStringLiteral("recarregarR01Button"));
    // Signal to signal: the tab only forwards the request, and whoever owns it loads again and
    // calls render.
    connect(_status, &ErroAba::recarregarPedido, this, &R01Tab::recarregar);

    _conteudo = new QWidget(canvas);
    auto *conteudoLayout = new QVBoxLayout(_conteudo);
    conteudoLayout->setContentsMargins(0, 0, 0, 0);
    conteudoLayout->setSpacing(14);
    auto *tilesBox = new QWidget(_conteudo);
    auto *tiles = new FlowLayout(tilesBox, 10);
    _nome = new InfoTile(l10n.r01Name(), tilesBox);
    _nome->setObjectName(QStringLiteral("r01Nome"));
    _tamanho = new InfoTile(l10n.r01Size(), tilesBox);
    _tamanho->setObjectName(QStringLiteral("r01Tamanho"));
    _stx = new InfoTile(l10n.stxBlocks(), tilesBox);
    _stx->setObjectName(QStringLiteral("r01Stx"));
    _etx = new InfoTile(l10n.etxBlocks(), tilesBox);
    _etx->setObjectName(QStringLiteral("r01Etx"));
    for (InfoTile *tile : {_nome, _tamanho, _stx, _etx}) {
        tiles->addWidget(tile);
    }
    conteudoLayout->addWidget(tilesBox);

    _texto = new R01Texto(_conteudo);
    _texto->setObjectName(QStringLiteral("r01Texto"));
    _texto->setReadOnly(true);
    // Must come after setReadOnly, which resets these flags and leaves selection by mouse only;
    // this adds the keyboard.
    _texto->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Each line of the file stays one line on screen, and long ones are reached with the
    // horizontal bar.
    _texto->setLineWrapMode(QTextEdit::NoWrap);
    _texto->setAcceptRichText(false);
    // No vertical bar is needed because render gives the widget the height of the whole text.
    _texto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont mono(QStringLiteral("Consolas"));
    // Without an exact Consolas the system's fixed-width font is used, so the columns of the text
    // still line up.
    if (!QFontInfo(mono).exactMatch()) {
        mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12); // 12.5 px: set in points below where the font allows fractions
    // 12.5 * 72 / 96 = 9.375 points, which is 12.5 px at 96 dpi. QFont keeps only the size set
    // last, so this call replaces the 12 px above.
    mono.setPointSizeF(12.5 * 72.0 / 96.0);
    _texto->setFont(mono);
    _texto->setStyleSheet(
        QStringLiteral("QTextEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 8px; }")
            .arg(Theme::surface.name(), Theme::outline.name()));
    conteudoLayout->addWidget(_texto);
    surface->conteudo()->addWidget(_conteudo);

    _semR01 = new QLabel(l10n.noR01(), canvas);
    _semR01->setObjectName(QStringLiteral("semR01"));
    surface->conteudo()->addWidget(_semR01);
    surface->conteudo()->addStretch(1);
    // Before the first render nothing is known about the process, so neither the text nor the note
    // may show.
    _conteudo->hide();
    _semR01->hide();
}

// Text that is present stays on screen during a reload or after an error, with only the status
// line changing. Without text, the note appears only once loading has ended without an error;
// until then the status line stands alone.
void R01Tab::render(const ProcessoDetalhe &detalhe, bool carregando, const std::optional<QString> &erro)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _status->render(erro, carregando);
    const std::optional<QString> &r01 = detalhe.r01Conteudo();
    if (r01 && !r01->isEmpty()) {
        _nome->setValor(detalhe.r01Nome().value_or(l10n.r01NotAvailable()));
        _tamanho->setValor(l10n.bytesValue(r01->size()));
        _stx->setValor(QString::number(detalhe.quantidadeStx()));
        _etx->setValor(QString::number(detalhe.quantidadeEtx()));
        const QString mostrado = visivel(*r01);
        // The editor turns "\r\n" into one line break and gives it back as "\n", so "A\r\nB" reads
        // back as "A\nB". The comparison makes the same change first; otherwise a text with such
        // line ends would look new at each render and be set again, losing the user's selection.
        if (_texto->toPlainText() != visivel(QString(*r01).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))) {
            _texto->setPlainText(mostrado);
            // Line height 1.35 over the whole text.
            QTextCursor cursor(_texto->document());
            cursor.select(QTextCursor::Document);
            QTextBlockFormat format;
            // Proportional heights are percentages, so 135 means 1.35 lines. Setting the text
            // makes new blocks, which is why the format is applied again each time.
            format.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
            cursor.mergeBlockFormat(format);
            // A new text is shown from its start.
            _texto->moveCursor(QTextCursor::Start);
        }
        // Worked out at each render, even for an unchanged text. Room for the horizontal bar is
        // always included, since with the vertical bar off any missing height would hide the last
        // lines.
        const int h = int(_texto->document()->size().height()) + 2 * _texto->frameWidth() + 18
                      + _texto->horizontalScrollBar()->sizeHint().height();
        _texto->setFixedHeight(h);
        _conteudo->show();
        _semR01->hide();
    } else {
        _conteudo->hide();
        _semR01->setVisible(!erro && !carregando);
    }
}

// Works on a copy and replaces one character by one, so the length stays the same. Codes below
// 0x20 move up by 0x2400, for example 0x02 to 0x2402; 0x7F does not fit that offset and has its
// own symbol, 0x2421. Tab, CR and LF stay, since they lay out the text.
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

// Takes the offset off again, for example 0x2403 to 0x03. The symbols for tab, LF and CR are left
// alone because visivel never makes them, and so is 0x2420, the one for space. A character
// exempted in one function must be exempted in the other.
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

    _status = linhaEstado(surface, l10n.loadingHistory(), l10n.reloadHistory(), QStringLiteral("logStatusLinha"),
                          QStringLiteral("recarregarLogButton"));
    connect(_status, &ErroAba::recarregarPedido, this, &HistoricoTab::recarregar);

    TabelaDados::Medidas medidas;
    medidas.larguraMinima = 1180;
    medidas.larguraFixa = 700;
    medidas.flexivelMinima = 420;
    medidas.alturaCabecalho = 40;
    medidas.alturaMinimaLinha = 46;
    medidas.alturaMaximaLinha = 104;
    medidas.tamanhoFonte = 12;
    _tabela = new TabelaDados({{l10n.columnDateTime(), 132},
                               {l10n.columnProcess(), 76},
                               {l10n.columnAction(), 126},
                               {l10n.columnResult(), 92},
                               {l10n.columnPortPrinter(), 144},
                               {l10n.columnMessage(), 0, 5}},
                              medidas, canvas);
    _tabela->setObjectName(QStringLiteral("logTabela"));
    // The table sits in a card without a title. Render hides and shows this card, not the table,
    // so no empty frame is left behind.
    _caixa = caixaTitulada(QString(), _tabela, canvas);
    surface->conteudo()->addWidget(_caixa);
    _vazio = new QLabel(l10n.noSendLog(), canvas);
    _vazio->setObjectName(QStringLiteral("semLog"));
    surface->conteudo()->addWidget(_vazio);
    surface->conteudo()->addStretch(1);
    _caixa->hide();
    _vazio->hide();
}

// An empty list hides the card and returns early, leaving the old rows in the hidden table until
// entries arrive. A list with entries is shown even while loading or after an error.
void HistoricoTab::render(const QList<ProcessoLog> &logs, bool carregando, const std::optional<QString> &erro)
{
    _status->render(erro, carregando);
    if (logs.isEmpty()) {
        _caixa->hide();
        _vazio->setVisible(!erro && !carregando);
        return;
    }
    QList<QStringList> linhas;
    QStringList dicas;
    for (const ProcessoLog &log : logs) {
        const QString mensagem = log.mensagemExibicao();
        linhas.append({log.dataTimeFormatada(), QString::number(log.processoId()), log.acao(), log.resultadoExibicao(),
                       log.portaExibicao(), mensagem});
        // One tip per row, in the same order, so a row without a message still adds an empty one.
        // A message of " - " trims to "-" and counts as none; the cell itself keeps the message as
        // it came.
        const QString dica = mensagem.trimmed();
        dicas.append(dica.isEmpty() || dica == QLatin1String("-") ? QString() : dica);
    }
    _tabela->setLinhas(linhas, dicas);
    _vazio->hide();
    _caixa->show();
}
