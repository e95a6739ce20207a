#include "widgets/common/svg_view.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QGestureEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <cmath>

// The rendered picture as a scene item, drawn straight from the image: a picture of several
// megabytes is never converted on the UI thread.
class SvgViewer::Imagem final : public QGraphicsItem {
public:
    void setImagem(QImage imagem)
    {
        prepareGeometryChange();
        imagem_ = std::move(imagem);
    }
    const QImage &imagem() const { return imagem_; }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), QSizeF(imagem_.size())); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->drawImage(boundingRect(), imagem_);
    }

private:
    QImage imagem_;
};

SvgViewer::SvgViewer(QWidget *parent)
    : QGraphicsView(parent)
    , reajuste_(new QTimer(this))
{
    setObjectName(QStringLiteral("svgViewer"));
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(Theme::surface);
    // The drawing is re-rendered only when the scale changes; a pan moves the cached picture.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    viewport()->grabGesture(Qt::PinchGesture);
    // A window being resized asks for one render at the size it stops at, not one per step.
    reajuste_->setSingleShot(true);
    reajuste_->setInterval(150);
    connect(reajuste_, &QTimer::timeout, this, [this] {
        if (completo_ && watcher_ == nullptr && _pixelsNecessarios() > resolucao_ * 1.01) {
            _pedir(ampliacao_ > 1.0 ? _pixelsNecessarios() * ampliacaoMaxima / ampliacao_ : 0, false);
        }
    });
}

SvgViewer::~SvgViewer()
{
    if (watcher_ != nullptr) {
        watcher_->cancel();
    }
}

void SvgViewer::carregar(const QString &svg)
{
    scene()->clear();
    item_ = nullptr;
    resolucao_ = 0;
    completo_ = false;
    ampliacao_ = 1.0;
    resetTransform();
    // A blank text only drops a render still running for the previous drawing.
    svg_ = svg.trimmed().isEmpty() ? QByteArray() : svg.toUtf8();
    _pedir(0, true);
}

QSize SvgViewer::_caixa() const
{
    // Before the view is laid out (a tab not shown yet), a common size; the picture is rendered
    // again if the view turns out larger.
    QSize caixa = viewport()->size();
    if (_provisoria(caixa)) {
        caixa = QSize(960, 640);
    }
    return caixa * devicePixelRatioF();
}

void SvgViewer::_pedir(qreal pixelsPorUnidade, bool esboco)
{
    if (watcher_ != nullptr) {
        watcher_->cancel();
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
    if (svg_.isEmpty()) {
        return;
    }
    pedido_ = pixelsPorUnidade;
    caixaProvisoria_ = _provisoria(viewport()->size());
    watcher_ = new QFutureWatcher<DesenhoRender::Quadro>(this);
    QFutureWatcher<DesenhoRender::Quadro> *watcher = watcher_;
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this, [this, watcher](int indice) {
        if (watcher == watcher_) {
            _receber(watcher->resultAt(indice));
        }
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (watcher == watcher_) {
            watcher_->deleteLater();
            watcher_ = nullptr;
        }
    });
    watcher->setFuture(
        DesenhoRender::iniciar(DesenhoRender::Pedido{svg_, _caixa(), pixelsPorUnidade, esboco, ladoMaximo}));
}

void SvgViewer::_receber(const DesenhoRender::Quadro &quadro)
{
    if (quadro.ilegivel) {
        emit ilegivel();
        return;
    }
    if (quadro.imagem.isNull() || (completo_ && !quadro.completo)) {
        return;
    }
    const QSizeF documento = quadro.documento.size();
    const bool primeiro = item_ == nullptr;
    if (primeiro) {
        item_ = new Imagem;
        scene()->addItem(item_);
        scene()->setSceneRect(QRectF(QPointF(0, 0), documento));
    }
    item_->setImagem(quadro.imagem);
    item_->setScale(documento.width() / quadro.imagem.width());
    resolucao_ = quadro.imagem.width() / documento.width();
    const bool acabou = quadro.completo && !completo_;
    completo_ = completo_ || quadro.completo;
    if (primeiro) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        emit quadroMostrado();
    }
    if (acabou) {
        emit desenhoCompleto();
    }
}

QImage SvgViewer::imagem() const { return item_ != nullptr ? item_->imagem() : QImage(); }

qreal SvgViewer::_pixelsNecessarios() const { return transform().m11() * devicePixelRatioF(); }

void SvgViewer::ajustar()
{
    ampliacao_ = 1.0;
    if (item_ != nullptr) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        if (completo_ && _pixelsNecessarios() > resolucao_ * 1.01) {
            reajuste_->start();
        }
    }
}

