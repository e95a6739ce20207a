#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QSize>

// A drawing rendered into a picture away from the UI thread. The service draws a sheet of
// thousands of pieces; the SVG renderer reads and draws it in hundreds of milliseconds, so the
// view asks for it here and keeps showing (and panning) what it has meanwhile.
namespace DesenhoRender {

// One picture of a drawing.
struct Quadro {
    QImage imagem;         // null when the text is not a drawing
    QRectF documento;      // the drawing's own units: where `imagem` goes in the scene
    bool completo = false; // false for the quick sketch
    bool ilegivel = false; // the text is not a drawing the renderer can read
};

// What to draw: the text, and the box in device pixels the whole drawing is fitted into (or, when
// `pixelsPorUnidade` is given, that resolution). The picture never exceeds `ladoMaximo` pixels on
// its longer side.
struct Pedido {
    QByteArray svg;
    QSize caixa;
    double pixelsPorUnidade = 0;
    bool esboco = true; // a quick sketch first, when the drawing allows one
    int ladoMaximo = 4096;
};

// The rectangles of the drawing (the pieces), filled and outlined, at a quarter of the pixels of
// the box: what the service's cut plans are made of, found by a scan of the text instead of the
// renderer's full read. Null when the text holds anything the scan cannot place (transforms,
// references, nested drawings), so a sketch never shows a piece where it is not.
QImage esboco(const QByteArray &svg, QSize caixa, QRectF *documento = nullptr);

// The whole drawing through the SVG renderer.
Quadro completo(const QByteArray &svg, QSize caixa, double pixelsPorUnidade, int ladoMaximo);

// Runs the request on the thread pool: the sketch (when there is one), then the whole drawing,
// each as one result of the future. Cancelling the future stops it between the two.
QFuture<Quadro> iniciar(Pedido pedido);

} // namespace DesenhoRender
