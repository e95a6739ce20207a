#include "widgets/home/painel_desenho.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state.h"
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
    , icone_(new QLabel(this))
    , texto_(new ElidedLabel(this))
{
    setObjectName(QStringLiteral("r01Status"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    icone_->setFixedSize(20, 20);
    row->addWidget(icone_);
    texto_->setObjectName(QStringLiteral("r01StatusTexto"));
    row->addWidget(texto_, 1);
}

void R01Status::render(const ProcessoDetalhe &detalhe)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    QIcon icon;
    if (!detalhe.r01Conteudo() && carregando_) {
        icon = Icons::infoOutline(Theme::neutralIcon);
        texto_->setFullText(l10n.loading());
    } else if (!detalhe.r01Conteudo() && falhou_) {
        icon = Icons::infoOutline(Theme::tabError);
        texto_->setFullText(l10n.tabLoadFailed());
    } else if (!detalhe.r01Conteudo()) {
        icon = Icons::infoOutline(Theme::neutralIcon);
        texto_->setFullText(l10n.noR01());
    } else if (detalhe.r01Valido()) {
        icon = Icons::checkCircle(Theme::success);
        texto_->setFullText(l10n.r01Valid());
    } else {
        icon = Icons::infoOutline(Theme::neutralIcon);
        texto_->setFullText(l10n.r01Invalid());
    }
    icone_->setPixmap(icon.pixmap(20, 20));
}

void R01Status::setCarga(bool carregando, bool falhou)
{
    carregando_ = carregando;
    falhou_ = falhou;
}

QString R01Status::texto() const { return texto_->fullText(); }

DesenhoFooter::DesenhoFooter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desenhoFooter"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desenhoFooter { background: %1; border-top: 1px solid %2; }"
                                 "QPushButton[compact=\"true\"] { padding: 6px 12px; border-radius: 18px; }")
                      .arg(Theme::surface.name(), Theme::outline.name()));
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    status_ = new R01Status(this);
    progressoTexto_ = new ElidedLabel(this);
    progressoTexto_->setObjectName(QStringLiteral("envioProgressoTexto"));
    progressoTexto_->hide();
    progresso_ = new QProgressBar(this);
    progresso_->setObjectName(QStringLiteral("envioProgresso"));
    progresso_->setRange(0, 1000);
    progresso_->setTextVisible(false);
    progresso_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                             "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                                  .arg(Theme::primaryContainer.name(), Theme::primary.name()));
    progresso_->hide();
    parar_ = new QPushButton(l10n.stopSend(), this);
    parar_->setObjectName(QStringLiteral("pararEnvioButton"));
    parar_->setProperty("variant", QStringLiteral("text"));
    parar_->setAutoDefault(false);
    parar_->setStyleSheet(QStringLiteral("QPushButton { padding: 0 10px; min-height: 0; color: %1; font-weight: 600; }")
                              .arg(Theme::failure.name()));
    parar_->hide();

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("desenhoBotoes"));
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    recarregar_ = footerButton(QStringLiteral("recarregarButton"), Icons::refresh(Theme::primary), l10n.reload(),
                               "outlined", row);
    ampliar_ = footerButton(QStringLiteral("ampliarButton"), Icons::openFull(Theme::primary), l10n.enlargeCut(),
                            "outlined", row);
    alterarEstado_ = footerButton(QStringLiteral("alterarEstadoButton"), Icons::rule(Theme::disabledText),
                                  l10n.changeStatus(), "outlined", row);
    alterarEstado_->setToolTip(l10n.changeStatusUnavailable());
    alterarEstado_->setEnabled(false);
    enviar_ = footerButton(QStringLiteral("enviar_mesa_button"), Icons::send(Theme::onPrimary), l10n.sendToTable(),
                           "filled", row);
    for (QPushButton *b : {recarregar_, ampliar_, alterarEstado_, enviar_}) {
        b->setProperty("rotulo", b->text());
        buttons->addWidget(b);
    }
    botoesScroll_ = new QScrollArea(this);
    botoesScroll_->setObjectName(QStringLiteral("desenhoBotoesScroll"));
    botoesScroll_->setFrameShape(QFrame::NoFrame);
    botoesScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    botoesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    botoesScroll_->setWidgetResizable(false);
    botoesScroll_->setWidget(row);
    row->adjustSize();
    botoesScroll_->resize(row->sizeHint().width(), row->sizeHint().height());

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCompacto(false);

    enviarSpinner_ = new ButtonSpinner(enviar_, Theme::onPrimary);
    connect(recarregar_, &QPushButton::clicked, this, &DesenhoFooter::recarregar);
    connect(ampliar_, &QPushButton::clicked, this, &DesenhoFooter::alternarMaximizado);
    connect(enviar_, &QPushButton::clicked, this, &DesenhoFooter::enviar);
    connect(parar_, &QPushButton::clicked, this, &DesenhoFooter::pararEnvio);
}

