/*
 * Shows an SVG drawing as a picture rendered in the background, with zoom and pan. `SvgView`
 * passes the text to `SvgViewer`, which starts a render, receives its frames through a future
 * watcher and puts them into one scene item. The viewer's signals then tell `SvgView` to hide the
 * spinner or show a message. The scene is measured in document units, so a sharper picture can
 * replace a coarser one without moving the view. At most one request is current, and starting
 * another drops the earlier one.
 */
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
    // The scene must hear of the change before the image is swapped, because the bounding
    // rectangle comes from the image's size.
    void setImagem(QImage imagem)
    {
        prepareGeometryChange();
        _imagem = std::move(imagem);
    }
    const QImage &imagem() const { return _imagem; }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), QSizeF(_imagem.size())); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->drawImage(boundingRect(), _imagem);
    }

private:
    QImage _imagem;
};

SvgViewer::SvgViewer(QWidget *parent)
    : QGraphicsView(parent)
    , _reajuste(new QTimer(this))
{
    setObjectName(QStringLiteral("svgViewer"));
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // The hidden bars still hold the scroll position; dragging and `ampliar` both move them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(Theme::surface);
    // The drawing is re-rendered only when the scale changes; a pan moves the cached picture.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    viewport()->grabGesture(Qt::PinchGesture);
    // A window being resized asks for one render at the size it stops at, not one per step.
    _reajuste->setSingleShot(true);
    _reajuste->setInterval(150);
    connect(_reajuste, &QTimer::timeout, this, [this] {
        // Waits for a complete drawing and never interrupts a running render. The 1% margin
        // absorbs rounding: a picture at 2 pixels per unit is redone only above 2.02.
        if (_completo && _watcher == nullptr && _pixelsNecessarios() > _resolucao * 1.01) {
            _pedir(_ampliacao > 1.0 ? _pixelsNecessarios() * ampliacaoMaxima / _ampliacao : 0, false);
        }
    });
}

// Destroying a watcher does not cancel its future, so the render is told here that its result is
// no longer wanted.
SvgViewer::~SvgViewer()
{
    if (_watcher != nullptr) {
        _watcher->cancel();
    }
}

void SvgViewer::carregar(const QString &svg)
{
    // Clearing the scene deletes the item, so `_item` must be reset with it. A null `_item` also
    // marks the next frame as the first of a new drawing.
    scene()->clear();
    _item = nullptr;
    _resolucao = 0;
    _completo = false;
    _ampliacao = 1.0;
    resetTransform();
    // A blank text only drops a render still running for the previous drawing.
    _svg = svg.trimmed().isEmpty() ? QByteArray() : svg.toUtf8();
    _pedir(0, true);
}

// The result is in device pixels: the common size becomes 1920 x 1280 at a pixel ratio of 2.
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

// Replaces the current request. `pixelsPorUnidade` is the wanted resolution, with 0 passed for a
// fitted drawing, and `esboco` is set for a drawing not yet on screen. Returning on an empty
// `_svg` comes after the cancelling, so an empty drawing still stops the old render.
void SvgViewer::_pedir(qreal pixelsPorUnidade, bool esboco)
{
    if (_watcher != nullptr) {
        _watcher->cancel();
        _watcher->deleteLater();
        _watcher = nullptr;
    }
    if (_svg.isEmpty()) {
        return;
    }
    _pedido = pixelsPorUnidade;
    // Remembers that the box was only a guess, so `resizeEvent` can ask again once the real size
    // is known.
    _caixaProvisoria = _provisoria(viewport()->size());
    _watcher = new QFutureWatcher<DesenhoRender::Quadro>(this);
    QFutureWatcher<DesenhoRender::Quadro> *watcher = _watcher;
    // Connected before `setFuture` so that no early result is missed. Comparing with `_watcher`
    // drops events from a request that has since been replaced.
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this, [this, watcher](int indice) {
        if (watcher == _watcher) {
            _receber(watcher->resultAt(indice));
        }
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (watcher == _watcher) {
            _watcher->deleteLater();
            // A null `_watcher` means that no render is running, which the timer and `ampliar`
            // both test.
            _watcher = nullptr;
        }
    });
    watcher->setFuture(
        DesenhoRender::iniciar(DesenhoRender::Pedido{_svg, _caixa(), pixelsPorUnidade, esboco, ladoMaximo}));
}

