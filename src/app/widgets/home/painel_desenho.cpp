/*
 * Draws the sheets of the open process, with a bar of actions and send progress beneath them.
 * PainelDesenho::render rebuilds the sheet tabs when the sheet numbers change, picks the SVG for
 * the chosen tab, then hands the R01 state and the stored send flags to the footer. The footer
 * keeps these as texts and properties, and its setters end in one hand-made layout pass, _dispor.
 * Clicks travel the other way as signals, so nothing here starts or stops a send itself.
 */
#include "widgets/home/painel_desenho.h"

#include "l10n/app_localizations.h"
#include "screens/home/processo_aberto.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/button_spinner.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/svg_view.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The two properties are there for style sheet selectors, and are set before the button is first
// shown because Qt does not restyle a widget when a dynamic property changes later.
QPushButton *footerButton(const QString &name, const QIcon &icon, const QString &text, const char *variant,
                          QWidget *parent)
{
    auto *b = new QPushButton(icon, text, parent);
    b->setObjectName(name);
    b->setProperty("variant", QString::fromLatin1(variant));
    b->setProperty("compact", true);
    b->setIconSize(QSize(18, 18));
    b->setMinimumHeight(36);
    return b;
}

} // namespace

R01Status::R01Status(QWidget *parent)
    : QWidget(parent)
    , _icone(new QLabel(this))
    , _texto(new ElidedLabel(this))
{
    setObjectName(QStringLiteral("r01Status"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _icone->setFixedSize(20, 20);
    row->addWidget(_icone);
    _texto->setObjectName(QStringLiteral("r01StatusTexto"));
    row->addWidget(_texto, 1);
}

// Content wins over the load flags: a detail that has R01 shows valid or invalid even while a
// reload runs or after one failed. Without content, loading is tested before failure, and only
// with both flags false does the line say there is no R01.
void R01Status::render(const ProcessoDetalhe &detalhe)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    QIcon icon;
    if (!detalhe.r01Conteudo() && _carregando) {
        icon = Icons::infoOutline(Theme::neutralIcon);
        _texto->setFullText(l10n.loading());
    } else if (!detalhe.r01Conteudo() && _falhou) {
        icon = Icons::infoOutline(Theme::tabError);
        _texto->setFullText(l10n.tabLoadFailed());
    } else if (!detalhe.r01Conteudo()) {
        icon = Icons::infoOutline(Theme::neutralIcon);
        _texto->setFullText(l10n.noR01());
    } else if (detalhe.r01Valido()) {
        icon = Icons::checkCircle(Theme::success);
        _texto->setFullText(l10n.r01Valid());
    } else {
        icon = Icons::infoOutline(Theme::neutralIcon);
        _texto->setFullText(l10n.r01Invalid());
    }
    _icone->setPixmap(icon.pixmap(20, 20));
}

// Stores the flags without redrawing, so it has to run before render; PainelDesenho::render keeps
// that order.
void R01Status::setCarga(bool carregando, bool falhou)
{
    _carregando = carregando;
    _falhou = falhou;
}

QString R01Status::texto() const { return _texto->fullText(); }

DesenhoFooter::DesenhoFooter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desenhoFooter"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desenhoFooter { background: %1; border-top: 1px solid %2; }"
                                 "QPushButton[compact=\"true\"] { padding: 6px 12px; border-radius: 18px; }")
                      .arg(Theme::surface.name(), Theme::outline.name()));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _status = new R01Status(this);
    _progressoTexto = new ElidedLabel(this);
    _progressoTexto->setObjectName(QStringLiteral("envioProgressoTexto"));
    _progressoTexto->hide();
    _progresso = new QProgressBar(this);
    _progresso->setObjectName(QStringLiteral("envioProgresso"));
    _progresso->setRange(0, 1000);
    _progresso->setTextVisible(false);
    _progresso->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                             "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                                  .arg(Theme::primaryContainer.name(), Theme::primary.name()));
    _progresso->hide();
    _parar = new QPushButton(l10n.stopSend(), this);
    _parar->setObjectName(QStringLiteral("pararEnvioButton"));
    _parar->setProperty("variant", QStringLiteral("text"));
    _parar->setAutoDefault(false);
    _parar->setStyleSheet(QStringLiteral("QPushButton { padding: 0 10px; min-height: 0; color: %1; font-weight: 600; }")
                              .arg(Theme::failure.name()));
    _parar->hide();

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("desenhoBotoes"));
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    _recarregar = footerButton(QStringLiteral("recarregarButton"), Icons::refresh(Theme::primary), l10n.reload(),
                               "outlined", row);
    _ampliar = footerButton(QStringLiteral("ampliarButton"), Icons::openFull(Theme::primary), l10n.enlargeCut(),
                            "outlined", row);
    _alterarEstado = footerButton(QStringLiteral("alterarEstadoButton"), Icons::rule(Theme::disabledText),
                                  l10n.changeStatus(), "outlined", row);
    _alterarEstado->setToolTip(l10n.changeStatusUnavailable());
    _alterarEstado->setEnabled(false);
    _enviar = footerButton(QStringLiteral("enviar_mesa_button"), Icons::send(Theme::onPrimary), l10n.sendToTable(),
                           "filled", row);
    for (QPushButton *b : {_recarregar, _ampliar, _alterarEstado, _enviar}) {
        b->setProperty("rotulo", b->text());
        buttons->addWidget(b);
    }
    _botoesScroll = new QScrollArea(this);
    _botoesScroll->setObjectName(QStringLiteral("desenhoBotoesScroll"));
    _botoesScroll->setFrameShape(QFrame::NoFrame);
    _botoesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _botoesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With resizing off, the scroll area leaves the row at its own size, which lets it overflow
    // and scroll. In return the row needs an adjustSize after its contents change, as in render
    // and _dispor.
    _botoesScroll->setWidgetResizable(false);
    _botoesScroll->setWidget(row);
    row->adjustSize();
    _botoesScroll->resize(row->sizeHint().width(), row->sizeHint().height());

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCompacto(false);

    _enviarSpinner = new ButtonSpinner(_enviar, Theme::onPrimary);
    connect(_recarregar, &QPushButton::clicked, this, &DesenhoFooter::recarregar);
    connect(_ampliar, &QPushButton::clicked, this, &DesenhoFooter::alternarMaximizado);
    connect(_enviar, &QPushButton::clicked, this, &DesenhoFooter::enviar);
    connect(_parar, &QPushButton::clicked, this, &DesenhoFooter::pararEnvio);
}