void DesenhoFooter::setCompacto(bool compacto)
{
    if (compacto_ != compacto) {
        compacto_ = compacto;
        updateGeometry();
    }
    _dispor();
}

bool DesenhoFooter::mostraStatus() const { return !compacto_ && width() >= larguraComStatus; }

void DesenhoFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _dispor();
}

QSize DesenhoFooter::sizeHint() const
{
    const int v = compacto_ ? 6 : 8;
    return {larguraComStatus, _alturaFaixa() + botoesScroll_->height() + 2 * v};
}

QSize DesenhoFooter::minimumSizeHint() const { return {0, sizeHint().height()}; }

int DesenhoFooter::_alturaFaixa() const
{
    if (progressoTexto_->fullText().isEmpty())
        return 0;
    return parar_->property("ativo").toBool() ? 30 : 22;
}

// Laid out by hand: the buttons keep their width on the right and the status takes what is left;
// the row scrolls only when the bar cannot hold it. A send's line (and bar) has a strip of its
// own above them.
void DesenhoFooter::_dispor()
{
    const bool status = mostraStatus();
    const int faixa = _alturaFaixa();
    const bool barra = faixa > 0 && progresso_->property("ativo").toBool();
    status_->setVisible(status);
    progressoTexto_->setVisible(faixa > 0);
    progresso_->setVisible(barra);
    const bool parar = faixa > 0 && parar_->property("ativo").toBool();
    parar_->setVisible(parar);
    QWidget *row = botoesScroll_->widget();
    const int margem = 12;
    const int espaco = 12;
    const int v = compacto_ ? 6 : 8;
    const int room = qMax(0, width() - 2 * margem);
    // Where the labelled buttons do not fit, all but the send button keep only their icons (their
    // labels become tooltips), so the send button is always shown whole.
    _aplicarIcones(_larguraComRotulos() > room);
    row->adjustSize();
    const int rowWidth = row->sizeHint().width();
    const int buttonsWidth = status ? qMin(rowWidth, qMax(0, room - espaco)) : room;
    const bool scrolls = buttonsWidth < rowWidth;
    const int h = row->height() + (scrolls ? botoesScroll_->horizontalScrollBar()->sizeHint().height() : 0);
    const bool alterouAltura = botoesScroll_->height() != h || faixa != faixaDisposta_;
    faixaDisposta_ = faixa;
    if (faixa > 0) {
        // "Parar envio" keeps the strip's right end; the line and the bar share the rest.
        const int botao = parar ? parar_->sizeHint().width() : 0;
        if (parar)
            parar_->setGeometry(margem + room - botao, v, botao, faixa - 4);
        const int resto = qMax(0, room - (parar ? botao + espaco : 0));
        // The line keeps the width of its longest form for this send, so the bar does not move.
        const int linha = barra ? qMin(larguraLinha_, resto * 2 / 3) : resto;
        progressoTexto_->setGeometry(margem, v, linha, faixa - 4);
        if (barra)
            progresso_->setGeometry(margem + linha + espaco, v + (faixa - 4) / 2 - 2, qMax(0, resto - linha - espaco),
                                    4);
    }
    const int top = v + faixa;
    botoesScroll_->setGeometry(status ? width() - margem - buttonsWidth : margem, top, buttonsWidth, h);
    if (status) {
        const int statusWidth = qMax(0, room - buttonsWidth - espaco);
        status_->setGeometry(margem, top + (row->height() - 20) / 2, statusWidth, 20);
    }
    if (alterouAltura) {
        updateGeometry();
    }
}

int DesenhoFooter::_larguraComRotulos() const
{
    int largura = 0;
    for (QPushButton *b : {recarregar_, ampliar_, alterarEstado_, enviar_}) {
        largura += b->sizeHint().width() + 8;
        if (b->text().isEmpty()) {
            largura += b->fontMetrics().horizontalAdvance(b->property("rotulo").toString()) + 6;
        }
    }
    return largura - 8;
}

void DesenhoFooter::_aplicarIcones(bool icones)
{
    if (icones == icones_) {
        return;
    }
    icones_ = icones;
    for (QPushButton *b : {recarregar_, ampliar_, alterarEstado_}) {
        const QString rotulo = b->property("rotulo").toString();
        b->setText(icones ? QString() : rotulo);
        b->setAccessibleName(rotulo);
        if (b != alterarEstado_) {
            b->setToolTip(icones ? rotulo : QString());
        }
    }
}

void DesenhoFooter::render(const ProcessoDetalhe &detalhe, bool podeEnviar, bool enviando, bool maximizado)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    status_->render(detalhe);
    ampliar_->setProperty("rotulo", maximizado ? l10n.splitView() : l10n.enlargeCut());
    ampliar_->setText(icones_ ? QString() : ampliar_->property("rotulo").toString());
    ampliar_->setIcon(maximizado ? Icons::closeFull(Theme::primary) : Icons::openFull(Theme::primary));
    enviar_->setEnabled(podeEnviar);
    enviarSpinner_->show(enviando, enviando ? l10n.sending() : l10n.sendToTable(), Icons::send(Theme::onPrimary));
    botoesScroll_->widget()->adjustSize();
    _dispor();
}

