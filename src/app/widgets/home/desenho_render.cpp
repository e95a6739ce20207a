/*
 * Turns SVG bytes into images on a worker thread, in up to two steps. iniciar queues the work and
 * returns a future; the worker first delivers, if asked, a quick sketch from esboco, then the full
 * picture from completo. The sketch comes from a small hand-written scan that paints only
 * rectangles and gives up with a null image on input it does not follow, in which case the full
 * picture is the only result. The steps share no state beyond the request and the promise.
 */
#include "widgets/home/desenho_render.h"

#include <QColor>
#include <QPainter>
#include <QPromise>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QtMath>

#include <cstdlib>
#include <memory>
#include <optional>

namespace DesenhoRender {
namespace {

// One start tag as the sketch reads it: its name and attributes, straight from the bytes.
struct Tag {
    // The name and attributes are views into the scanned bytes, so a Tag is usable only while
    // those bytes are alive and unchanged.
    QByteArrayView nome;
    QList<std::pair<QByteArrayView, QByteArrayView>> atributos;
    bool fechado = false; // <x/>

    QByteArrayView valor(QByteArrayView atributo) const
    {
        for (const auto &[n, v] : atributos) {
            if (n == atributo) {
                return v;
            }
        }
        return {};
    }
};

bool espaco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads a start tag from `i` (just after '<'); false on anything malformed.
bool lerTag(QByteArrayView s, qsizetype &i, Tag &tag)
{
    const qsizetype n = s.size();
    const qsizetype inicio = i;
    // Stopping at '/' as well lets "<g/>" give the name "g" and leaves the slash for the loop
    // below to record. On success `i` ends just past the '>'.
    while (i < n && !espaco(s[i]) && s[i] != '>' && s[i] != '/') {
        ++i;
    }
    tag.nome = s.sliced(inicio, i - inicio);
    tag.atributos.clear();
    tag.fechado = false;
    while (i < n) {
        while (i < n && espaco(s[i])) {
            ++i;
        }
        if (i >= n) {
            return false;
        }
        if (s[i] == '>') {
            ++i;
            return true;
        }
        if (s[i] == '/') {
            tag.fechado = true;
            ++i;
            continue;
        }
        const qsizetype nomeInicio = i;
        while (i < n && s[i] != '=' && !espaco(s[i]) && s[i] != '>') {
            ++i;
        }
        const QByteArrayView nome = s.sliced(nomeInicio, i - nomeInicio);
        while (i < n && espaco(s[i])) {
            ++i;
        }
        if (i >= n || s[i] != '=') {
            return false;
        }
        ++i;
        while (i < n && espaco(s[i])) {
            ++i;
        }
        if (i >= n || (s[i] != '"' && s[i] != '\'')) {
            return false;
        }
        const char aspa = s[i++];
        const qsizetype valorInicio = i;
        // Only the matching quote ends a value, so a '>' or '/' inside it does not end the tag.
        while (i < n && s[i] != aspa) {
            ++i;
        }
        if (i >= n) {
            return false;
        }
        tag.atributos.append({nome, s.sliced(valorInicio, i - valorInicio)});
        ++i;
    }
    return false;
}

double numero(QByteArrayView v, double porOmissao)
{
    if (v.isEmpty()) {
        return porOmissao;
    }
    // strtod needs a terminating zero, which a view into the middle of the document lacks, hence
    // the copy. It stops at the first character it cannot use: "12px" gives 12, while "abc"
    // consumes nothing and gives the default.
    const std::string texto(v.data(), size_t(v.size()));
    char *fim = nullptr;
    const double d = std::strtod(texto.c_str(), &fim);
    return fim == texto.c_str() ? porOmissao : d;
}

// A paint ("none" is an empty colour that draws nothing), from the attribute or the style.
std::optional<QColor> tinta(const Tag &tag, QByteArrayView nome)
{
    QByteArrayView v = tag.valor(nome);
    if (v.isEmpty()) {
        const QByteArrayView estilo = tag.valor("style");
        const qsizetype p = estilo.indexOf(QByteArray(nome.data(), nome.size()) + ':');
        if (p >= 0) {
            v = estilo.sliced(p + nome.size() + 1);
            const qsizetype fim = v.indexOf(';');
            if (fim >= 0) {
                v = v.first(fim);
            }
            v = v.trimmed();
        }
    }
    if (v.isEmpty()) {
        return std::nullopt;
    }
    if (v == "none") {
        // An invalid colour inside a filled optional means "paint nothing" and replaces an
        // inherited paint; nullopt means "not stated here" and lets the inherited one stand.
        return QColor();
    }
    const QColor c = QColor::fromString(v);
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

// The drawing's own box from the root's viewBox, else its width and height.
std::optional<QRectF> caixaDoDocumento(const Tag &svg)
{
    const QByteArrayView vb = svg.valor("viewBox");
    if (!vb.isEmpty()) {
        QList<double> partes;
        // Commas become spaces and runs of spaces collapse, so "0, 0, 200,100" splits into exactly
        // four parts.
        for (const QByteArray &p : vb.toByteArray().replace(',', ' ').simplified().split(' ')) {
            partes.append(numero(p, 0));
        }
        if (partes.size() == 4 && partes[2] > 0 && partes[3] > 0) {
            return QRectF(partes[0], partes[1], partes[2], partes[3]);
        }
        // A viewBox that is present but unusable ends the attempt; width and height are consulted
        // only when there is none.
        return std::nullopt;
    }
    const QByteArrayView w = svg.valor("width");
    const QByteArrayView h = svg.valor("height");
    if (w.endsWith('%') || h.endsWith('%')) {
        return std::nullopt;
    }
    const double wd = numero(w, 0);
    const double hd = numero(h, 0);
    if (wd > 0 && hd > 0) {
        return QRectF(0, 0, wd, hd);
    }
    return std::nullopt;
}

QSize ajustada(QSizeF documento, QSize caixa)
{
    // The smaller ratio makes both sides fit. A 200 x 100 document in a 300 x 300 box has ratios
    // 1.5 and 3, so the result is 300 x 150. Rounding up with a minimum of 1 keeps a very thin
    // drawing from getting an empty image.
    const double escala = qMin(caixa.width() / documento.width(), caixa.height() / documento.height());
    return {qMax(1, qCeil(documento.width() * escala)), qMax(1, qCeil(documento.height() * escala))};
}

} // namespace

// Walks the document once from '<' to '<', keeping the inherited paints of the open groups on a
// stack and painting each rectangle as it is met, so later ones cover earlier ones. Other shapes
// are passed over, but anything that could move or hide a piece rejects the whole sketch.
// `documentoSaida` is written only on success.
QImage esboco(const QByteArray &bytes, QSize caixa, QRectF *documentoSaida)
{
    if (caixa.isEmpty()) {
        return {};
    }
    const QByteArrayView s(bytes);
    // Elements whose meaning the scan does not follow: anything could move or hide a piece.
    static const QList<QByteArrayView> recusados{"use",           "image",   "svg",    "defs",   "clipPath",
                                                 "mask",          "pattern", "marker", "symbol", "style",
                                                 "foreignObject", "switch",  "a",      "filter"};
    struct Herdado {
        std::optional<QColor> fill;
        std::optional<QColor> stroke;
    };
    // The bottom entry stands for "no paint stated" and is never popped, so last() always has
    // something to return, even after a stray closing tag.
    QList<Herdado> pilha{Herdado{}};
    std::optional<QRectF> documento;
    QImage imagem;
    // Declared after the image so that it is destroyed first on each early return; a painter must
    // not outlive the image it paints on.
    std::unique_ptr<QPainter> p;
    double escala = 1;
    qsizetype i = 0;
    Tag tag;
    while (true) {
        i = s.indexOf('<', i);
        if (i < 0) {
            break;
        }
        const QByteArrayView resto = s.sliced(i);
        // Tested before the general "<!" case, which would match a comment too and end it at the
        // first '>' inside.
        if (resto.startsWith("<!--")) {
            const qsizetype fim = s.indexOf("-->", i + 4);
            if (fim < 0) {
                return {};
            }
            i = fim + 3;
            continue;
        }
        if (resto.startsWith("<?")) {
            const qsizetype fim = s.indexOf("?>", i + 2);
            if (fim < 0) {
                return {};
            }
            i = fim + 2;
            continue;
        }
        if (resto.startsWith("<!")) {
            // A document type with its own declarations, or character data: not for the sketch.
            const qsizetype fim = s.indexOf('>', i);
            if (fim < 0 || resto.startsWith("<![CDATA[") || s.sliced(i, fim - i).contains('[')) {
                return {};
            }
            i = fim + 1;
            continue;
        }
        if (resto.startsWith("</")) {
            const qsizetype fim = s.indexOf('>', i);
            if (fim < 0) {
                return {};
            }
            if (s.sliced(i + 2, fim - i - 2).trimmed() == "g" && pilha.size() > 1) {
                pilha.removeLast();
            }
            i = fim + 1;
            continue;
        }
        ++i;
        if (!lerTag(s, i, tag)) {
            return {};
        }
        for (const auto &[nome, valor] : tag.atributos) {
            // Checked on every start tag, the root included. The suffix test catches both "href"
            // and "xlink:href".
            if (nome == "transform" || nome == "display" || nome == "visibility" || nome.endsWith("href")
                || nome == "clip-path" || nome == "mask") {
                return {};
            }
        }
        if (!documento) {
            if (tag.nome != "svg") {
                return {};
            }
            documento = caixaDoDocumento(tag);
            if (!documento) {
                return {};
            }
            // Half the box on each side means about a quarter of the pixels. For a 200 x 100
            // document and a 600 x 600 box, the image is fitted into 300 x 300 and becomes 300 x
            // 150, with a scale of 1.5.
            const QSize tamanho = ajustada(documento->size(), caixa / 2);
            imagem = QImage(tamanho, QImage::Format_ARGB32_Premultiplied);
            imagem.fill(Qt::white);
            p = std::make_unique<QPainter>(&imagem);
            escala = tamanho.width() / documento->width();
            p->scale(escala, escala);
            // Coming after scale(), this shift is in document units: with a viewBox starting at
            // (10, 20), that point lands on pixel (0, 0).
            p->translate(-documento->topLeft());
            continue;
        }
        // The root has already been handled above, so an "svg" found here is a nested one.
        if (recusados.contains(tag.nome)) {
            return {};
        }
        Herdado atual = pilha.last();
        if (auto f = tinta(tag, "fill")) {
            atual.fill = f;
        }
        if (auto st = tinta(tag, "stroke")) {
            atual.stroke = st;
        }
        if (tag.nome == "g") {
            // A self-closed group has no closing tag to pop its entry, so pushing it would leak
            // its paints onto what follows.
            if (!tag.fechado) {
                pilha.append(atual);
            }
            continue;
        }
        if (tag.nome != "rect") {
            continue;
        }
        const QRectF r(numero(tag.valor("x"), 0), numero(tag.valor("y"), 0), numero(tag.valor("width"), 0),
                       numero(tag.valor("height"), 0));
        if (r.width() <= 0 || r.height() <= 0) {
            continue;
        }
        const QColor fill = atual.fill.value_or(QColor(Qt::black)); // the default paint of a shape
        if (fill.isValid()) {
            p->fillRect(r, fill);
        }
        if (atual.stroke && atual.stroke->isValid()) {
            p->setPen(QPen(*atual.stroke, 0)); // one device pixel, whatever the scale
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
        }
    }
    if (!documento) {
        return {};
    }
    // Painting has to end before the image is handed out.
    p.reset();
    if (documentoSaida != nullptr) {
        *documentoSaida = *documento;
    }
    return imagem;
}

// Renders the whole document with QSvgRenderer. A positive `pixelsPorUnidade` decides the scale;
// otherwise the drawing is fitted to `caixa`, and with an empty box it is drawn at 1. An
// unreadable document comes back with `ilegivel` set and no image painted.
Quadro completo(const QByteArray &svg, QSize caixa, double pixelsPorUnidade, int ladoMaximo)
{
    Quadro q;
    q.completo = true;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
        q.ilegivel = true;
        return q;
    }
    QRectF documento = renderer.viewBoxF();
    if (documento.isEmpty()) {
        documento = QRectF(QPointF(0, 0), QSizeF(renderer.defaultSize()));
    }
    q.documento = documento;
    double escala = pixelsPorUnidade;
    if (escala <= 0 && !caixa.isEmpty()) {
        escala = qMin(caixa.width() / documento.width(), caixa.height() / documento.height());
    }
    if (escala <= 0) {
        escala = 1;
    }
    // Limits the longer side whatever scale was chosen: a 2000 x 1000 document at scale 4 with a
    // limit of 4000 drops to min(4, 2) = 2, giving 4000 x 2000.
    escala = qMin(escala, ladoMaximo / qMax(documento.width(), documento.height()));
    const QSize tamanho(qMax(1, qCeil(documento.width() * escala)), qMax(1, qCeil(documento.height() * escala)));
    q.imagem = QImage(tamanho, QImage::Format_ARGB32_Premultiplied);
    q.imagem.fill(Qt::white);
    QPainter p(&q.imagem);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(tamanho)));
    return q;
}

QFuture<Quadro> iniciar(Pedido pedido)
{
    // QPromise can be moved but not copied; the shared pointer lets the queued task carry it and
    // keeps it alive until the task is done.
    auto promise = std::make_shared<QPromise<Quadro>>();
    QFuture<Quadro> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, pedido = std::move(pedido)] {
        // Cancelling is noticed only between the steps, not during one. The future can therefore
        // end with no result, the full picture alone, or the sketch with or without the full
        // picture after it; `completo` marks the full one.
        if (pedido.esboco && !promise->isCanceled()) {
            Quadro q;
            q.imagem = esboco(pedido.svg, pedido.caixa, &q.documento);
            if (!q.imagem.isNull()) {
                promise->addResult(std::move(q));
            }
        }
        if (!promise->isCanceled()) {
            promise->addResult(completo(pedido.svg, pedido.caixa, pedido.pixelsPorUnidade, pedido.ladoMaximo));
        }
        // Reached after a cancel too, so whoever waits on the future is released.
        promise->finish();
    });
    return future;
}

} // namespace DesenhoRender
