/*
 * Shows SVG text as a picture to pan and zoom, or a message in its place. SvgView::setSvg sorts
 * the text into blank, unreadable or drawable and turns to the matching page; SvgViewer::carregar
 * parses it and ajustar fits it to the viewport. Wheel, pinch and trackpad zoom all end in
 * ampliar, which keeps ampliacao_ in step with the view's transform. resolucao_ records how sharp
 * the current picture is, so ajustar and ampliar can tell whether _renderizar must run again.
 */
#include "widgets/home/svg_view.h"

#include "l10n/app_localizations.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/theme.h"

#include <QGestureEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScrollBar>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <cmath>

SvgViewer::SvgViewer(QWidget *parent)
    : QGraphicsView(parent)
    , renderer_(new QSvgRenderer(this))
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
    // viewportEvent receives pinch gestures only because the viewport asks for them here.
    viewport()->grabGesture(Qt::PinchGesture);
}

bool SvgViewer::carregar(const QString &svg)
{
    scene()->clear();
    // clear() has deleted the item. A null item_ is how ajustar, ampliar and resizeEvent know
    // there is nothing to scale.
    item_ = nullptr;
    // Zero makes the ajustar call below render the new drawing, whatever the scale.
    resolucao_ = 0;
    if (!renderer_->load(svg.toUtf8()) || !renderer_->isValid() || renderer_->defaultSize().isEmpty()) {
        return false;
    }
    // The view box, moved to start at 0,0, sets the scene's units; the default size serves when
    // the box is empty.
    QRectF documento = renderer_->viewBoxF();
    if (documento.isEmpty()) {
        documento = QRectF(QPointF(0, 0), QSizeF(renderer_->defaultSize()));
    }
    item_ = new QGraphicsPixmapItem;
    item_->setTransformationMode(Qt::SmoothTransformation);
    item_->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    scene()->addItem(item_);
    scene()->setSceneRect(QRectF(QPointF(0, 0), documento.size()));
    ajustar();
    return true;
}

// m11 is the horizontal scale; fits and zooms keep the proportions, so it holds for the vertical
// too. A scale of 0.5 on a screen with ratio 2 needs 1 pixel per unit.
qreal SvgViewer::_pixelsNecessarios() const { return transform().m11() * devicePixelRatioF(); }

void SvgViewer::_renderizar(qreal pixelsPorUnidade)
{
    const QSizeF documento = sceneRect().size();
    const qreal maior = qMax(documento.width(), documento.height());
    // The cap bounds the longer side: a drawing of 1024 by 512 units asked for at 8 pixels per
    // unit gets 4, a picture of 4096 by 2048.
    const qreal escala = qMin(pixelsPorUnidade, ladoMaximo / maior);
    const QSize tamanho(qMax(1, qCeil(documento.width() * escala)), qMax(1, qCeil(documento.height() * escala)));
    QImage imagem(tamanho, QImage::Format_ARGB32_Premultiplied);
    imagem.fill(Qt::white);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&p, QRectF(QPointF(0, 0), QSizeF(tamanho)));
    p.end();
    item_->setPixmap(QPixmap::fromImage(std::move(imagem)));
    // Brings the picture back to drawing units, 1024 / 4096 = 0.25 in that case, so a change of
    // sharpness leaves the scene's geometry alone.
    item_->setScale(documento.width() / tamanho.width());
    resolucao_ = tamanho.width() / documento.width();
}

void SvgViewer::ajustar()
{
    ampliacao_ = 1.0;
    if (item_ != nullptr) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        // One percent of slack absorbs rounding. A picture that is already sharper, as after a
        // zoom, is kept.
        if (_pixelsNecessarios() > resolucao_ * 1.01) {
            _renderizar(_pixelsNecessarios());
        }
    }
}