void DesenhoFooter::setCompacto(bool compacto)
{
    if (_compacto != compacto) {
        _compacto = compacto;
        updateGeometry();
    }
    _dispor();
}

bool DesenhoFooter::mostraStatus() const { return !_compacto && width() >= larguraComStatus; }

void DesenhoFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _dispor();
}

// Strip, scroll area and a margin above and below: with no strip and a 36 px row, 0 + 36 + 16 =
// 52, or 48 when compact. The scroll area's height is the one the last _dispor set, so it includes
// a horizontal scroll bar when one was needed.
QSize DesenhoFooter::sizeHint() const
{
    const int v = _compacto ? 6 : 8;
    return {larguraComStatus, _alturaFaixa() + _botoesScroll->height() + 2 * v};
}

QSize DesenhoFooter::minimumSizeHint() const { return {0, sizeHint().height()}; }

// An empty text means no strip, so renderProgresso opens and closes it through the text. The
// "ativo" property is read instead of isVisible, which is false whenever a parent is hidden.
int DesenhoFooter::_alturaFaixa() const
{
    if (_progressoTexto->fullText().isEmpty()) {
        return 0;
    }
    return _parar->property("ativo").toBool() ? 30 : 22;
}

// Laid out by hand: the buttons keep their width on the right and the status takes what is left;
// the row scrolls only when the bar cannot hold it. A send's line (and bar) has a strip of its
// own above them.
void DesenhoFooter::_dispor()
{
    const bool status = mostraStatus();
    const int faixa = _alturaFaixa();
    const bool barra = faixa > 0 && _progresso->property("ativo").toBool();
    _status->setVisible(status);
    _progressoTexto->setVisible(faixa > 0);
    _progresso->setVisible(barra);
    const bool parar = faixa > 0 && _parar->property("ativo").toBool();
    _parar->setVisible(parar);
    QWidget *row = _botoesScroll->widget();
    const int margem = 12;
    const int espaco = 12;
    const int v = _compacto ? 6 : 8;
    const int room = qMax(0, width() - 2 * margem);
    // Where the labelled buttons do not fit, all but the send button keep only their icons (their
    // labels become tooltips), so the send button is always shown whole.
    _aplicarIcones(_larguraComRotulos() > room);
    row->adjustSize();
    const int rowWidth = row->sizeHint().width();
    // At a width of 700, room is 676. A 560 px row keeps its width, starts at 700 - 12 - 560 = 128
    // and leaves the status 676 - 560 - 12 = 104 px, ending 12 px before the buttons. Without the
    // status the scroll area takes the whole room.
    const int buttonsWidth = status ? qMin(rowWidth, qMax(0, room - espaco)) : room;
    const bool scrolls = buttonsWidth < rowWidth;
    const int h = row->height() + (scrolls ? _botoesScroll->horizontalScrollBar()->sizeHint().height() : 0);
    // Compared before the new geometry is set, while the old height can still be read. The
    // parent's layout is then asked to run again only for a real change, not after each resize.
    const bool alterouAltura = _botoesScroll->height() != h || faixa != _faixaDisposta;
    _faixaDisposta = faixa;
    if (faixa > 0) {
        // "Parar envio" keeps the strip's right end; the line and the bar share the rest.
        const int botao = parar ? _parar->sizeHint().width() : 0;
        if (parar) {
            _parar->setGeometry(margem + room - botao, v, botao, faixa - 4);
        }
        // With room 676 and a 90 px stop button, resto is 676 - 90 - 12 = 574. A 300 px line then
        // leaves 574 - 300 - 12 = 262 px for the bar. The cap of two thirds, here 382, keeps a
        // long line from taking the bar's place.
        const int resto = qMax(0, room - (parar ? botao + espaco : 0));
        // The line keeps the width of its longest form for this send, so the bar does not move.
        const int linha = barra ? qMin(_larguraLinha, resto * 2 / 3) : resto;
        _progressoTexto->setGeometry(margem, v, linha, faixa - 4);
        if (barra) {
            _progresso->setGeometry(margem + linha + espaco, v + (faixa - 4) / 2 - 2, qMax(0, resto - linha - espaco),
                                    4);
        }
    }
    const int top = v + faixa;
    _botoesScroll->setGeometry(status ? width() - margem - buttonsWidth : margem, top, buttonsWidth, h);
    if (status) {
        const int statusWidth = qMax(0, room - buttonsWidth - espaco);
        _status->setGeometry(margem, top + (row->height() - 20) / 2, statusWidth, 20);
    }
    if (alterouAltura) {
        updateGeometry();
    }
}