void SvgViewer::ampliar(qreal fator, const QPointF &noViewport)
{
    if (item_ == nullptr) {
        return;
    }
    const qreal nova = qBound(1.0, ampliacao_ * fator, ampliacaoMaxima);
    if (qFuzzyCompare(nova, ampliacao_)) {
        return;
    }
    const qreal passo = nova / ampliacao_;
    ampliacao_ = nova;
    if (qFuzzyCompare(nova, 1.0)) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        return;
    }
    const qreal necessario = _pixelsNecessarios() * passo;
    if (completo_ && necessario > resolucao_ * 1.01 && (watcher_ == nullptr || pedido_ < necessario)) {
        // Once, for every magnification up to the largest; the current picture is scaled meanwhile.
        _pedir(necessario * ampliacaoMaxima / nova, false);
    }
    // Keep the point under the pointer where it was.
    const QPoint alvo = noViewport.toPoint();
    const QPointF naCena = mapToScene(alvo);
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::NoAnchor);
    scale(passo, passo);
    setTransformationAnchor(anchor);
    const QPoint desvio = mapFromScene(naCena) - alvo;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + desvio.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + desvio.y());
}

void SvgViewer::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (item_ == nullptr && watcher_ != nullptr && caixaProvisoria_ && !_provisoria(viewport()->size())) {
        // Laid out while the first picture was still being drawn for the common size: draw it
        // for the size the view really has instead (the first request is dropped).
        _pedir(pedido_, true);
        return;
    }
    if (item_ != nullptr) {
        // Still fitted after a resize; a zoomed drawing keeps its magnification over the new fit.
        const qreal mantida = ampliacao_;
        ajustar();
        if (mantida > 1.0) {
            ampliar(mantida, QPointF(viewport()->rect().center()));
        }
    }
}

void SvgViewer::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        ampliar(std::pow(1.0015, delta), event->position());
    }
    event->accept();
}

bool SvgViewer::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                ampliar(pinch->scaleFactor(), viewport()->mapFromGlobal(pinch->centerPoint().toPoint()));
            }
            gesture->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            ampliar(1.0 + native->value(), native->position());
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

SvgView::SvgView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("svgView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#svgView { background: %1; }"
                                 "#svgMoldura { background: %2; border: 2px solid %3; border-radius: 12px; }")
                      .arg(Theme::surfaceTint.name(), Theme::surface.name(), Theme::drawingFrame.name()));
    paginas_ = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(paginas_);

    auto *fundo = new QWidget(paginas_);
    auto *fundoLayout = new QVBoxLayout(fundo);
    fundoLayout->setContentsMargins(18, 18, 18, 18);
    moldura_ = new QWidget(fundo);
    moldura_->setObjectName(QStringLiteral("svgMoldura"));
    moldura_->setAttribute(Qt::WA_StyledBackground);
    auto *molduraLayout = new QVBoxLayout(moldura_);
    molduraLayout->setContentsMargins(6, 6, 6, 6);
    viewer_ = new SvgViewer(moldura_);
    molduraLayout->addWidget(viewer_);
    fundoLayout->addWidget(moldura_);
    paginas_->addWidget(fundo);
    spinner_ = new Spinner(28, moldura_);
    spinner_->setObjectName(QStringLiteral("svgSpinner"));
    spinner_->hide();

    mensagem_ = new QLabel(paginas_);
    mensagem_->setObjectName(QStringLiteral("svgMensagem"));
    mensagem_->setAlignment(Qt::AlignCenter);
    mensagem_->setWordWrap(true);
    mensagem_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    paginas_->addWidget(mensagem_);
    semSvg_ = AppLocalizationsScope::of(this).noSvg();
    mensagem_->setText(semSvg_);
    paginas_->setCurrentWidget(mensagem_);

    connect(viewer_, &SvgViewer::quadroMostrado, this, [this] {
        estado_ = Estado::Desenho;
        spinner_->hide();
    });
    connect(viewer_, &SvgViewer::ilegivel, this, [this] {
        estado_ = Estado::Ilegivel;
        spinner_->hide();
        mensagem_->setText(AppLocalizationsScope::of(this).drawingUnreadable());
        paginas_->setCurrentWidget(mensagem_);
    });
}

void SvgView::setSvg(const QString &svg)
{
    if (carregado_ && svg == svg_) {
        return;
    }
    carregado_ = true;
    svg_ = svg;
    viewer_->carregar(svg);
    if (svg.trimmed().isEmpty()) {
        estado_ = Estado::SemSvg;
        spinner_->hide();
        mensagem_->setText(semSvg_);
        paginas_->setCurrentWidget(mensagem_);
    } else {
        estado_ = Estado::ADesenhar;
        paginas_->setCurrentIndex(0);
        spinner_->show();
        spinner_->raise();
        _posicionarSpinner();
    }
}

void SvgView::setMensagemSemSvg(const QString &mensagem)
{
    semSvg_ = mensagem;
    if (estado_ == Estado::SemSvg) {
        mensagem_->setText(semSvg_);
    }
}

void SvgView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _posicionarSpinner();
}

void SvgView::_posicionarSpinner()
{
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry(QRect(QPoint((moldura_->width() - s.width()) / 2, (moldura_->height() - s.height()) / 2), s));
}

QString SvgView::mensagem() const { return paginas_->currentWidget() == mensagem_ ? mensagem_->text() : QString(); }