void DesenhoFooter::renderProgresso(const std::optional<SendProgressReading> &progresso, bool filaImpressao,
                                    bool podeParar)
{
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    if (progresso) {
        progressoTexto_->setFullText(
            l10n.sendProgress(progresso->onLine, progresso->total, progresso->bytesPerSecond, progresso->secondsLeft));
        progresso_->setValue(progresso->total > 0 ? int(progresso->onLine * 1000 / progresso->total) : 0);
        larguraLinha_ = progressoTexto_->fontMetrics().horizontalAdvance(
                            l10n.sendProgress(progresso->total, progresso->total, 88888.0, 88))
                        + 4;
    } else {
        progressoTexto_->setFullText(filaImpressao ? l10n.sendingToPrintQueue() : QString());
    }
    progresso_->setProperty("ativo", progresso.has_value());
    parar_->setProperty("ativo", progresso.has_value() && podeParar);
    _dispor();
}

PainelDesenho::PainelDesenho(HomeScreenState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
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
    chapaTabs_ = new QTabBar(strip);
    chapaTabs_->setObjectName(QStringLiteral("chapaTabs"));
    chapaTabs_->setExpanding(false);
    chapaTabs_->setUsesScrollButtons(true);
    chapaTabs_->setDocumentMode(true);
    chapaTabs_->setDrawBase(false);
    stripLayout->addWidget(chapaTabs_, 1);
    layout->addWidget(strip);

    svgView_ = new SvgView(this);
    layout->addWidget(svgView_, 1);
    footer_ = new DesenhoFooter(this);
    layout->addWidget(footer_);

    connect(chapaTabs_, &QTabBar::currentChanged, this, [this] { _mostrarChapa(); });
    connect(footer_, &DesenhoFooter::recarregar, this, [this] {
        if (state_->selecionado()) {
            state_->_carregarDetalhe(*state_->selecionado());
        }
    });
    connect(footer_, &DesenhoFooter::alternarMaximizado, this,
            [this] { state_->setDetalheMaximizado(!state_->detalheMaximizado()); });
    connect(footer_, &DesenhoFooter::enviar, this, [this] { state_->_enviarMesa(); });
    connect(footer_, &DesenhoFooter::pararEnvio, this, [this] { state_->pararEnvio(); });
    connect(state_, &HomeScreenState::sendProgressChanged, this, [this] { _renderProgresso(); });
    // A stop asked changes the strip at once, before the worker has ended.
    connect(state_, &HomeScreenState::sendFlagsChanged, this, [this] { _renderProgresso(); });
}

void PainelDesenho::_renderProgresso()
{
    const EnvioMesa *envio = state_->envioDoSelecionado();
    footer_->renderProgresso(state_->progressoEnvio(), envio && envio->mesa() == 2, envio && envio->podeParar());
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
    if (chapaTabs_->count() > 0) {
        chapaTabs_->setCurrentIndex(0);
    }
}

void PainelDesenho::render()
{
    if (!state_->detalhe()) {
        return;
    }
    const ProcessoDetalhe &detalhe = *state_->detalhe();
    const QList<qint64> chapas = chapasMostradas(detalhe);
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    if (chapas != chapas_) {
        const int escolhida = chapaTabs_->currentIndex();
        const QSignalBlocker block(chapaTabs_);
        while (chapaTabs_->count() > 0) {
            chapaTabs_->removeTab(0);
        }
        for (qint64 chapa : chapas) {
            chapaTabs_->addTab(l10n.sheetNumber(chapa));
        }
        chapas_ = chapas;
        chapaTabs_->setCurrentIndex(escolhida >= 0 && escolhida < chapas.size() ? escolhida : 0);
    }
    // A blank drawing is "no drawing" only once the sheets' drawings have been read.
    svgView_->setMensagemSemSvg(state_->carregandoDesenhos() ? l10n.loading()
                                : state_->desenhosFalharam() ? l10n.tabLoadFailed()
                                                             : l10n.noSvg());
    _mostrarChapa();
    footer_->status()->setCarga(state_->carregandoR01(), state_->erroR01().has_value());
    footer_->render(detalhe, state_->podeEnviar(), state_->enviando(), state_->detalheMaximizado());
    _renderProgresso();
}

void PainelDesenho::_mostrarChapa()
{
    if (!state_->detalhe()) {
        return;
    }
    const int index = qMax(0, chapaTabs_->currentIndex());
    svgView_->setSvg(desenhoDaChapa(*state_->detalhe(), chapas_.value(index, 1)));
}

void PainelDesenho::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    footer_->setCompacto(height() < alturaCompacta);
}