// Estimates the labelled width in either mode: a button with blank text gets its label's width
// plus 6 px added back. Measuring the current row instead would find that it fits as soon as the
// labels are gone, and the bar would flip between modes. Spacing after the last button is taken
// off, so hints of 100, 110, 130 and 120 give 492 - 8 = 484.
int DesenhoFooter::_larguraComRotulos() const
{
    int largura = 0;
    for (QPushButton *b : {_recarregar, _ampliar, _alterarEstado, _enviar}) {
        largura += b->sizeHint().width() + 8;
        if (b->text().isEmpty()) {
            largura += b->fontMetrics().horizontalAdvance(b->property("rotulo").toString()) + 6;
        }
    }
    return largura - 8;
}

// The early return keeps layout passes from setting the same texts again. The change-status button
// keeps the tooltip given in the constructor, so only its text and accessible name are touched.
void DesenhoFooter::_aplicarIcones(bool icones)
{
    if (icones == _icones) {
        return;
    }
    _icones = icones;
    for (QPushButton *b : {_recarregar, _ampliar, _alterarEstado}) {
        const QString rotulo = b->property("rotulo").toString();
        b->setText(icones ? QString() : rotulo);
        b->setAccessibleName(rotulo);
        if (b != _alterarEstado) {
            b->setToolTip(icones ? rotulo : QString());
        }
    }
}