// Takes each frame of the current request. The first one creates the item and fits the view; later
// ones only swap the image and its scale.
void SvgViewer::_receber(const DesenhoRender::Quadro &quadro)
{
    if (quadro.ilegivel) {
        emit ilegivel();
        return;
    }
    // Once a complete picture is shown, an incomplete one from a later request must not replace
    // it.
    if (quadro.imagem.isNull() || (_completo && !quadro.completo)) {
        return;
    }
    const QSizeF documento = quadro.documento.size();
    const bool primeiro = _item == nullptr;
    if (primeiro) {
        _item = new Imagem;
        scene()->addItem(_item);
        scene()->setSceneRect(QRectF(QPointF(0, 0), documento));
    }
    _item->setImagem(quadro.imagem);
    // Scales image pixels back to document units: a document 800 units wide rendered at 1600
    // pixels gets scale 0.5, and `_resolucao` becomes 2 pixels per unit.
    _item->setScale(documento.width() / quadro.imagem.width());
    _resolucao = quadro.imagem.width() / documento.width();
    // True only on the change from incomplete to complete, so `desenhoCompleto` is sent once per
    // loaded drawing and not after a sharper render.
    const bool acabou = quadro.completo && !_completo;
    _completo = _completo || quadro.completo;
    if (primeiro) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        emit quadroMostrado();
    }
    if (acabou) {
        emit desenhoCompleto();
    }
}

QImage SvgViewer::imagem() const { return _item != nullptr ? _item->imagem() : QImage(); }

// Device pixels per document unit at the present zoom: a view scale of 1.5 on a screen of ratio 2
// needs 3. Compared with `_resolucao` to tell whether the picture is too coarse.
qreal SvgViewer::_pixelsNecessarios() const { return transform().m11() * devicePixelRatioF(); }

// Goes back to the fitted view. The current picture is scaled at once, and a sharper one is asked
// for only after the timer's delay.
void SvgViewer::ajustar()
{
    _ampliacao = 1.0;
    if (_item != nullptr) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        if (_completo && _pixelsNecessarios() > _resolucao * 1.01) {
            _reajuste->start();
        }
    }
}

// Zooms by `fator` about a point in viewport coordinates. `_ampliacao` counts from the fitted
// view, so 1.0 is the whole drawing and the lower limit.
void SvgViewer::ampliar(qreal fator, const QPointF &noViewport)
{
    if (_item == nullptr) {
        return;
    }
    const qreal nova = qBound(1.0, _ampliacao * fator, ampliacaoMaxima);
    if (qFuzzyCompare(nova, _ampliacao)) {
        return;
    }
    const qreal passo = nova / _ampliacao;
    _ampliacao = nova;
    // Fitting afresh avoids the small errors that repeated scaling leaves behind.
    if (qFuzzyCompare(nova, 1.0)) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        return;
    }
    // The need after this step, computed before the view is scaled.
    const qreal necessario = _pixelsNecessarios() * passo;
    // A running request is left alone if it already covers the need. Otherwise the need is carried
    // up to the limit: 3 pixels per unit at magnification 2 asks for 1.5 times `ampliacaoMaxima`.
    if (_completo && necessario > _resolucao * 1.01 && (_watcher == nullptr || _pedido < necessario)) {
        // Once, for every magnification up to the largest; the current picture is scaled meanwhile.
        _pedir(necessario * ampliacaoMaxima / nova, false);
    }
    // Keep the point under the pointer where it was.
    const QPoint alvo = noViewport.toPoint();
    const QPointF naCena = mapToScene(alvo);
    // The view's own anchor would also shift the picture towards the mouse, so it is switched off
    // while scaling and then restored.
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::NoAnchor);
    scale(passo, passo);
    setTransformationAnchor(anchor);
    // If the point moved from x = 100 to x = 130, the bar advances by 30 and brings it back, as
    // far as the scroll range allows.
    const QPoint desvio = mapFromScene(naCena) - alvo;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + desvio.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + desvio.y());
}

void SvgViewer::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (_item == nullptr && _watcher != nullptr && _caixaProvisoria && !_provisoria(viewport()->size())) {
        // Laid out while the first picture was still being drawn for the common size: draw it
        // for the size the view really has instead (the first request is dropped).
        _pedir(_pedido, true);
        return;
    }
    if (_item != nullptr) {
        // Still fitted after a resize; a zoomed drawing keeps its magnification over the new fit.
        const qreal mantida = _ampliacao;
        // `ajustar` resets the magnification to 1.0, so passing the saved value to `ampliar` as a
        // factor restores exactly that value.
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
        // The power makes steps multiply evenly: a delta of 120 zooms by about 1.2, and -120
        // undoes it.
        ampliar(std::pow(1.0015, delta), event->position());
    }
    // Accepted even without a vertical delta, so a surrounding scroll area does not move as well.
    event->accept();
}

