#pragma once

#include <QGraphicsView>
#include <QWidget>

class QGraphicsPixmapItem;
class QLabel;
class QStackedWidget;
class QSvgRenderer;

// The pan-and-zoom viewer of one drawing: fitted whole and centred, dragged to pan, zoomed by the
// wheel or a pinch, never beyond 4 times the fitted size nor below it. The drawing is rendered into
// a picture once at the fitted size and once more, on the first zoom, at the largest magnification;
// panning and zooming then only move and scale that picture (a sheet of thousands of pieces takes
// the renderer far longer than one frame).
class SvgViewer final : public QGraphicsView {
    Q_OBJECT
public:
    explicit SvgViewer(QWidget *parent = nullptr);

    // False when the text is not a drawing the renderer can read.
    bool carregar(const QString &svg);
    // Magnification over the fitted size.
    qreal ampliacao() const { return ampliacao_; }
    void ampliar(qreal fator, const QPointF &noViewport);
    void ajustar();

    static constexpr qreal ampliacaoMaxima = 4.0;
    // Longest side of the rendered picture, in device pixels.
    static constexpr int ladoMaximo = 4096;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QSvgRenderer *renderer_;
    // Renders the drawing at `pixelsPorUnidade` device pixels per drawing unit (capped).
    void _renderizar(qreal pixelsPorUnidade);
    // Device pixels per drawing unit the current view needs.
    qreal _pixelsNecessarios() const;

    QGraphicsPixmapItem *item_ = nullptr;
    qreal resolucao_ = 0; // device pixels per drawing unit of the current picture
    qreal ampliacao_ = 1.0;
};

// One drawing as text: the framed viewer, "Este processo ainda não tem SVG." for a blank text, or
// a clear message for a text that cannot be read as a drawing.
class SvgView final : public QWidget {
    Q_OBJECT
public:
    explicit SvgView(QWidget *parent = nullptr);

    enum class Estado { Desenho, SemSvg, Ilegivel };
    void setSvg(const QString &svg);
    Estado estado() const { return estado_; }
    SvgViewer *viewer() const { return viewer_; }
    QString mensagem() const;

private:
    QStackedWidget *paginas_;
    SvgViewer *viewer_;
    QLabel *mensagem_;
    QString svg_;
    Estado estado_ = Estado::SemSvg;
    bool carregado_ = false;
};