void DesenhoFooter::render(const ProcessoDetalhe &detalhe, bool podeEnviar, bool enviando, bool maximizado)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    _status->render(detalhe);
    // The stored label is replaced first and the visible text follows from it, staying blank in
    // icon-only mode; setting the text directly would bring a label back there.
    _ampliar->setProperty("rotulo", maximizado ? l10n.splitView() : l10n.enlargeCut());
    _ampliar->setText(_icones ? QString() : _ampliar->property("rotulo").toString());
    _ampliar->setIcon(maximizado ? Icons::closeFull(Theme::primary) : Icons::openFull(Theme::primary));
    _enviar->setEnabled(podeEnviar);
    _enviarSpinner->show(enviando, enviando ? l10n.sending() : l10n.sendToTable(), Icons::send(Theme::onPrimary));
    _botoesScroll->widget()->adjustSize();
    _dispor();
}

// Texts and properties come first, as the closing _dispor reads them to decide what is visible.
// `podeParar` counts only together with a reading, so the print-queue line has no stop button.
// With neither reading nor queue, the text is emptied and the strip closes.
void DesenhoFooter::renderProgresso(const std::optional<SendProgressReading> &progresso, bool filaImpressao,
                                    bool podeParar)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    if (progresso) {
        _progressoTexto->setFullText(
            l10n.sendProgress(progresso->onLine, progresso->total, progresso->bytesPerSecond, progresso->secondsLeft));
        // 1500 of 4000 gives 375 on the bar's 0 to 1000 range. Multiplying first keeps the integer
        // division from yielding 0 until the end, and a total of zero shows an empty bar instead
        // of dividing by it.
        _progresso->setValue(progresso->total > 0 ? int(progresso->onLine * 1000 / progresso->total) : 0);
        // The sample line uses the total for both counts, so its width depends on the size of the
        // send and not on how far it has got.
        _larguraLinha = _progressoTexto->fontMetrics().horizontalAdvance(
                            l10n.sendProgress(progresso->total, progresso->total, 88888.0, 88))
                        + 4;
    } else {
        _progressoTexto->setFullText(filaImpressao ? l10n.sendingToPrintQueue() : QString());
    }
    _progresso->setProperty("ativo", progresso.has_value());
    _parar->setProperty("ativo", progresso.has_value() && podeParar);
    _dispor();
}

PainelDesenho::PainelDesenho(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("painelDesenho"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("chapaStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#chapaStrip { background: %1; }").arg(Theme::surface.name()));
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 4, 8, 0);
    _chapaTabs = new QTabBar(strip);
    _chapaTabs->setObjectName(QStringLiteral("chapaTabs"));
    _chapaTabs->setExpanding(false);
    _chapaTabs->setUsesScrollButtons(true);
    _chapaTabs->setDocumentMode(true);
    _chapaTabs->setDrawBase(false);
    stripLayout->addWidget(_chapaTabs, 1);
    layout->addWidget(strip);

    _svgView = new SvgView(this);
    layout->addWidget(_svgView, 1);
    _footer = new DesenhoFooter(this);
    layout->addWidget(_footer);

    connect(_chapaTabs, &QTabBar::currentChanged, this, [this] { _mostrarChapa(); });
}

