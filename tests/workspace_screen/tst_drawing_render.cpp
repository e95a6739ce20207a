// The drawing view renders away from the UI thread: while a sheet of 5,000 pieces renders, the UI
// thread keeps turning (measured as the fault matrix measures it); a quick sketch shows before the
// whole drawing; a render started for an older drawing never shows over a newer one.
#include "screen_test_support.h"

#include "support/pulso_ui.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/svg_view.h"
#include "widgets/home/desenho_render.h"
#include "widgets/spinner.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <memory>

namespace {

constexpr qint64 kMaiorPausaMs = 50;

// A 3210 x 2250 mm sheet cut into 5,000 pieces, each an outlined rectangle with its number.
QString folhaGrande(const QString &cor = QStringLiteral("#bfdbfe"))
{
    QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='3210' height='2250' "
                                 "viewBox='0 0 3210 2250'><rect x='0' y='0' width='3210' height='2250' "
                                 "fill='#f8fafc' stroke='#334155'/>");
    for (int i = 0; i < 5000; ++i) {
        const double x = (i % 100) * 32.1;
        const double y = (i / 100) * 45.0;
        svg += QStringLiteral("<g><rect x='%1' y='%2' width='30.1' height='43' fill='%3' stroke='#475569'/>"
                              "<text x='%4' y='%5' font-size='8' text-anchor='middle'>%6</text></g>")
                   .arg(x + 1)
                   .arg(y + 1)
                   .arg(cor)
                   .arg(x + 16)
                   .arg(y + 25)
                   .arg(i + 1);
    }
    return svg + QStringLiteral("</svg>");
}

// One plain sheet of a single colour.
QString folhaLisa(const QString &cor)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200' viewBox='0 0 300 200'>"
                          "<rect x='0' y='0' width='300' height='200' fill='%1'/></svg>")
        .arg(cor);
}

QColor centro(const QImage &imagem) { return imagem.pixelColor(imagem.width() / 2, imagem.height() / 2); }

} // namespace

class TstDrawingRender final : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    std::unique_ptr<QWidget> _root;

    SvgView *vista()
    {
        _root = std::make_unique<QWidget>();
        AppLocalizationsScope::install(_root.get(), &_l10n);
        auto *view = new SvgView(_root.get());
        _root->resize(760, 420);
        view->resize(_root->size());
        _root->show();
        return view;
    }

private slots:
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        _root.reset();
    }

    // While the big sheet renders, a 10 ms timer on the UI thread is never held up beyond 50 ms;
    // the spinner shows until the first picture, and the sketch comes before the whole drawing.
    void uiThreadKeepsTurning()
    {
        SvgView *view = vista();
        SvgViewer *viewer = view->viewer();
        QSignalSpy sketch(viewer, &SvgViewer::quadroMostrado);
        QSignalSpy whole(viewer, &SvgViewer::desenhoCompleto);
        const QString svg = folhaGrande();
        Pulso pulso;
        view->setSvg(svg);
        QCOMPARE(view->estado(), SvgView::Estado::ADesenhar);
        QVERIFY(view->spinner()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(viewer->completo(), 60000);
        const qint64 pausa = pulso.maiorPausa();
        QCOMPARE(view->estado(), SvgView::Estado::Desenho);
        QVERIFY(!view->spinner()->isVisible());
        QCOMPARE(sketch.count(), 1);
        QCOMPARE(whole.count(), 1);
        QVERIFY2(pausa <= kMaiorPausaMs, qPrintable(QStringLiteral("UI thread held for %1 ms").arg(pausa)));
        // Rendered at the size it is shown: fitted whole, it fills the view on one side.
        const QSizeF imagem = QSizeF(viewer->imagem().size()) / viewer->devicePixelRatioF();
        const QSize vp = viewer->viewport()->size();
        QVERIFY2(qAbs(imagem.width() - vp.width()) <= 2 || qAbs(imagem.height() - vp.height()) <= 2,
                 qPrintable(QDebug::toString(imagem) + QDebug::toString(vp)));
    }

    // The sketch of the pieces is what the drawing has at those places, and a drawing the sketch
    // cannot place (a transform) gets none.
    void sketch_data()
    {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<bool>("sketched");
        QTest::newRow("pieces") << folhaLisa(QStringLiteral("#ff0000")) << true;
        QTest::newRow("group paint") << QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                                                       "<g fill='#ff0000'><rect width='10' height='10'/></g></svg>")
                                     << true;
        QTest::newRow("transform") << QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                                                     "<g transform='scale(2)'><rect width='5' height='5' "
                                                     "fill='#ff0000'/></g></svg>")
                                   << false;
        QTest::newRow("reference") << QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                                                     "<use href='#a'/></svg>")
                                   << false;
        QTest::newRow("not a drawing") << QStringLiteral("isto não é svg") << false;
    }

    void sketch()
    {
        QFETCH(QString, svg);
        QFETCH(bool, sketched);
        const QImage imagem = DesenhoRender::esboco(svg.toUtf8(), QSize(400, 400));
        QCOMPARE(!imagem.isNull(), sketched);
        if (sketched) {
            QCOMPARE(centro(imagem), QColor(Qt::red));
        }
    }

    // The big sheet is asked for, then another sheet before it is drawn: the big one's render ends
    // later and is dropped; the view shows the newer sheet and nothing else arrives after it.
    void staleRenderDropped()
    {
        SvgView *view = vista();
        SvgViewer *viewer = view->viewer();
        view->setSvg(folhaGrande(QStringLiteral("#0000ff")));
        view->setSvg(folhaLisa(QStringLiteral("#ff0000")));
        QTRY_VERIFY_WITH_TIMEOUT(viewer->completo(), 60000);
        QSignalSpy later(viewer, &SvgViewer::quadroMostrado);
        QSignalSpy laterWhole(viewer, &SvgViewer::desenhoCompleto);
        QThreadPool::globalInstance()->waitForDone(); // the big sheet's render has ended too
        QCoreApplication::processEvents();
        QCOMPARE(centro(viewer->imagem()), QColor(Qt::red));
        QCOMPARE(later.count(), 0);
        QCOMPARE(laterWhole.count(), 0);

        // A blank drawing after a running render: the message stays, no picture comes.
        view->setSvg(folhaGrande());
        view->setSvg(QStringLiteral("  "));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(view->estado(), SvgView::Estado::SemSvg);
        QVERIFY(!viewer->temQuadro());
    }

    // Zooming in renders once more at the largest magnification, away from the UI thread; the
    // picture shown meanwhile is scaled, and the sharper one replaces it.
    void zoomRendersSharper()
    {
        SvgView *view = vista();
        SvgViewer *viewer = view->viewer();
        view->setSvg(folhaLisa(QStringLiteral("#ff0000")));
        QTRY_VERIFY_WITH_TIMEOUT(viewer->completo() && !viewer->aDesenhar(), 20000);
        const int antes = viewer->imagem().width();
        viewer->ampliar(2.0, viewer->viewport()->rect().center());
        QCOMPARE(viewer->ampliacao(), 2.0);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->imagem().width() > antes * 3, 20000);
    }
};

QTEST_MAIN(TstDrawingRender)
#include "tst_drawing_render.moc"
