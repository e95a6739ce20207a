// The detail panel, drawing tab, send dialogs and history view: standalone where a rule is the
// widget's own (widths, heights, dialog texts), otherwise drawn from a workspace state loaded from
// the simulated job service.
#include "screen_test_support.h"

#include "workspace/workspace_test_support.h"

#include "widgets/app_localizations_scope.h"
#include "widgets/common/svg_view.h"
#include "widgets/common/tab_surface.h"
#include "widgets/common/tabela_dados.h"
#include "widgets/home/config_resumo.h"
#include "widgets/home/detalhe_tabs.h"
#include "widgets/home/envio_resultado_dialog.h"
#include "widgets/home/escolher_mesa_dialog.h"
#include "widgets/home/historico_dialog.h"
#include "widgets/home/home_screen.h"
#include "widgets/home/painel_desenho.h"
#include "widgets/home/painel_detalhe.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/home/tabela_pedidos_model.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

// Columns of the data tests below carry this type. QTest moves column values through Qt's
// meta-type system: addColumn records the type and QFETCH checks it again on reading, so both must
// name exactly the same type, the optional included.
Q_DECLARE_METATYPE(std::optional<DetalhesEnvio>)
Q_DECLARE_METATYPE(EstadoFila::Situacao)

namespace {

// A well-formed drawing of 200 by 100 units, twice as wide as high. svgView uses it as the case
// that draws, zoomBounded as something to zoom. Its content does not matter to either, only that
// it can be rendered.
const QString kSvg =
    QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 200 100'>"
                   "<rect x='10' y='10' width='80' height='40' fill='#cde'/></svg>");

// Builds the detail of process 57 from the parts the widget tests vary. An `r01` of nullopt means
// the process has no R01, which is not the same as an R01 holding an empty string: the status line
// words the two cases differently, so the optional is passed on untouched.
ProcessoDetalhe detalhe(QList<qint64> chapas, QList<ProcessoChapaSvg> svgs, QString preview,
                        std::optional<QString> r01 = std::nullopt)
{
    ProcessoDetalhe::Values v;
    v.processoId = 57;
    for (qint64 c : chapas) {
        // Only the first field, the sheet's number, is given; the others keep their defaults. The
        // tests that use this helper look at sheets by number alone.
        v.chapas.append(ProcessoChapa(ProcessoChapa::Values{c}));
    }
    v.chapaSvgs = std::move(svgs);
    v.previewSvg = std::move(preview);
    v.r01Conteudo = std::move(r01);
    return ProcessoDetalhe(v);
}

// Ties a drawing to a sheet number. The text need not be SVG: sheetDrawings passes plain words
// such as "um", because it only checks which text is picked and never renders it.
ProcessoChapaSvg svg(qint64 chapa, const QString &text)
{
    return ProcessoChapaSvg(ProcessoChapaSvg::Values{chapa, text});
}

} // namespace

// Each test builds its widgets under `_root` and, where it needs data, talks to the simulated
// service of `_ambiente`. The order of the fields matters: members are destroyed in reverse, so
// the widgets go before the service they call and before the catalogue `_l10n`, whose address was
// handed to the root.
class TstWorkspaceDetail final : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    WorkspaceTest::Ambiente _ambiente;
    std::unique_ptr<QWidget> _root;

    // Replaces the root, which deletes the former one with all its child widgets, so pointers
    // taken from an earlier call are dead afterwards. The catalogue is installed before any child
    // exists, ready for widgets that look it up while being built. The root is shown because a
    // child reports isVisible() only when its ancestors are visible too. `_root` keeps ownership
    // of the returned pointer.
    QWidget *makeRoot(QSize size = {1280, 720})
    {
        _root = std::make_unique<QWidget>();
        AppLocalizationsScope::install(_root.get(), &_l10n);
        _root->resize(size);
        _root->show();
        return _root.get();
    }

    // Puts a whole screen into a fresh root and returns at once; nothing is loaded yet. The screen
    // starts its first load by itself, so callers must wait on the state before reading the list.
    HomeScreen *makeScreen(const AppConfig &config, QSize size = {1600, 900})
    {
        makeRoot(size);
        HomeScreenState::Options options;
        options.clientTimeout = 10s;
        // Stands in for the wait between two attempts of a request and ignores the duration asked
        // for. A request that fails several times, as in tableHistoryChoosesTheTable, then ends
        // after a few milliseconds of waiting instead of the full pauses.
        options.esperar = [](std::chrono::milliseconds) -> QCoro::Task<> { return QCoro::sleepFor(5ms); };
        auto *screen = new HomeScreen(
            config, [] {}, options, _root.get());
        screen->resize(size);
        screen->show();
        return screen;
    }

    // A loaded workspace with process `id` selected and everything about it loaded.
    HomeScreen *selected(qint64 id, AppConfig config = {})
    {
        // A server address equal to that of a default AppConfig is taken to mean that no config
        // was given, and the simulator's is used whole. A caller that wants its own values must
        // therefore set the server address as well, or its other fields are dropped.
        HomeScreen *screen =
            makeScreen(config.servidorSoap() == AppConfig().servidorSoap() ? _ambiente.config() : config);
        HomeScreenState *state = screen->state();
        // Both conditions are needed: the loading flag alone could be false before the load has
        // begun, with the list still empty. A timeout only warns, because QVERIFY returns without
        // a value and cannot be used in a function that returns a pointer; the caller's own checks
        // then fail.
        if (!QTest::qWaitFor([&] { return !state->carregandoPendentes() && !state->processos().isEmpty(); }, 20000)) {
            qWarning("list not loaded");
            return screen;
        }
        TabelaPedidos *table = screen->lista()->tabela();
        const int row = table->modelo()->linhaDe(QString::number(id));
        table->setFocus();
        table->setCurrentIndex(table->modelo()->index(row, 1));
        QTest::keyClick(table, Qt::Key_Return); // Enter on the current row selects it
        // The id is compared because the open process could still hold another detail. The three
        // loading flags cover the detail, the R01 and the log, but a flag is also false before its
        // load starts, so at least one LOG job must have reached the service as well. Without that
        // last condition the wait could end before the log was ever asked for.
        const bool loaded = QTest::qWaitFor(
            [&] {
                const ProcessoAberto *a = state->processoAberto().get();
                return a && a->detalhe() && a->detalhe()->processoId() == id && !a->carregandoDetalhe()
                       && !a->carregandoR01() && !a->carregandoLog()
                       && _ambiente.jobs(QStringLiteral("LOG")).size() > 0;
            },
            20000);
        if (!loaded) {
            qWarning("detail not loaded");
        }
        return screen;
    }

    // The button is looked up by object name on every call and not kept, so a test gets the one
    // that belongs to the screen it passes.
    static QPushButton *enviar(HomeScreen *screen)
    {
        return ScreenTest::child<QPushButton>(screen, QStringLiteral("enviar_mesa_button"));
    }