void PainelDesenho::setProcesso(ProcessoAberto *processo) { _processo = processo; }

// The copy is kept for the next render. Until that runs, the send button, its spinner and the
// maximise button stay as they were; only the strip follows here.
void PainelDesenho::setEnvio(const SituacaoEnvio &envio)
{
    _envio = envio;
    _renderProgresso();
}

void PainelDesenho::_renderProgresso()
{
    _footer->renderProgresso(_envio.progresso, _envio.filaImpressao, _envio.podeParar);
}

QList<qint64> PainelDesenho::chapasMostradas(const ProcessoDetalhe &detalhe)
{
    QList<qint64> chapas;
    for (const ProcessoChapa &chapa : detalhe.chapas()) {
        chapas.append(chapa.chapaNo());
    }
    if (chapas.isEmpty()) {
        chapas.append(1);
    }
    return chapas;
}

// The first entry with the sheet's number is returned even if its SVG is blank; the preview is
// used only when no entry has that number.
QString PainelDesenho::desenhoDaChapa(const ProcessoDetalhe &detalhe, qint64 chapaNo)
{
    for (const ProcessoChapaSvg &svg : detalhe.chapaSvgs()) {
        if (svg.chapaNo() == chapaNo) {
            return svg.svg();
        }
    }
    return detalhe.previewSvg();
}

void PainelDesenho::reiniciar()
{
    if (_chapaTabs->count() > 0) {
        _chapaTabs->setCurrentIndex(0);
    }
}

void PainelDesenho::render()
{
    if (!_processo || !_processo->detalhe()) {
        return;
    }
    const ProcessoDetalhe &detalhe = *_processo->detalhe();
    const QList<qint64> chapas = chapasMostradas(detalhe);
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    if (chapas != _chapas) {
        // The position is kept, not the sheet number: with index 2 chosen, a new list of three
        // stays on its third tab, while a list of two falls back to the first. An empty tab bar
        // reports -1, which also ends at 0.
        const int escolhida = _chapaTabs->currentIndex();
        // Removing and adding tabs emits currentChanged, which would run _mostrarChapa while
        // _chapas still holds the old list. The block lasts through setCurrentIndex too, so the
        // drawing depends on the explicit call further down.
        const QSignalBlocker block(_chapaTabs);
        while (_chapaTabs->count() > 0) {
            _chapaTabs->removeTab(0);
        }
        for (qint64 chapa : chapas) {
            _chapaTabs->addTab(l10n.sheetNumber(chapa));
        }
        _chapas = chapas;
        _chapaTabs->setCurrentIndex(escolhida >= 0 && escolhida < chapas.size() ? escolhida : 0);
    }
    // A blank drawing is "no drawing" only once the sheets' drawings have been read.
    _svgView->setMensagemSemSvg(_processo->carregandoDesenhos() ? l10n.loading()
                                : _processo->desenhosFalharam() ? l10n.tabLoadFailed()
                                                                : l10n.noSvg());
    _mostrarChapa();
    _footer->status()->setCarga(_processo->carregandoR01(), _processo->erroR01().has_value());
    _footer->render(detalhe, _envio.podeEnviar, _envio.enviando, _envio.maximizado);
    _renderProgresso();
}

void PainelDesenho::_mostrarChapa()
{
    if (!_processo || !_processo->detalhe()) {
        return;
    }
    const int index = qMax(0, _chapaTabs->currentIndex());
    _svgView->setSvg(desenhoDaChapa(*_processo->detalhe(), _chapas.value(index, 1)));
}

// The test uses the whole panel's height, which the footer's own change of size does not alter, so
// the two modes cannot chase each other. At 259 the bar is compact, at 260 it is not.
void PainelDesenho::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _footer->setCompacto(height() < alturaCompacta);
}