bool SvgViewer::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                // The pinch centre is in global coordinates, while `ampliar` expects viewport
                // ones.
                ampliar(pinch->scaleFactor(), viewport()->mapFromGlobal(pinch->centerPoint().toPoint()));
            }
            gesture->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            // The native value is a relative change: 0.05 zooms by 1.05.
            ampliar(1.0 + native->value(), native->position());
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

// Builds two pages, the framed drawing at index 0 and a centred message, and starts on the
// message. The catalogue is looked up during construction, so the parent must already be below a
// root that has one.
SvgView::SvgView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("svgView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#svgView { background: %1; }"
                                 "#svgMoldura { background: %2; border: 2px solid %3; border-radius: 12px; }")
                      .arg(Theme::surfaceTint.name(), Theme::surface.name(), Theme::drawingFrame.name()));
    _paginas = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_paginas);

    auto *fundo = new QWidget(_paginas);
    auto *fundoLayout = new QVBoxLayout(fundo);
    fundoLayout->setContentsMargins(18, 18, 18, 18);
    _moldura = new QWidget(fundo);
    _moldura->setObjectName(QStringLiteral("svgMoldura"));
    _moldura->setAttribute(Qt::WA_StyledBackground);
    auto *molduraLayout = new QVBoxLayout(_moldura);
    molduraLayout->setContentsMargins(6, 6, 6, 6);
    _viewer = new SvgViewer(_moldura);
    molduraLayout->addWidget(_viewer);
    fundoLayout->addWidget(_moldura);
    _paginas->addWidget(fundo);
    // A child of the frame but not in its layout, so that it can lie over the viewer;
    // `_posicionarSpinner` has to place it by hand.
    _spinner = new Spinner(28, _moldura);
    _spinner->setObjectName(QStringLiteral("svgSpinner"));
    _spinner->hide();

    _mensagem = new QLabel(_paginas);
    _mensagem->setObjectName(QStringLiteral("svgMensagem"));
    _mensagem->setAlignment(Qt::AlignCenter);
    _mensagem->setWordWrap(true);
    _mensagem->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    _paginas->addWidget(_mensagem);
    _semSvg = AppLocalizationsScope::of(this).noSvg();
    _mensagem->setText(_semSvg);
    _paginas->setCurrentWidget(_mensagem);

    // Sent for the first frame only, so the spinner goes as soon as something is visible, even if
    // the drawing is not yet complete.
    connect(_viewer, &SvgViewer::quadroMostrado, this, [this] {
        _estado = Estado::Desenho;
        _spinner->hide();
    });
    connect(_viewer, &SvgViewer::ilegivel, this, [this] {
        _estado = Estado::Ilegivel;
        _spinner->hide();
        _mensagem->setText(AppLocalizationsScope::of(this).drawingUnreadable());
        _paginas->setCurrentWidget(_mensagem);
    });
}

void SvgView::setSvg(const QString &svg)
{
    // The same text again keeps the current zoom and picture. `_carregado` lets the first call
    // through whatever its text.
    if (_carregado && svg == _svg) {
        return;
    }
    _carregado = true;
    _svg = svg;
    _viewer->carregar(svg);
    if (svg.trimmed().isEmpty()) {
        _estado = Estado::SemSvg;
        _spinner->hide();
        _mensagem->setText(_semSvg);
        _paginas->setCurrentWidget(_mensagem);
    } else {
        _estado = Estado::ADesenhar;
        // The drawing page comes up before any frame arrives, with the spinner raised above the
        // viewer.
        _paginas->setCurrentIndex(0);
        _spinner->show();
        _spinner->raise();
        _posicionarSpinner();
    }
}

void SvgView::setMensagemSemSvg(const QString &mensagem)
{
    _semSvg = mensagem;
    // Replaces the visible text only while the no-drawing message is showing; an
    // unreadable-drawing message stays, and the new text waits for the next blank drawing.
    if (_estado == Estado::SemSvg) {
        _mensagem->setText(_semSvg);
    }
}

void SvgView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _posicionarSpinner();
}

// Centres the spinner in the frame: a hint 28 wide in a frame 300 wide starts at x = 136.
void SvgView::_posicionarSpinner()
{
    const QSize s = _spinner->sizeHint();
    _spinner->setGeometry(QRect(QPoint((_moldura->width() - s.width()) / 2, (_moldura->height() - s.height()) / 2), s));
}

// Empty while the drawing page is up, even though the label still holds its last text.
QString SvgView::mensagem() const { return _paginas->currentWidget() == _mensagem ? _mensagem->text() : QString(); }