void SvgViewer::ampliar(qreal fator, const QPointF &noViewport)
{
    if (item_ == nullptr) {
        return;
    }
    // At 3.2 a factor of 1.5 asks for 4.8 and gets 4.0, so the step applied is 1.25. Pushing past
    // a limit already reached changes nothing and returns below.
    const qreal nova = qBound(1.0, ampliacao_ * fator, ampliacaoMaxima);
    if (qFuzzyCompare(nova, ampliacao_)) {
        return;
    }
    const qreal passo = nova / ampliacao_;
    ampliacao_ = nova;
    // Back at the fit, the drawing is centred afresh instead of being scaled about the pointer.
    if (qFuzzyCompare(nova, 1.0)) {
        fitInView(sceneRect(), Qt::KeepAspectRatio);
        return;
    }
    // Judged by the scale about to be applied. Fitted at 0.5 and zoomed to 1.25, the view needs
    // 0.625, so the picture is requested at 0.5 * 1.25 * 4 / 1.25 = 2, the need at full zoom.
    if (_pixelsNecessarios() * passo > resolucao_ * 1.01) {
        // Once, for every magnification up to the largest.
        _renderizar(_pixelsNecessarios() * passo * ampliacaoMaxima / nova);
    }
    // Keep the point under the pointer where it was.
    const QPoint alvo = noViewport.toPoint();
    const QPointF naCena = mapToScene(alvo);
    const ViewportAnchor anchor = transformationAnchor();
    // The view's own anchor follows the mouse, which may be away from the centre of a pinch. With
    // none, the scroll bars make the correction, hidden as they are: a point that slid from x 100
    // to 130 needs 30 more on the horizontal bar.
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
    if (item_ != nullptr) {
        // Still fitted after a resize; a zoomed drawing keeps its magnification over the new fit.
        const qreal mantida = ampliacao_;
        // Resets ampliacao_ to 1, so the value saved above is itself the factor to apply.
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
        // A power makes equal turns up and down cancel out: a delta of 120 gives about 1.2, and
        // -120 about 0.84.
        ampliar(std::pow(1.0015, delta), event->position());
    }
    // Accepted even at a zoom limit, so the wheel does not go on to scroll a parent.
    event->accept();
}

bool SvgViewer::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                // scaleFactor is the change since the previous step of the pinch, which is what
                // ampliar multiplies by.
                ampliar(pinch->scaleFactor(), viewport()->mapFromGlobal(pinch->centerPoint().toPoint()));
            }
            gesture->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            // The trackpad sends a difference, not a factor: 0.05 becomes 1.05.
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
    auto *moldura = new QWidget(fundo);
    moldura->setObjectName(QStringLiteral("svgMoldura"));
    moldura->setAttribute(Qt::WA_StyledBackground);
    auto *molduraLayout = new QVBoxLayout(moldura);
    molduraLayout->setContentsMargins(6, 6, 6, 6);
    viewer_ = new SvgViewer(moldura);
    molduraLayout->addWidget(viewer_);
    fundoLayout->addWidget(moldura);
    paginas_->addWidget(fundo);

    mensagem_ = new QLabel(paginas_);
    mensagem_->setObjectName(QStringLiteral("svgMensagem"));
    mensagem_->setAlignment(Qt::AlignCenter);
    mensagem_->setWordWrap(true);
    mensagem_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurfaceVariant.name()));
    paginas_->addWidget(mensagem_);
    mensagem_->setText(AppLocalizationsScope::of(this).noSvg());
    paginas_->setCurrentWidget(mensagem_);
}

void SvgView::setSvg(const QString &svg)
{
    // The same text again keeps the current zoom and pan. carregado_ lets the first call through
    // even for an empty text, which equals the initial svg_.
    if (carregado_ && svg == svg_) {
        return;
    }
    carregado_ = true;
    svg_ = svg;
    const AppLocalizations &l10n = AppLocalizationsScope::of(this);
    if (svg.trimmed().isEmpty()) {
        estado_ = Estado::SemSvg;
        // Loading an empty text clears the scene, so the former drawing is not kept behind the
        // message.
        viewer_->carregar(QString());
        mensagem_->setText(l10n.noSvg());
        paginas_->setCurrentWidget(mensagem_);
    } else if (!viewer_->carregar(svg)) {
        estado_ = Estado::Ilegivel;
        mensagem_->setText(l10n.drawingUnreadable());
        paginas_->setCurrentWidget(mensagem_);
    } else {
        estado_ = Estado::Desenho;
        paginas_->setCurrentIndex(0);
        // Fitted again now that its page is current; carregar did it while the message could still
        // be in front.
        viewer_->ajustar();
    }
}

// The label keeps its last text while a drawing shows, so the current page decides.
QString SvgView::mensagem() const { return paginas_->currentWidget() == mensagem_ ? mensagem_->text() : QString(); }