private slots:
    // QTest calls this once before all tests, and a failure here ends the run early instead of
    // repeating the same failure for each test.
    void initTestCase() { QVERIFY(_ambiente.start()); }
    // Called before every test and every data row. Starting again clears the recorded jobs, which
    // matters to `selected`: it takes a LOG job in the record as proof that this test's log was
    // asked for. Delays and failures set by a previous row belong to a simulator that has been
    // served afresh.
    void init() { QVERIFY(_ambiente.start()); }
    // Runs after each row, also when the row failed, and deletes the widgets while the service is
    // still up. Dialogs a test made on the stack with the root as parent are gone by then, so they
    // are not deleted twice.
    void cleanup() { _root.reset(); }

    // A sheet's own drawing first, else the whole process's; a drawing numbered for no sheet never.
    void sheetDrawings_data()
    {
        QTest::addColumn<QList<qint64>>("chapas");
        QTest::addColumn<QList<qint64>>("shown");
        QTest::addColumn<QStringList>("drawings");
        const QList<ProcessoChapaSvg> svgs{svg(0, "zero"), svg(1, "um"), svg(3, "tres")};
        // Sheets 1 and 3 have drawings of their own. Sheet 2 has none and falls back to the
        // process's drawing, "P".
        QTest::newRow("three sheets, drawings for 1 and 3")
            << QList<qint64>{1, 2, 3} << QList<qint64>{1, 2, 3} << QStringList{"um", "P", "tres"};
        // With an empty sheet list the panel still offers one sheet, number 1, and looks up its
        // drawing as for any other: "um", not the fallback "P".
        QTest::newRow("no sheets: Chapa 1") << QList<qint64>{} << QList<qint64>{1} << QStringList{"um"};
        // Only sheet 2 exists and no drawing carries its number, so "P" is expected. The drawing
        // numbered 0 must not be taken as a substitute.
        QTest::newRow("sheet 0 of the service is not a sheet here")
            << QList<qint64>{2} << QList<qint64>{2} << QStringList{"P"};
    }

    void sheetDrawings()
    {
        QFETCH(QList<qint64>, chapas);
        QFETCH(QList<qint64>, shown);
        QFETCH(QStringList, drawings);
        const ProcessoDetalhe d = detalhe(chapas, {svg(0, "zero"), svg(1, "um"), svg(3, "tres")}, "P");
        // The list of sheets is compared before the loop, which indexes `drawings` by positions in
        // `shown`; the two columns must have the same length in every row. Both functions of the
        // panel are static, so no widget is needed here.
        QCOMPARE(PainelDesenho::chapasMostradas(d), shown);
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(PainelDesenho::desenhoDaChapa(d, shown.at(i)), drawings.at(i));
        }
    }

    void svgView_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("message");
        QTest::newRow("drawing") << kSvg << int(SvgView::Estado::Desenho) << "";
        // Text made only of white space counts as having no drawing, while any other text that
        // cannot be read as one is reported as unreadable. The two states have different messages,
        // so the blank check has to come before the attempt to render.
        QTest::newRow("blank") << "  \n " << int(SvgView::Estado::SemSvg) << "Este processo ainda não tem SVG.";
        QTest::newRow("not a drawing") << "<svg><g>" << int(SvgView::Estado::Ilegivel)
                                       << "Não foi possível interpretar o desenho desta chapa.";
        QTest::newRow("not xml") << "isto não é svg" << int(SvgView::Estado::Ilegivel)
                                 << "Não foi possível interpretar o desenho desta chapa.";
    }

    void svgView()
    {
        QFETCH(QString, text);
        auto *view = new SvgView(makeRoot());
        view->resize(600, 400);
        view->show();
        view->setSvg(text);
        // Rendered away from the UI thread: the state follows when the render ends.
        QFETCH(int, estado);
        QTRY_COMPARE(int(view->estado()), estado);
        // Read only after the expected state has been reached, since the message belongs to that
        // state. A finished drawing has an empty message.
        QTEST(view->mensagem(), "message");
    }

    // Wheel zoom stops at 4 times the fitted size, and never goes below the fit.
    void zoomBounded()
    {
        auto *view = new SvgView(makeRoot());
        view->resize(600, 400);
        view->show();
        view->setSvg(kSvg);
        SvgViewer *viewer = view->viewer();
        // Zooming is measured against the fitted size, so the test waits for the complete drawing
        // before sending wheel events.
        QTRY_VERIFY(viewer->completo());
        const QPoint centre = viewer->viewport()->rect().center();
        // A wheel notch is 120 units, so each event is two notches up and the loop sends 40 in
        // all, far more than the limit needs. The surplus is the point: events beyond the maximum
        // must leave the magnification exactly on it.
        for (int i = 0; i < 20; ++i) {
            QWheelEvent wheel(centre, viewer->viewport()->mapToGlobal(centre), {}, {0, 240}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewer->viewport(), &wheel);
        }
        QCOMPARE(viewer->ampliacao(), SvgViewer::ampliacaoMaxima);
        // Dividing the scale by the magnification gives the scale of the fitted drawing. The next
        // check then ties the constant to the number 4: with a maximum of 4 the difference is
        // zero, with a maximum of 5 it would be m11 - 4/5 of m11, and the test would fail.
        const qreal fitted = viewer->transform().m11() / viewer->ampliacao();
        QVERIFY(qAbs(viewer->transform().m11() - 4 * fitted) < 1e-6);
        // Twice as many events as on the way up, so the view passes through the whole range and is
        // pushed against the lower bound, which is 1.0, the fit itself.
        for (int i = 0; i < 40; ++i) {
            QWheelEvent wheel(centre, viewer->viewport()->mapToGlobal(centre), {}, {0, -240}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewer->viewport(), &wheel);
        }
        QCOMPARE(viewer->ampliacao(), 1.0);
    }

    void footerWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("status");
        // The status appears from 620 px on, so the two rows sit directly on either side of the
        // bound.
        QTest::newRow("619") << 619 << false;
        QTest::newRow("620") << 620 << true;
    }

    void footerWidth()
    {
        QFETCH(int, width);
        auto *footer = new DesenhoFooter(makeRoot());
        // One STX and one ETX make the smallest valid R01 used here. The literal is split because
        // a hex escape in C++ takes every hex digit that follows: "\x02A" would be the single
        // character 0x2A, not STX and then the letter A.
        footer->render(detalhe({1}, {}, {},
                               QStringLiteral("\x02"
                                              "A"
                                              "\x03")),
                       true, false, false);
        footer->resize(width, 60);
        footer->show();
        // Lets the pending show and resize events be handled, so the visibility read below is that
        // of the new width.
        QCoreApplication::processEvents();
        QTEST(footer->mostraStatus(), "status");
        QTEST(footer->status()->isVisible(), "status");
        // Checked in both rows: below 620 px the status is hidden but still holds its text, so
        // widening the footer has nothing to compute again.
        QCOMPARE(footer->status()->texto(), QStringLiteral("R01 válido"));
    }

    // Under 260 px of height the bar is compact and shows no status, whatever its width.
    void compactBar_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("compact");
        QTest::newRow("259") << 259 << true;
        QTest::newRow("260") << 260 << false;
    }

    void compactBar()
    {
        QFETCH(int, height);
        makeRoot();
        auto *panel = new PainelDesenho(_root.get());
        // The width of 900 is well over the 620 px the footer needs to show its status. If the
        // status is missing here, the height is the only cause, which is why it can be compared
        // with the negation of compacto().
        panel->resize(900, height);
        panel->show();
        QCoreApplication::processEvents();
        QTEST(panel->footer()->compacto(), "compact");
        QCOMPARE(panel->footer()->mostraStatus(), !panel->footer()->compacto());
    }

    void r01Status_data()
    {
        QTest::addColumn<std::optional<QString>>("r01");
        QTest::addColumn<QString>("text");
        // Absent means an optional without a value. It has its own message and is not reported as
        // an invalid R01.
        QTest::newRow("absent") << std::optional<QString>() << "Este processo ainda não tem R01.";
        // Two pairs of delimiters, so a valid R01 may hold more than one block. The literals are
        // split before "a" and "b" because both letters are hex digits and would otherwise become
        // part of the escape before them.
        QTest::newRow("2 STX 2 ETX") << std::optional<QString>("\x02"
                                                               "a"
                                                               "\x03\x02"
                                                               "b"
                                                               "\x03")
                                     << "R01 válido";
        // The second block opens inside the first and only one ETX follows. Having some of both
        // delimiters is not enough: two STX against one ETX is invalid.
        QTest::newRow("2 STX 1 ETX") << std::optional<QString>("\x02"
                                                               "a\x02"
                                                               "b"
                                                               "\x03")
                                     << "R01 inválido: faltam os delimitadores STX/ETX.";
        // The optional has a value, an empty string, so this R01 exists and is judged. It has zero
        // STX and zero ETX: equal counts alone do not make it valid.
        QTest::newRow("present but empty")
            << std::optional<QString>(QString()) << "R01 inválido: faltam os delimitadores STX/ETX.";
    }

    void r01Status()
    {
        QFETCH(std::optional<QString>, r01);
        auto *status = new R01Status(makeRoot());
        status->render(detalhe({1}, {}, {}, r01));
        QTEST(status->texto(), "text");
    }

    // Tables of the tabs: laid out at least 980 (pieces) and 1180 (send log) wide.
    void tabTableWidths_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("log");
        QTest::addColumn<int>("message");
        // The flexible column takes what the fixed ones leave. For the pieces these use 980 - 220
        // = 760, for the log 1180 - 480 = 700. In a box of 700 both tables keep their minimum
        // width and are wider than the box.
        QTest::newRow("700") << 700 << 980 << 220 << 1180 << 480;
        // Above the minimum the table fills the box and the gain goes to the flexible column: 1400
        // - 760 = 640 for the pieces and 1400 - 700 = 700 for the log. Changing the width of a
        // fixed column changes these figures in both rows.
        QTest::newRow("1400") << 1400 << 1400 << 640 << 1400 << 700;
    }

    void tabTableWidths()
    {
        QFETCH(int, box);
        makeRoot();
        auto *pecas = new PecasTab(_root.get());
        auto *logs = new HistoricoTab(_root.get());
        // The tables are resized directly, not through the tabs, and no events are processed
        // before the widths are read. The figures must therefore be right as soon as the size is
        // set.
        pecas->colocadas()->resize(box, 100);
        logs->tabela()->resize(box, 100);
        QTEST(pecas->colocadas()->larguraTabela(), "pieces");
        QTEST(pecas->colocadas()->larguraFlexivel(), "reason");
        QTEST(logs->tabela()->larguraTabela(), "log");
        QTEST(logs->tabela()->larguraFlexivel(), "message");
    }

    void tableChoiceDialog_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("table2Text");
        QTest::addColumn<int>("result");
        QTest::newRow("table 1") << "Mesa2-Corte"
                                 << "mesa1Button"
                                 << "Mesa 2 — impressora Mesa2-Corte" << 1;
        // A printer name of spaces only counts as not configured, just like the empty one in the
        // next row. The button can still be chosen and yields table 2.
        QTest::newRow("table 2, printer blank") << "   "
                                                << "mesa2Button"
                                                << "Mesa 2 — impressora não configurada" << 2;
        // The 0 stands for no choice. The dialog itself reports a cancel as an empty optional, and
        // the final comparison translates between the two.
        QTest::newRow("cancelled") << ""
                                   << "cancelarButton"
                                   << "Mesa 2 — impressora não configurada" << 0;
    }

    void tableChoiceDialog()
    {
        QFETCH(QString, printer);
        QFETCH(QString, button);
        QFETCH(int, result);
        QWidget *root = makeRoot();
        const AppConfig config(AppConfig::Values{.portaCom = QStringLiteral("COM3"), .impressoraMesa2 = printer});
        // Starts at -1, which is no possible answer, so an optional emptied by a cancel can be
        // told from one that was never written.
        std::optional<int> chosen = -1;
        bool ended = false;
        // A named closure: the coroutine reads its captures after the first suspension.
        auto body = [&]() -> QCoro::Task<> {
            chosen = co_await EscolherMesaDialog::escolher(root, 57, config);
            ended = true;
        };
        // QCoro tasks start at once and run to their first suspension, so the dialog is already on
        // its way when this line ends. The body holds references to locals of this test, which is
        // why the test waits for `ended` before it compares and returns.
        QCoro::Task<> task = body();
        EscolherMesaDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = root->findChild<EscolherMesaDialog *>()) != nullptr && dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Enviar para a mesa"));
        QCOMPARE(ScreenTest::child<QLabel>(dialog, "escolherMesaTexto")->text(),
                 QStringLiteral("Escolha a mesa de destino para o processo 57."));
        QCOMPARE(ScreenTest::child<QPushButton>(dialog, "cancelarButton")->text(), QStringLiteral("Cancelar"));
        QCOMPARE(ScreenTest::child<QPushButton>(dialog, "mesa1Button")->text(), QStringLiteral("Mesa 1 — porta COM3"));
        QTEST(ScreenTest::child<QPushButton>(dialog, "mesa2Button")->text(), "table2Text");
        ScreenTest::child<QPushButton>(dialog, button)->click();
        // The click only ends the dialog; the coroutine goes on from there and may need the event
        // loop, so its end is polled. `chosen` has its final value only after `ended` is set.
        QTRY_VERIFY(ended);
        QCOMPARE(chosen, result == 0 ? std::nullopt : std::optional<int>(result));
    }

    // The table that listed the process has the filled button and a line under the question; a
    // table busy with another send has its button disabled.
    void tableChoiceSituation_data()
    {
        QTest::addColumn<int>("mesaDoProcesso");
        QTest::addColumn<int>("ocupada"); // 0: none
        QTest::addColumn<QString>("cheio");
        QTest::addColumn<QString>("listada"); // empty: no line
        QTest::newRow("listed on table 1") << 1 << 0 << "mesa1Button"
                                           << "Este processo está listado na Mesa 1.";
        QTest::newRow("listed on table 2") << 2 << 0 << "mesa2Button"
                                           << "Este processo está listado na Mesa 2.";
        // With no known table, 0, the filled button is that of table 2 and there is no line about
        // a listing.
        QTest::newRow("table unknown") << 0 << 0 << "mesa2Button"
                                       << "";
        // The busy table is also the one that listed the process. Its button is disabled but keeps
        // the filled look: emphasis follows the listing, not whether the table is free.
        QTest::newRow("table 1 busy") << 1 << 1 << "mesa1Button"
                                      << "Este processo está listado na Mesa 1.";
        QTest::newRow("table 2 busy") << 2 << 2 << "mesa2Button"
                                      << "Este processo está listado na Mesa 2.";
    }

    void tableChoiceSituation()
    {
        QFETCH(int, mesaDoProcesso);
        QFETCH(int, ocupada);
        QFETCH(QString, cheio);
        QFETCH(QString, listada);
        QWidget *root = makeRoot();
        const AppConfig config(
            AppConfig::Values{.portaCom = QStringLiteral("COM3"), .impressoraMesa2 = QStringLiteral("Mesa2")});
        SituacaoMesas situacao;
        situacao.mesaDoProcesso = mesaDoProcesso;
        // The busy field holds the id of the process being sent, 58, not a flag. It differs from
        // the dialog's own process, 57, so the button's text shows which of the two ids it uses.
        if (ocupada == 1) {
            situacao.aEnviarMesa1 = 58;
        }
        if (ocupada == 2) {
            situacao.aEnviarMesa2 = 58;
        }
        // Built directly and not through escolher(), since only its first contents matter; it is
        // never shown and nothing is awaited. It lives on the stack under `root`, so it must be
        // destroyed before the root is, which the end of this function ensures.
        EscolherMesaDialog dialog(57, config, root, situacao);
        const QStringList botoes{QStringLiteral("mesa1Button"), QStringLiteral("mesa2Button")};
        for (int mesa : {1, 2}) {
            auto *b = ScreenTest::child<QPushButton>(&dialog, botoes.at(mesa - 1));
            QCOMPARE(b->property("variant").toString(),
                     botoes.at(mesa - 1) == cheio ? QStringLiteral("filled") : QStringLiteral("outlined"));
            QCOMPARE(b->isEnabled(), ocupada != mesa);
            if (ocupada == mesa) {
                QCOMPARE(b->text(), QStringLiteral("Mesa %1 — a enviar o processo 58…").arg(mesa));
            }
        }
        // Compares two truths: table 1 has its usual text exactly when it is not the busy one. A
        // busy table loses the name of its port to the note on the process being sent.
        QCOMPARE(ScreenTest::child<QPushButton>(&dialog, "mesa1Button")->text()
                     == QStringLiteral("Mesa 1 — porta COM3"),
                 ocupada != 1);
        auto *linha = dialog.findChild<QLabel *>(QStringLiteral("escolherMesaListada"));
        // A missing label and an empty expectation compare equal, because a null QString equals an
        // empty one. The row with no line therefore passes only if the label was not made or has
        // no text.
        QCOMPARE(linha ? linha->text() : QString(), listada);
    }

    // A table-2 result says "Entregue à fila" at once; the job's later state replaces it in place.
    void resultDialogFollowsTheJob()
    {
        QWidget *root = makeRoot();
        EnvioResultadoDialogo dados;
        dados.sucesso = true;
        dados.titulo = QStringLiteral("Envio concluído");
        dados.mensagem = QStringLiteral("R01 enviado para a impressora Mesa2-Corte.");
        dados.estadoTrabalho = QStringLiteral("Entregue à fila");
        // The result keeps the id of the process whose job it shows, and processoDoTrabalho()
        // returns it. That is how a later queue state can be matched to the open dialog.
        dados.processoId = 57;
        EnvioResultadoDialog dialog(dados, root);
        QCOMPARE(dialog.processoDoTrabalho(), qint64(57));
        auto *estado = ScreenTest::child<QLabel>(&dialog, "resultadoEstadoTrabalho");
        QCOMPARE(estado->text(), QStringLiteral("Entregue à fila"));
        // `estado` was looked up before this call and is read again after it, so the text must
        // change in the same label; a dialog that replaced the label would fail here.
        dialog.setEstadoTrabalho(QStringLiteral("À espera na fila"));
        QCOMPARE(estado->text(), QStringLiteral("À espera na fila"));

        // A copy without a job state, as for a table that has no print queue. The dialog must then
        // leave the label out altogether instead of showing it empty.
        EnvioResultadoDialogo mesa1 = dados;
        mesa1.estadoTrabalho.reset();
        mesa1.processoId = 0;
        EnvioResultadoDialog semTrabalho(mesa1, root);
        QCOMPARE(semTrabalho.findChild<QLabel *>(QStringLiteral("resultadoEstadoTrabalho")), nullptr);
    }

    // Table 2's queue beside the strip's printer, and the choice's warning when the file would wait
    // or be refused; a ready queue warns of nothing, an unread one is not taken for ready.
    void queueStateShown_data()
    {
        QTest::addColumn<EstadoFila::Situacao>("situacao");
        QTest::addColumn<QString>("faixa");
        QTest::addColumn<QString>("aviso"); // empty: none
        QTest::newRow("pronta") << EstadoFila::Situacao::Pronta << "Fila pronta"
                                << "";
        QTest::newRow("em pausa") << EstadoFila::Situacao::EmPausa << "Fila em pausa"
                                  << "A fila Mesa2-Corte está em pausa: o ficheiro ficará à espera até a fila ser "
                                     "retomada.";
        QTest::newRow("não aceita") << EstadoFila::Situacao::NaoAceita << "Fila não aceita trabalhos"
                                    << "A fila Mesa2-Corte não aceita trabalhos: o envio para a Mesa 2 vai falhar.";
        QTest::newRow("desconhecida") << EstadoFila::Situacao::Desconhecida << "Estado da fila desconhecido"
                                      << "Não foi possível ler o estado da fila Mesa2-Corte.";
    }

    void queueStateShown()
    {
        QFETCH(EstadoFila::Situacao, situacao);
        QFETCH(QString, faixa);
        QFETCH(QString, aviso);
        QWidget *root = makeRoot();
        auto *resumo = new ConfigResumo(root);
        auto *fila = ScreenTest::child<QLabel>(resumo, "estadoFilaMesa2");
        // isHidden() is used because the summary itself is not shown by this test: isVisible()
        // would be false either way, while isHidden() reports the label's own setting. Until a
        // first state arrives nothing is said about the queue.
        QVERIFY(fila->isHidden());
        resumo->setEstadoFila(EstadoFila{.situacao = situacao, .motivos = {}, .mensagem = {}});
        QVERIFY(!fila->isHidden());
        QCOMPARE(fila->text(), faixa);

        const AppConfig config(AppConfig::Values{.impressoraMesa2 = QStringLiteral("Mesa2-Corte")});
        SituacaoMesas mesas;
        // The warning is worded by the catalogue from the printer's name and the state, and the
        // dialog only displays it. For a ready queue the label is expected to be missing or empty.
        mesas.avisoFilaMesa2 = AppLocalizationsScope::of(root).queueWarning(QStringLiteral("Mesa2-Corte"), situacao);
        EscolherMesaDialog dialog(57, config, root, mesas);
        auto *linha = dialog.findChild<QLabel *>(QStringLiteral("escolherMesaAvisoFila"));
        QCOMPARE(linha ? linha->text() : QString(), aviso);
        // The warning does not take the choice away: the operator may still send.
        QVERIFY(ScreenTest::child<QPushButton>(&dialog, "mesa2Button")->isEnabled());
    }

    // Escape closes the table choice as "Cancelar".
    void escapeCancelsChoice()
    {
        QWidget *root = makeRoot();
        std::optional<int> chosen = -1;
        bool ended = false;
        // A named closure: the coroutine reads its captures after the first suspension.
        auto body = [&]() -> QCoro::Task<> {
            chosen = co_await EscolherMesaDialog::escolher(root, 57, AppConfig());
            ended = true;
        };
        QCoro::Task<> task = body();
        EscolherMesaDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = root->findChild<EscolherMesaDialog *>()) != nullptr && dialog->isVisible());
        // The key goes straight to the dialog, so the outcome does not depend on which window has
        // the focus. `chosen` starts at -1 here too, and must end without a value.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(ended);
        QVERIFY(!chosen.has_value());
    }

    void resultDialog_data()
    {
        QTest::addColumn<bool>("sucesso");
        QTest::addColumn<bool>("aviso");
        QTest::addColumn<std::optional<DetalhesEnvio>>("detalhes");
        QTest::addColumn<QString>("destinoRotulo");
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("mensagemRotulo");
        const QString falha = QStringLiteral("Falha no envio do R01. Arquivo=P1001.R01; BytesEnviados=512/4096; "
                                             "Erro=Porta COM /dev/ttyZT9 indisponível.");
        QTest::newRow("success") << true << false << std::optional<DetalhesEnvio>() << QString() << QString()
                                 << QString();
        // The send worked but its registration failed: success and warning appear together, and
        // the details hold `erroRegisto`. The label for the destination follows the table,
        // "Impressora" for table 2 and "Porta" for table 1 in the rows below.
        QTest::newRow("success, not registered")
            << true << true
            << std::optional<DetalhesEnvio>(DetalhesEnvio{.mesa = 2,
                                                          .destino = QStringLiteral("Mesa2-Corte"),
                                                          .bytesEnviados = 4096,
                                                          .bytesTotal = 4096,
                                                          .mensagemRegistada = QStringLiteral("R01 enviado."),
                                                          .erroRegisto = QStringLiteral("O serviço não respondeu.")})
            << QStringLiteral("Impressora") << QStringLiteral("4096 de 4096") << QStringLiteral("Mensagem a registar");
        QTest::newRow("failure with warning")
            << false << true
            << std::optional<DetalhesEnvio>(DetalhesEnvio{.mesa = 1,
                                                          .destino = QStringLiteral("/dev/ttyZT9"),
                                                          .bytesEnviados = 512,
                                                          .bytesTotal = 4096,
                                                          .mensagemRegistada = falha,
                                                          .erroRegisto = QStringLiteral("Ligação recusada.")})
            << QStringLiteral("Porta") << QStringLiteral("512 de 4096") << QStringLiteral("Mensagem a registar");
        // `bytesEnviados` is left out of the initialiser, so the count is unknown and shown as "?
        // de 10", not as 0. Without `erroRegisto` the message counts as registered, which changes
        // its label.
        QTest::newRow("failure, count unknown")
            << false << false
            << std::optional<DetalhesEnvio>(DetalhesEnvio{
                   .mesa = 1, .destino = QStringLiteral("COM3"), .bytesTotal = 10, .mensagemRegistada = falha})
            << QStringLiteral("Porta") << QStringLiteral("? de 10") << QStringLiteral("Mensagem registada");
    }

    void resultDialog()
    {
        QFETCH(bool, sucesso);
        QFETCH(bool, aviso);
        QFETCH(std::optional<DetalhesEnvio>, detalhes);
        QFETCH(QString, destinoRotulo);
        QFETCH(QString, bytes);
        QFETCH(QString, mensagemRotulo);
        QWidget *root = makeRoot();
        EnvioResultadoDialogo dados;
        dados.sucesso = sucesso;
        dados.titulo = sucesso ? QStringLiteral("Envio concluído") : QStringLiteral("Falha no envio");
        dados.mensagem = QStringLiteral("Mensagem.");
        if (aviso) {
            dados.aviso = QStringLiteral("O envio terminou, mas não foi possível registar o histórico agora.");
        }
        dados.detalhes = detalhes;
        bool ended = false;
        // A named closure: the coroutine reads its captures after the first suspension.
        auto body = [&]() -> QCoro::Task<> {
            co_await EnvioResultadoDialog::mostrar(root, dados);
            ended = true;
        };
        QCoro::Task<> task = body();
        EnvioResultadoDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = root->findChild<EnvioResultadoDialog *>()) != nullptr && dialog->isVisible());
        QVERIFY(dialog->isModal());
        // The widest the dialog may be, checked again once the details are open: long messages
        // have to wrap, not stretch it.
        QVERIFY(dialog->width() <= 560);
        QCOMPARE(ScreenTest::child<QLabel>(dialog, "resultadoTitulo")->text(), dados.titulo);
        QCOMPARE(ScreenTest::child<QLabel>(dialog, "resultadoMensagem")->text(), dados.mensagem);
        QCOMPARE(dialog->findChild<QLabel *>(sucesso ? "iconeSucesso" : "iconeFalha") != nullptr, true);
        auto *warning = dialog->findChild<QLabel *>("resultadoAvisoTexto");
        // The warning's label exists only if there is a warning. The same holds for the details
        // button below, so a plain success has neither.
        QCOMPARE(warning != nullptr, aviso);
        if (aviso) {
            QCOMPARE(warning->text(), *dados.aviso);
        }

        // "Detalhes": closed at first; opened, the dialog grows to show it and keeps its width.
        auto *botao = dialog->findChild<QToolButton *>("detalhesBotao");
        QCOMPARE(botao != nullptr, detalhes.has_value());
        if (detalhes) {
            QCOMPARE(botao->text(), QStringLiteral("Detalhes"));
            auto *painel = ScreenTest::child<QFrame>(dialog, "detalhesPainel");
            QVERIFY(!painel->isVisible());
            // The closed height is kept so that closing the details can be checked to restore it
            // exactly, and not only to hide the panel in a dialog that stays tall.
            const int fechado = dialog->height();
            QTest::mouseClick(botao, Qt::LeftButton);
            QTRY_VERIFY(painel->isVisible());
            QTRY_VERIFY(dialog->height() > fechado);
            QVERIFY(dialog->width() <= 560);
            auto *destino = ScreenTest::child<QLabel>(dialog, "detalhesDestino");
            QCOMPARE(destino->text(), detalhes->destino);
            // Looks for a label with exactly this text anywhere inside the panel. It compares the
            // text only and does not ask whether the label is visible; the panel itself was
            // checked just before.
            const auto rotuloVisivel = [painel](const QString &texto) {
                const QList<QLabel *> rotulos = painel->findChildren<QLabel *>();
                return std::any_of(rotulos.begin(), rotulos.end(), [&texto](QLabel *l) { return l->text() == texto; });
            };
            QVERIFY(rotuloVisivel(destinoRotulo));
            // A message whose registration failed is still to be registered, not registered.
            QVERIFY(rotuloVisivel(mensagemRotulo));
            QCOMPARE(ScreenTest::child<QLabel>(dialog, "detalhesBytes")->text(), bytes);
            auto *mensagem = ScreenTest::child<QLabel>(dialog, "detalhesMensagem");
            QCOMPARE(mensagem->text(), detalhes->mensagemRegistada);
            QVERIFY(mensagem->textInteractionFlags() & Qt::TextSelectableByMouse);
            auto *erro = dialog->findChild<QLabel *>("detalhesErroRegisto");
            QCOMPARE(erro != nullptr, detalhes->erroRegisto.has_value());
            if (erro) {
                QCOMPARE(erro->text(), *detalhes->erroRegisto);
            }
            QTest::mouseClick(botao, Qt::LeftButton);
            QTRY_VERIFY(!painel->isVisible());
            QTRY_COMPARE(dialog->height(), fechado);
        }
        // Also ends the coroutine, which holds `dados`, `root` and `ended` by reference. The test
        // must see `ended` before it returns, as those locals go away with it.
        ScreenTest::child<QPushButton>(dialog, "okButton")->click();
        QTRY_VERIFY(ended);
    }

    // Process 1001 of the simulator: three sheets with drawings for 1 and 3, a valid R01, three
    // log entries.
    void loadedProcess()
    {
        HomeScreen *screen = selected(1001);
        HomeScreenState *state = screen->state();
        QVERIFY(state->processoAberto()->detalhe().has_value());
        PainelDetalhe *panel = screen->detalhe();
        QCOMPARE(panel->tabs()->currentIndex(), 0);
        QStringList tabs;
        for (int i = 0; i < panel->tabs()->count(); ++i) {
            tabs << panel->tabs()->tabText(i);
        }
        QCOMPARE(tabs, (QStringList{"Desenho", "Peças", "R01", "Histórico"}));
        QTabBar *sheets = panel->desenho()->chapaTabs();
        QCOMPARE(sheets->count(), 3);
        // Sheet 2 has no drawing of its own and still gets a tab, since the tabs follow the sheets
        // and not the drawings.
        QCOMPARE(sheets->tabText(1), QStringLiteral("Chapa 2"));
        // The drawing is rendered off the UI thread, and `selected` waits for the data only, not
        // for the picture, so the state has to be polled.
        QTRY_COMPARE(panel->desenho()->svgView()->estado(), SvgView::Estado::Desenho);
        QCOMPARE(panel->desenho()->footer()->status()->texto(), QStringLiteral("R01 válido"));
        QVERIFY(enviar(screen)->isEnabled());
        QCOMPARE(enviar(screen)->text(), QStringLiteral("Enviar para a mesa"));
        QCOMPARE(ScreenTest::child<QLabel>(screen, "cardProcessoValor")->text(), QStringLiteral("1001 · Mesa 1"));

        // R01 tab: tiles from the text, selectable, Ctrl+C copies.
        const QString r01 = *state->processoAberto()->detalhe()->r01Conteudo();
        // The expected figure is the length of the string in characters, so "bytes" holds as far
        // as each character stands for one byte of the file.
        QCOMPARE(ScreenTest::child<InfoTile>(screen, "r01Tamanho")->valor(),
                 QStringLiteral("%1 bytes").arg(r01.size()));
        QCOMPARE(ScreenTest::child<InfoTile>(screen, "r01Stx")->valor(),
                 QString::number(state->processoAberto()->detalhe()->quantidadeStx()));
        panel->tabs()->setCurrentIndex(2);
        QTextEdit *text = panel->r01()->texto();
        // Lines end in LF on screen and in the clipboard, whatever the file's line ends. STX and ETX
        // are drawn as their symbols; the clipboard gets the file's own characters.
        const QString shown = QString(r01).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Makes sure the sample does contain an STX. Without one, the check that the screen shows
        // no raw STX would pass without proving anything.
        QVERIFY(shown.contains(QChar(2)));
        QCOMPARE(text->toPlainText(), R01Tab::visivel(shown));
        // The visible symbol is the control code plus 0x2400: STX, 2, appears as 0x2402. The text
        // on screen is therefore not the text to copy, and the widget has to turn the symbols back
        // when copying.
        QVERIFY(text->toPlainText().contains(QChar(0x2402)) && !text->toPlainText().contains(QChar(2)));
        text->setFocus();
        text->selectAll();
        // Copies by the key and not by calling a copy method, so the path the operator uses is the
        // one that must restore the control characters.
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), shown);

        // Send log tab.
        QCOMPARE(panel->historico()->tabela()->rowCount(), int(state->processoAberto()->logs().size()));
        QVERIFY(state->processoAberto()->logs().size() == 3);

        // The chosen tab stays while the tab set stays shown.
        panel->tabs()->setCurrentIndex(3);
        // Draws the same detail a second time, as a refresh would. The last tab was chosen first
        // because a rebuild that fell back to tab 0 would otherwise go unnoticed.
        panel->renderDetalhe();
        QCOMPARE(panel->tabs()->currentIndex(), 3);
    }

    void r01AndSendButton_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("sheets");
        // This process has three sheets to show and still cannot be sent: the button depends on a
        // valid R01, not on there being drawings.
        QTest::newRow("1004 invalid R01")
            << qint64(1004) << "R01 inválido: faltam os delimitadores STX/ETX." << false << 3;
        QTest::newRow("1006 no R01") << qint64(1006) << "Este processo ainda não tem R01." << false << 1;
    }

    void r01AndSendButton()
    {
        QFETCH(qint64, id);
        HomeScreen *screen = selected(id);
        QTEST(screen->detalhe()->desenho()->footer()->status()->texto(), "status");
        QTEST(enviar(screen)->isEnabled(), "enabled");
        QTEST(screen->detalhe()->desenho()->chapaTabs()->count(), "sheets");
    }

    // The button through the workflow: disabled but unchanged while the table is being chosen,
    // "A enviar…" during the transfer, a failure dialog (no printer for table 2), enabled again.
    void sendThroughWorkflow()
    {
        HomeScreen *screen = selected(1001);
        QPushButton *button = enviar(screen);
        QStringList seen;
        // Notes the button's text and state at every change of the send flags, because "A enviar…"
        // may last too briefly to be caught by polling. Slots run in the order they were
        // connected, so this one sees the button after whatever the screen connected while it was
        // being built.
        connect(screen->state(), &HomeScreenState::sendFlagsChanged, button,
                [&] { seen << QStringLiteral("%1|%2").arg(button->text(), button->isEnabled() ? "on" : "off"); });
        button->click();
        EscolherMesaDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<EscolherMesaDialog *>()) != nullptr && dialog->isVisible());
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Enviar para a mesa"));
        ScreenTest::child<QPushButton>(dialog, "mesa2Button")->click();
        EnvioResultadoDialog *result = nullptr;
        // The transfer runs between the choice and this dialog, so the limit is longer than the
        // default of five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            (result = screen->findChild<EnvioResultadoDialog *>()) != nullptr && result->isVisible(), 20000);
        QVERIFY(seen.contains(QStringLiteral("A enviar…|off")));
        QCOMPARE(ScreenTest::child<QLabel>(result, "resultadoTitulo")->text(), QStringLiteral("Falha no envio"));
        QCOMPARE(ScreenTest::child<QLabel>(result, "resultadoMensagem")->text(), _l10n.printerSendFailed());
        ScreenTest::child<QPushButton>(result, "okButton")->click();
        // The button comes back only once the result has been dismissed, so the OK click above
        // belongs to the sequence and cannot be left out.
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Enviar para a mesa"));
    }

    // A process with a successful send in its send log says so in the table choice, whose table
    // buttons then read "Enviar novamente"; one without shows the usual choice.
    void repeatedSendChoice_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("enviadoAntes");
        QTest::newRow("SUCESSO in its log") << qint64(1001) << true;
        QTest::newRow("never sent") << qint64(1005) << false;
    }

    void repeatedSendChoice()
    {
        QFETCH(qint64, id);
        QFETCH(bool, enviadoAntes);
        HomeScreen *screen = selected(id);
        const QList<ProcessoLog> &logs = screen->state()->processoAberto()->logs();
        // Checks the premise before the dialog: if the simulator's data changed, the test fails
        // here and not in the wording further down, where the cause would be harder to see.
        const bool sucessoNoLog = std::any_of(logs.cbegin(), logs.cend(), [](const ProcessoLog &l) {
            return l.resultado() == QStringLiteral("SUCESSO");
        });
        QCOMPARE(sucessoNoLog, enviadoAntes);
        enviar(screen)->click();
        EscolherMesaDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<EscolherMesaDialog *>()) != nullptr && dialog->isVisible());
        auto *anterior = dialog->findChild<QLabel *>(QStringLiteral("escolherMesaAnterior"));
        auto *mesa1 = ScreenTest::child<QPushButton>(dialog, "mesa1Button");
        auto *mesa2 = ScreenTest::child<QPushButton>(dialog, "mesa2Button");
        if (enviadoAntes) {
            QVERIFY(anterior != nullptr);
            // The log's entry: table 1, on 14/12 (at the hour of the workstation's zone), by jsilva.
            QVERIFY2(
                anterior->text().startsWith(QStringLiteral("Este processo já foi enviado para a Mesa 1 em 14/12 às "))
                    && anterior->text().endsWith(QStringLiteral(" por jsilva.")),
                qPrintable(anterior->text()));
            QCOMPARE(mesa1->text(), QStringLiteral("Enviar novamente para a Mesa 1"));
            QCOMPARE(mesa2->text(), QStringLiteral("Enviar novamente para a Mesa 2"));
        } else {
            QCOMPARE(anterior, nullptr);
            QVERIFY(mesa1->text().startsWith(QStringLiteral("Mesa 1 — porta ")));
        }
        // Closes the choice so that the screen's send workflow ends within the test. The button
        // being enabled again shows that a cancelled choice leaves no send flag set.
        ScreenTest::child<QPushButton>(dialog, "cancelarButton")->click();
        QTRY_VERIFY(enviar(screen)->isEnabled());
    }

    // Arrow keys move the keyboard's row, Enter selects it; the view's scroll position and model
    // stay as they are when only the selection changes.
    void keyboardSelects()
    {
        HomeScreen *screen = selected(1001);
        TabelaPedidos *table = screen->lista()->tabela();
        // Counts resets of the model. A reset would make the view drop its current row and could
        // move the scroll position, so a change of selection has to be signalled in a narrower
        // way.
        QSignalSpy resets(table->modelo(), &QAbstractItemModel::modelReset);
        const int scroll = table->verticalScrollBar()->value();
        table->setFocus();
        const int from = table->currentIndex().row();
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->currentIndex().row(), from + 1);
        // Taken before Enter is pressed, so the expected process is the one the keyboard stood on
        // and not one read back from the new selection. The row after `from` must exist, so
        // process 1001 cannot be the last in the list.
        const ProcessoCorte next = table->modelo()->processo(from + 1);
        QTest::keyClick(table, Qt::Key_Return);
        // Only the identity of the open process is awaited, not its detail, so the selection must
        // take effect without waiting for the service to answer everything.
        QTRY_COMPARE(screen->state()->processoAberto()->processo().processoIdTexto(), next.processoIdTexto());
        QCOMPARE(table->modelo()->selecionado(), next.processoIdTexto());
        QCOMPARE(resets.size(), 0);
        QCOMPARE(table->verticalScrollBar()->value(), scroll);
    }

    // The material menu: "Todos" ticked with nothing chosen, then the list's materials; choosing one
    // filters the list without asking the service.
    void materialMenu()
    {
        HomeScreen *screen = makeScreen(_ambiente.config());
        HomeScreenState *state = screen->state();
        QTRY_VERIFY_WITH_TIMEOUT(!state->carregandoPendentes() && !state->processos().isEmpty(), 20000);
        // The count is taken once the list has loaded, so the first load's own jobs do not enter
        // the comparison at the end.
        const int requests = int(_ambiente.simulator.jobs().size());
        ScreenTest::child<QPushButton>(screen, "materialButton")->click();
        QMenu *menu = ScreenTest::child<QMenu>(screen, "materialMenu");
        QTRY_VERIFY(menu->isVisible());
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.first()->text(), QStringLiteral("Todos"));
        QVERIFY(actions.first()->isChecked());
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.size() - 2, int(state->materiaisDisponiveis().size()) - 1);
        QAction *first = actions.at(2);
        // The text is copied before the action is triggered, so the checks that follow do not rely
        // on the action still being there.
        const QString material = first->text();
        first->trigger();
        QTRY_COMPARE(state->materiaisSelecionados(), QSet<QString>{material});
        QCOMPARE(ScreenTest::child<QPushButton>(screen, "materialButton")->toolTip(),
                 QStringLiteral("Material: ") + material);
        QCOMPARE(ScreenTest::child<QLabel>(screen, "listaContagem")->text(),
                 QString::number(state->pedidosFiltrados().size()));
        QCOMPARE(int(_ambiente.simulator.jobs().size()), requests);
        menu->close();
    }

    // "Histórico": the overlay while it loads (clicks reach nothing), then the events, newest first.
    void tableHistory()
    {
        HomeScreen *screen = selected(1001);
        // Keeps the answer back long enough for the overlay to be seen and clicked. It is set
        // after `selected` and before the button is clicked, so it applies to the request this
        // test makes.
        _ambiente.simulator.setAtraso(QStringLiteral("HISTORY"), 300ms);
        ScreenTest::child<QPushButton>(screen, "historicoButton")->click();
        QTRY_VERIFY(screen->state()->mensagemBloqueio().has_value());
        QCOMPARE(ScreenTest::child<QLabel>(screen, "bloqueioTexto")->text(),
                 QStringLiteral("A processar o histórico…"));
        auto *refresh = ScreenTest::child<QPushButton>(screen, "atualizarButton");
        // The click goes to the window at the button's position and not to the button itself. Qt
        // then finds the topmost widget there, as with a real mouse; sent directly to the button,
        // the event would pass under the overlay and prove nothing.
        QTest::mouseClick(_root->windowHandle(), Qt::LeftButton, {},
                          refresh->mapTo(_root.get(), refresh->rect().center()));
        QVERIFY(!screen->state()->carregandoPendentes());
        HistoricoDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = screen->findChild<HistoricoDialog *>()) != nullptr && dialog->isVisible(),
                                 20000);
        QVERIFY(!screen->state()->mensagemBloqueio().has_value());
        QCOMPARE(screen->snackBar()->currentText(), QStringLiteral("Histórico atualizado."));
        const QList<EventoHistorico> ordered = HistoricoDialog::ordenar(screen->state()->historico());
        QCOMPARE(dialog->tabela()->rowCount(), int(ordered.size()));
        // Compares neighbours only, which is enough for the whole order. Events with the same time
        // are allowed in either order.
        for (int i = 1; i < ordered.size(); ++i) {
            QVERIFY(ordered.at(i - 1).dataHora() >= ordered.at(i).dataHora());
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The search comes first on purpose: if the dialog has already been deleted, the condition
        // is true without touching the old pointer.
        QTRY_VERIFY(screen->findChild<HistoricoDialog *>() == nullptr || !dialog->isVisible());
    }

    // The history names its table; it opens on the settings' table (2) and switches to the other
    // one, whose success shows its observation as the process's "Histórico" tab does. A switch
    // that fails keeps the table shown and says so.
    void tableHistoryChoosesTheTable_data()
    {
        QTest::addColumn<bool>("falha");
        QTest::newRow("switch to table 1") << false;
        QTest::newRow("switch fails") << true;
    }

    void tableHistoryChoosesTheTable()
    {
        QFETCH(bool, falha);
        HomeScreen *screen = selected(1001);
        ScreenTest::child<QPushButton>(screen, "historicoButton")->click();
        HistoricoDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = screen->findChild<HistoricoDialog *>()) != nullptr && dialog->isVisible(),
                                 20000);
        // The table is read from the last HISTORY job the service received, so this proves what
        // was asked for, while the title and buttons below prove what is shown.
        QCOMPARE(_ambiente.jobs(QStringLiteral("HISTORY")).constLast().inteiro(QStringLiteral("Mesa")), qint64(2));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Histórico da Mesa 2"));
        QCOMPARE(ScreenTest::child<QLabel>(dialog, "historicoTitulo")->text(), QStringLiteral("Histórico da Mesa 2"));
        auto *mesa1 = ScreenTest::child<QPushButton>(dialog, "historicoMesa1Button");
        auto *mesa2 = ScreenTest::child<QPushButton>(dialog, "historicoMesa2Button");
        QCOMPARE(mesa1->text(), QStringLiteral("Mesa 1"));
        QVERIFY(mesa2->isChecked() && !mesa1->isChecked());
        QCOMPARE(dialog->tabela()->rowCount(), 1);
        QCOMPARE(dialog->tabela()->item(0, 5)->text(), QStringLiteral("1 peça por colocar"));

        if (falha) {
            // Set only now, so that opening the history was not affected. A load is tried again
            // after a failure, and the number must cover all the attempts of one load; with fewer,
            // a later attempt would succeed and the switch would go through.
            _ambiente.simulator.falharPrimeiras(QStringLiteral("HISTORY"), 3);
        }
        mesa1->click();
        // QTRY_VERIFY tests the condition at once, so this waits for the answer only if the click
        // has already set carregando() when it returns.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->carregando(), 20000);
        auto *estado = ScreenTest::child<QLabel>(dialog, "historicoEstado");
        if (falha) {
            // The dialog stays wholly on table 2: its number, title, checked button and rows must
            // agree. The clicked button would be checked by the click alone, so it has to be set
            // back.
            QCOMPARE(dialog->mesa(), qint64(2));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Histórico da Mesa 2"));
            QVERIFY(mesa2->isChecked() && !mesa1->isChecked());
            QCOMPARE(dialog->tabela()->rowCount(), 1);
            QVERIFY(estado->isVisible());
            QCOMPARE(estado->text(), QStringLiteral("Não foi possível concluir a operação."));
        } else {
            QCOMPARE(_ambiente.jobs(QStringLiteral("HISTORY")).constLast().inteiro(QStringLiteral("Mesa")), qint64(1));
            QCOMPARE(dialog->mesa(), qint64(1));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Histórico da Mesa 1"));
            QVERIFY(mesa1->isChecked() && !mesa2->isChecked());
            QVERIFY(!estado->isVisible());
            QCOMPARE(dialog->tabela()->rowCount(), 2);
            // Newest first: the success, then the failure with its error.
            QCOMPARE(dialog->tabela()->item(0, 3)->text(), QStringLiteral("SUCESSO"));
            QCOMPARE(dialog->tabela()->item(0, 5)->text(), QStringLiteral("R01 enviado. Arquivo=P1001.R01"));
            // The tooltip repeats the whole text, which a narrow column may cut short.
            QCOMPARE(dialog->tabela()->item(0, 5)->toolTip(), QStringLiteral("R01 enviado. Arquivo=P1001.R01"));
            QCOMPARE(dialog->tabela()->item(1, 5)->text(), QStringLiteral("Porta COM3 ocupada por outro programa."));
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(screen->findChild<HistoricoDialog *>() == nullptr || !dialog->isVisible());
    }
};

// Supplies main() with the application object that widgets and the clipboard need. The moc file is
// included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TstWorkspaceDetail)
#include "tst_workspace_detail.moc"
