#pragma once

#include "widgets/home/desenho_render.h"

#include <QFutureWatcher>
#include <QGraphicsView>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QTimer;
class Spinner;

// The pan-and-zoom viewer of one drawing: fitted whole and centred, dragged to pan, zoomed by the
// wheel or a pinch, never beyond 4 times the fitted size nor below it. The drawing is rendered into
// a picture away from the UI thread (a sheet of thousands of pieces takes the renderer far longer
// than one frame): a quick sketch first, then the whole drawing at the fitted size, and once more,
// on the first zoom, at the largest magnification. Panning and zooming only move and scale the
// picture it has; a render asked for an older drawing is dropped when it ends.
class SvgViewer final : public QGraphicsView {
    Q_OBJECT
public:
    explicit SvgViewer(QWidget *parent = nullptr);
    ~SvgViewer() override;

    // Starts drawing the text; an empty text clears the view.
    void carregar(const QString &svg);
    // A picture is shown; false while the first pass runs.
    bool temQuadro() const { return _item != nullptr; }
    // The whole drawing is shown (not only its sketch).
    bool completo() const { return _completo; }
    // Renders still running for the current drawing.
    bool aDesenhar() const { return _watcher != nullptr; }
    // The picture shown (null before the first pass).
    QImage imagem() const;
    // Magnification over the fitted size.
    qreal ampliacao() const { return _ampliacao; }
    void ampliar(qreal fator, const QPointF &noViewport);
    void ajustar();

    static constexpr qreal ampliacaoMaxima = 4.0;
    // Longest side of the rendered picture, in device pixels.
    static constexpr int ladoMaximo = 4096;

signals:
    // The first picture of the drawing is shown.
    void quadroMostrado();
    // The whole drawing is shown.
    void desenhoCompleto();
    // The text is not a drawing the renderer can read.
    void ilegivel();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // Asks for a render at that resolution (0: fitted to the view), dropping any still running.
    void _pedir(qreal pixelsPorUnidade, bool esboco);
    void _receber(const DesenhoRender::Quadro &quadro);
    // Device pixels per drawing unit the current view needs.
    qreal _pixelsNecessarios() const;
    QSize _caixa() const;
    // Too small to be the view's real size: not laid out yet.
    static bool _provisoria(QSize viewport) { return viewport.width() < 64 || viewport.height() < 64; }

    QByteArray _svg;
    QFutureWatcher<DesenhoRender::Quadro> *_watcher = nullptr;
    qreal _pedido = 0; // resolution of the render running, 0 for a fitted one
    // The render running was asked before the view was laid out, for a common size.
    bool _caixaProvisoria = false;
    class Imagem;
    Imagem *_item = nullptr;
    qreal _resolucao = 0; // device pixels per drawing unit of the current picture
    bool _completo = false;
    qreal _ampliacao = 1.0;
    QTimer *_reajuste;
};

// One drawing as text: the framed viewer (with a spinner until its first picture), "Este processo
// ainda não tem SVG." for a blank text, or a clear message for a text that cannot be read as a
// drawing.
class SvgView final : public QWidget {
    Q_OBJECT
public:
    explicit SvgView(QWidget *parent = nullptr);

    enum class Estado { Desenho, SemSvg, Ilegivel, ADesenhar };
    void setSvg(const QString &svg);
    // Shown instead of a blank drawing's text (while the drawings load, or after they failed).
    void setMensagemSemSvg(const QString &mensagem);
    Estado estado() const { return _estado; }
    SvgViewer *viewer() const { return _viewer; }
    Spinner *spinner() const { return _spinner; }
    QString mensagem() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _posicionarSpinner();

    QStackedWidget *_paginas;
    QWidget *_moldura;
    SvgViewer *_viewer;
    Spinner *_spinner;
    QLabel *_mensagem;
    QString _svg;
    QString _semSvg;
    Estado _estado = Estado::SemSvg;
    bool _carregado = false;
};
