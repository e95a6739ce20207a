// The workspace screen: its layout rules at their exact widths, the process table's model and
// delegate-facing roles, the top bar and settings strip texts, the overlay and the notices.
#include "screen_test_support.h"

#include "widgets/app_localizations_scope.h"
#include "widgets/common/empty_state.h"
#include "widgets/home/area_trabalho.h"
#include "widgets/home/bloqueio_tela.h"
#include "widgets/home/config_resumo.h"
#include "widgets/home/filtros_topo.h"
#include "widgets/home/home_screen.h"
#include "widgets/home/painel_detalhe.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/resumo_pedido.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/home/tabela_pedidos_model.h"
#include "widgets/snack_bar.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ScreenTest;

// Checks the workspace's widgets and table model without a job service, by feeding them processes
// directly and reading back texts, roles and geometry. The model tests build a bare
// TabelaPedidosModel; the others go through makeScreen(), which shows a screen that loads nothing,
// and resizeScreen(), which sets an exact width and lets the layout settle before anything is
// measured. Breakpoints are tested one pixel apart, with the window width worked out backwards
// from the width of the part under test. cleanup() destroys the window and zeroes the logout
// count, so each test starts afresh.
class TstWorkspaceScreen final : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    // Owns the window and, through Qt's parent link, the screen and any widget put in it. Declared
    // after _l10n, so the widgets are gone before the texts they point to.
    std::unique_ptr<QWidget> _root;
    // Raised by the callback handed to the screen, which is how the tests tell whether a click
    // reached the exit button.
    int _logouts = 0;

    // A workspace that asks the service for nothing: the layout and the widgets alone.
    HomeScreen *makeScreen(const AppConfig &config = AppConfig(), QSize size = {1280, 720})
    {
        _root = std::make_unique<QWidget>();
        // Installed before the screen is built, so that the texts can be found from the root while
        // the child widgets are being made.
        AppLocalizationsScope::install(_root.get(), &_l10n);
        HomeScreenState::Options options;
        options.carregarAoAbrir = false;
        auto *screen = new HomeScreen(
            config, [this] { ++_logouts; }, options, _root.get());
        // Window and screen are sized by hand and kept equal, so a width given by a test is
        // exactly the screen's width.
        _root->resize(size);
        screen->resize(size);
        _root->show();
        // Geometry, visibility and focus are dependable only once the window is up. A timeout
        // gives a warning and the test goes on.
        if (!QTest::qWaitForWindowExposed(_root.get())) {
            qWarning("window not exposed");
        }
        return screen;
    }

    void resizeScreen(HomeScreen *screen, int width, int height = 720)
    {
        _root->resize(width, height);
        screen->resize(width, height);
        // Runs the pending layout events, so the caller can read geometry straight away.
        QCoreApplication::processEvents();
    }

private slots:
    void cleanup()
    {
        _root.reset();
        _logouts = 0;
    }

    // The model against Qt's own consistency checks while it is fed, reset and re-selected.
    void modelPassesTester()
    {
        TabelaPedidosModel model(_l10n);
        // The tester follows the model's signals and checks it at every change, so the calls below
        // matter for their order more than for their final result.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setProcessos({processo(1), processo(2, QStringLiteral("VF6"), true, true), processo(3)});
        model.setSelecionado(QStringLiteral("2"));
        // Empties the list while process 2 is selected and then refills it without that process,
        // so the selection names a row that is no longer there.
        model.setProcessos({});
        model.setProcessos({processo(4)});
        model.setSelecionado(QString());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), int(TabelaPedidosModel::Colunas));
    }

    void modelCells()
    {
        TabelaPedidosModel model(_l10n);
        model.setProcessos({processo(57)});
        // Twelve headings, compared by position, so a reordered column fails here. The blank one
        // belongs to a column without a title.
        const QStringList headings{"Sel.",  "Processo", "Mesa",    "Cliente", "Material", "Chapas",
                                   "Peças", "Estado",   "R01/SVG", "Data",    "",         "Último erro"};
        for (int c = 0; c < headings.size(); ++c) {
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), headings.at(c));
        }
        // Reads row 0 afresh at each call, so it follows the lists swapped in below.
        auto cell = [&](int column) { return model.index(0, column).data().toString(); };
        QCOMPARE(cell(TabelaPedidosModel::Processo), QStringLiteral("57"));
        // The table that listed it; "-" when the service did not say.
        QCOMPARE(cell(TabelaPedidosModel::Mesa), QStringLiteral("1"));
        // A process with nothing but its number, to reach the case where the table is unknown. The
        // full process is put back afterwards for the remaining cells.
        model.setProcessos({ProcessoCorte(ProcessoCorte::Values{.processoId = 58, .processoIdTexto = "58"})});
        QCOMPARE(cell(TabelaPedidosModel::Mesa), QStringLiteral("-"));
        model.setProcessos({processo(57)});
        // This role marks cells of lesser weight for the delegate: the table and date columns
        // answer true, the client column false.
        QVERIFY(model.index(0, TabelaPedidosModel::Mesa).data(TabelaPedidosModel::SecundarioRole).toBool());
        QCOMPARE(cell(TabelaPedidosModel::Cliente), QStringLiteral("Cliente 57"));
        QCOMPARE(cell(TabelaPedidosModel::Chapas), QStringLiteral("3"));
        QCOMPARE(cell(TabelaPedidosModel::Pecas), QStringLiteral("12/15"));
        QCOMPARE(cell(TabelaPedidosModel::UltimoErro), QStringLiteral("-"));
        QVERIFY(model.index(0, TabelaPedidosModel::Data).data(TabelaPedidosModel::SecundarioRole).toBool());
        QVERIFY(!model.index(0, TabelaPedidosModel::Cliente).data(TabelaPedidosModel::SecundarioRole).toBool());
    }

    // A row whose files were never read says so; once read, the chip states what was found.
    void chips_data()
    {
        QTest::addColumn<bool>("lido");
        QTest::addColumn<bool>("temSvg");
        QTest::addColumn<bool>("temR01");
        QTest::addColumn<QString>("text");
        // Has the same two file flags as "neither"; only the first column differs. That one flag
        // decides between "Por verificar" and "Sem R01/SVG".
        QTest::newRow("unknown") << false << false << false << "Por verificar";
        QTest::newRow("both") << true << true << true << "Pronto";
        QTest::newRow("svg only") << true << true << false << "Sem R01";
        QTest::newRow("r01 only") << true << false << true << "Sem SVG";
        QTest::newRow("neither") << true << false << false << "Sem R01/SVG";
    }

    void chips()
    {
        QFETCH(bool, lido);
        QFETCH(bool, temSvg);
        QFETCH(bool, temR01);
        TabelaPedidosModel model(_l10n);
        // The helper sets the two file flags, and copyWith() then replaces only the one that says
        // whether the files were checked.
        model.setProcessos(
            {processo(1, QStringLiteral("VF4"), temSvg, temR01).copyWith({.arquivosVerificados = lido})});
        QTEST(model.index(0, TabelaPedidosModel::Arquivos).data().toString(), "text");
    }

    // Selecting touches the two rows involved; the model is never reset for it.
    void selectionDoesNotReset()
    {
        TabelaPedidosModel model(_l10n);
        model.setProcessos({processo(1), processo(2), processo(3)});
        // The spies are attached after the first fill, so the reset it may cause is not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setSelecionado(QStringLiteral("2"));
        model.setSelecionado(QStringLiteral("3"));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 3); // row 2; then rows 2 and 3
        auto checked = [&](int row) { return model.index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked; };
        QVERIFY(!checked(0) && !checked(1) && checked(2));
        // Asked at column 4, away from the tick in column 0: the selected state is offered to the
        // other cells as well, so a whole row can be drawn as selected.
        QVERIFY(model.index(2, 4).data(TabelaPedidosModel::SelecionadoRole).toBool());
    }

    void columnWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("laidOut");
        QTest::newRow("narrow panel") << 600 << 1260;
        // The total is the larger of the panel's width and 1260, so 1259 still gives 1260 while
        // 1725 is filled exactly. The shares must add up to that total with no pixel lost to
        // rounding.
        QTest::newRow("just under") << 1259 << 1260;
        QTest::newRow("at the minimum") << 1260 << 1260;
        QTest::newRow("wide") << 1725 << 1725;
    }

    void columnWidths()
    {
        QFETCH(int, width);
        const QList<int> widths = TabelaPedidos::largurasColunas(width);
        int total = 0;
        for (int w : widths) {
            total += w;
        }
        QTEST(total, "laidOut");
        // The tick column and the gap keep these widths at all four panel widths; extra room goes
        // to other columns.
        QCOMPARE(widths.at(TabelaPedidosModel::Sel), 42);
        QCOMPARE(widths.at(TabelaPedidosModel::Intervalo), 16);
        // "Cliente" (20) is twice "Processo" (10), give or take the rounding.
        QVERIFY(qAbs(widths.at(TabelaPedidosModel::Cliente) - 2 * widths.at(TabelaPedidosModel::Processo)) <= 1);
    }

    // A list panel 600 px wide lays the table out 1260 px wide and scrolls it sideways.
    void narrowPanelScrolls()
    {
        HomeScreen *screen = makeScreen();
        screen->lista()->setProcessos({processo(1), processo(2)});
        // With a 16 px margin on each side the window is 632 px wide. That is below the work
        // area's breakpoint, so the list is stacked above the detail and gets the full 600 px.
        resizeScreen(screen, 600 + 2 * HomeScreen::margem);
        QCOMPARE(screen->lista()->width(), 600);
        TabelaPedidos *table = screen->lista()->tabela();
        QCOMPARE(table->horizontalHeader()->length(), 1260);
        QVERIFY(table->horizontalScrollBar()->isVisible());
        QVERIFY(table->horizontalScrollBar()->maximum() > 0);
        // The vertical bar is expected even though the list has just two rows.
        QVERIFY(table->verticalScrollBar()->isVisible());
    }

    // Top bar: the space for title and controls is the bar less 20 px on each side.
    void topBarBreakpoint_data()
    {
        QTest::addColumn<int>("space");
        QTest::addColumn<bool>("ownLine");
        QTest::newRow("1179") << 1179 << true;
        // The limit is inclusive: at 1180 the title still shares its line with the controls, one
        // pixel less moves it to its own.
        QTest::newRow("1180") << 1180 << false;
        QTest::newRow("900") << 900 << true;
        QTest::newRow("1880") << 1880 << false;
    }

    void topBarBreakpoint()
    {
        QFETCH(int, space);
        HomeScreen *screen = makeScreen();
        // A space of 1180 needs a bar, and so a window, of 1220 px. The comparison below confirms
        // the 40 px difference.
        resizeScreen(screen, space + 2 * FiltrosTopo::margemLateral);
        QCOMPARE(screen->filtros()->width(), space + 40);
        QTEST(screen->filtros()->tituloEmLinhaPropria(), "ownLine");
        auto *title = child<QWidget>(screen, QStringLiteral("appTitle"));
        auto *estado = child<QWidget>(screen, QStringLiteral("estadoFiltro"));
        auto *sair = child<QWidget>(screen, QStringLiteral("sairButton"));
        // The three widgets may sit in different parents, so their positions are mapped to the
        // screen before they are compared.
        const QRect t(title->mapTo(screen, QPoint()), title->size());
        const QRect e(estado->mapTo(screen, QPoint()), estado->size());
        const QRect s(sair->mapTo(screen, QPoint()), sair->size());
        if (space >= 1180) {
            QVERIFY(e.top() < t.bottom()); // same line as the title
            // QRect::right() is the last pixel inside, hence the extra 1: on a 1220 px screen the
            // exit button ends at 1199, leaving 20 px free.
            QCOMPARE(s.right(), screen->width() - 1 - 20);
        } else {
            QVERIFY(e.top() > t.bottom());
            QCOMPARE(t.left(), 20);
        }
        // Nothing spills outside the bar.
        QVERIFY(screen->filtros()->rect().contains(QRect(sair->pos(), sair->size())));
    }

    // Work area: the window less 16 px on every side.
    void workAreaBreakpoint_data()
    {
        QTest::addColumn<int>("areaWidth");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("979") << 979 << true;
        QTest::newRow("980") << 980 << false;
    }

    void workAreaBreakpoint()
    {
        QFETCH(int, areaWidth);
        QFETCH(bool, stacked);
        HomeScreen *screen = makeScreen();
        // An area of 980 px means a window of 1012 px. The height is raised to 800.
        resizeScreen(screen, areaWidth + 2 * HomeScreen::margem, 800);
        AreaTrabalho *area = screen->area();
        QCOMPARE(area->width(), areaWidth);
        QCOMPARE(area->empilhado(), stacked);
        const QRect lista = screen->lista()->geometry();
        const QRect detalhe = screen->detalhe()->geometry();
        if (stacked) {
            QCOMPARE(lista.width(), areaWidth);
            // bottom() is the last row inside the list, so subtracting 1 more gives the true gap
            // of 14 px between the panels.
            QCOMPARE(detalhe.top() - lista.bottom() - 1, 14);
            // Stacked, the heights stand at 2 to 3, for example 200 over 300. Two pixels are
            // allowed for rounding.
            QVERIFY(qAbs(lista.height() * 1.5 - detalhe.height()) <= 2);
        } else {
            // At 980 the list takes 372 px (372.4 rounded). After the 14 px gap the detail starts
            // at 386 and runs to 979, so the two panels and the gap fill the area exactly.
            QCOMPARE(lista.width(), qRound(areaWidth * 0.38));
            QCOMPARE(detalhe.left() - lista.right() - 1, 14);
            QCOMPARE(detalhe.right(), areaWidth - 1);
            QCOMPARE(lista.height(), area->height());
        }
    }

    void summaryCardsBreakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("759") << 759 << true;
        QTest::newRow("760") << 760 << false;
    }

    void summaryCardsBreakpoint()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        // Only the window is wanted here, for its installed texts; the cards are then placed in it
        // directly and sized by hand.
        makeScreen();
        auto *cards = new ResumoPedido(_root.get());
        cards->render(processo(57));
        cards->resize(width, 400);
        // A child added to a window that is already shown stays hidden until it is shown itself.
        cards->show();
        QCoreApplication::processEvents();
        QCOMPARE(cards->empilhado(), stacked);
        auto *first = child<QWidget>(cards, QStringLiteral("cardProcesso"));
        auto *second = child<QWidget>(cards, QStringLiteral("cardEstado"));
        if (stacked) {
            // Two by two: the second card beside the first, the third under it.
            auto *third = child<QWidget>(cards, QStringLiteral("cardPecas"));
            // Two columns with one 12 px gap: at 759 that is 747 / 2, or 373 px after the integer
            // division drops the half pixel.
            QCOMPARE(first->width(), (width - 12) / 2);
            QCOMPARE(second->x() - first->geometry().right() - 1, 12);
            QCOMPARE(second->y(), first->y());
            QCOMPARE(third->y() - first->geometry().bottom() - 1, 12);
            QCOMPARE(third->x(), first->x());
        } else {
            // Four cards in a row leave three gaps of 12 px, 36 in all: at 760 each card is 724 /
            // 4 = 181 px wide.
            QCOMPARE(first->width(), (width - 36) / 4);
            QCOMPARE(second->x() - first->geometry().right() - 1, 12);
            QCOMPARE(second->y(), first->y());
        }
        // The minimum height of a card holds in both arrangements.
        QVERIFY(first->height() >= 76);
    }

    void wasteText_data()
    {
        QTest::addColumn<double>("waste");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.5") << 12.5 << "12.5%";
        QTest::newRow("zero") << 0.0 << "0.0%";
        // One decimal, rounded and not cut: 7.26 becomes 7.3. The decimal sign is a point, and the
        // last row shows that thousands are not separated.
        QTest::newRow("rounded") << 7.26 << "7.3%";
        QTest::newRow("no grouping") << 1234.5 << "1234.5%";
    }

    void wasteText()
    {
        QFETCH(double, waste);
        QTEST(ResumoPedido::desperdicio(waste), "text");
    }

    void materialSummary_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << QStringList{} << "Todos";
        // A single material is shown by its name; three are reduced to a count, so the text stays
        // short and does not depend on the order of the set.
        QTest::newRow("one") << QStringList{"VF4 Incolor"} << "VF4 Incolor";
        QTest::newRow("three") << QStringList{"A", "B", "C"} << "3 materiais";
    }

    void materialSummary()
    {
        QFETCH(QStringList, selected);
        QTEST(FiltrosTopo::resumoMateriais(_l10n, QSet<QString>(selected.cbegin(), selected.cend())), "summary");
        // Checks once that the summary also reads well inside the filter's label.
        if (selected.size() == 3) {
            QCOMPARE(_l10n.materialFilter(FiltrosTopo::resumoMateriais(_l10n, {"A", "B", "C"})),
                     QStringLiteral("Material: 3 materiais"));
        }
    }

    void settingsStrip_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << "COM3"
                              << " Mesa2-Corte "
                              << "Mesa 1: COM3 | 9600 8N1    Mesa 2: Mesa2-Corte";
        // A printer name made only of blanks counts as not configured, while surrounding blanks of
        // a real name are trimmed. The port is shown as it is, so an empty one leaves two spaces
        // before the bar.
        QTest::newRow("printer blanks") << "COM3"
                                        << "   "
                                        << "Mesa 1: COM3 | 9600 8N1    Mesa 2: Impressora não configurada";
        QTest::newRow("empty port") << ""
                                    << "P"
                                    << "Mesa 1:  | 9600 8N1    Mesa 2: P";
    }

    void settingsStrip()
    {
        QFETCH(QString, port);
        QFETCH(QString, printer);
        const AppConfig config(AppConfig::Values{.portaCom = port, .impressoraMesa2 = printer});
        HomeScreen *screen = makeScreen(config);
        // Puts the port in unchanged and takes the serial settings from the config itself, so the
        // strip is held to what the config reports.
        const QString expected =
            QStringLiteral("Mesa 1: ") + port + QStringLiteral(" | ") + config.serialResumo()
            + QStringLiteral("    Mesa 2: ")
            + (printer.trimmed().isEmpty() ? QStringLiteral("Impressora não configurada") : printer.trimmed());
        QCOMPARE(child<ConfigResumo>(screen, QStringLiteral("configResumo"))->texto(), expected);
    }

    // Before any list: count 0, the empty-state text, the top bar's texts, nothing selected.
    void firstDrawing()
    {
        HomeScreen *screen = makeScreen();
        QCOMPARE(child<QLabel>(screen, QStringLiteral("listaTitulo"))->text(), QStringLiteral("Processos disponíveis"));
        QCOMPARE(child<QLabel>(screen, QStringLiteral("listaContagem"))->text(), QStringLiteral("0"));
        auto *vazia = child<EmptyState>(screen, QStringLiteral("listaVazia"));
        QVERIFY(vazia->isVisible());
        // Literal sentences are compared here, not values from the translation class, so a changed
        // wording is noticed.
        QCOMPARE(vazia->message(), QStringLiteral("Não existem processos para os filtros atuais."));
        auto *detalhe = child<EmptyState>(screen, QStringLiteral("detalheVazio"));
        QVERIFY(detalhe->isVisible());
        QCOMPARE(detalhe->message(), QStringLiteral("Selecione um processo para consultar os detalhes."));
        QCOMPARE(child<QPushButton>(screen, QStringLiteral("materialButton"))->toolTip(),
                 QStringLiteral("Material: Todos"));
        QCOMPARE(child<QPushButton>(screen, QStringLiteral("todosSegmento"))->text(), QStringLiteral("Todos"));
        QVERIFY(child<QPushButton>(screen, QStringLiteral("todosSegmento"))->isChecked());
        QCOMPARE(child<QPushButton>(screen, QStringLiteral("prontosSegmento"))->text(),
                 QStringLiteral("Apenas prontos com R01/SVG"));
        // At 1280 px the two keep only their icons: the label is the tooltip and the accessible name.
        QCOMPARE(screen->filtros()->compacto(), 1);
        for (const auto &[nome, rotulo] :
             {std::pair{"historicoButton", "Histórico"}, std::pair{"configuracaoButton", "Configuração"}}) {
            auto *b = child<QPushButton>(screen, QString::fromLatin1(nome));
            QVERIFY(b->text().isEmpty());
            QCOMPARE(b->toolTip(), QString::fromUtf8(rotulo));
            QCOMPARE(b->accessibleName(), QString::fromUtf8(rotulo));
        }
        // Widening has to bring the labels back, so the compact form must be undone and not just
        // applied.
        resizeScreen(screen, 1920, 1080);
        QCOMPARE(screen->filtros()->compacto(), 0);
        QCOMPARE(child<QPushButton>(screen, QStringLiteral("historicoButton"))->text(), QStringLiteral("Histórico"));
        QCOMPARE(child<QPushButton>(screen, QStringLiteral("configuracaoButton"))->text(),
                 QStringLiteral("Configuração"));
        QCOMPARE(child<QPushButton>(screen, QStringLiteral("sairButton"))->toolTip(), QStringLiteral("Sair"));
        QCOMPARE(child<QLabel>(screen, QStringLiteral("appTitleText"))->text(), QStringLiteral("Corte de zerna"));
        // Shows that the button runs the callback given to the screen, which overlayEatsClicks()
        // relies on.
        child<QPushButton>(screen, QStringLiteral("sairButton"))->click();
        QCOMPARE(_logouts, 1);
    }

    // While shown, the overlay takes the pointer: a click where a button is reaches nothing.
    void overlayEatsClicks()
    {
        HomeScreen *screen = makeScreen();
        auto *sair = child<QPushButton>(screen, QStringLiteral("sairButton"));
        // In window coordinates, because the clicks below are sent to the window and Qt picks the
        // widget under the point. Sent straight to the button, they would bypass the overlay.
        const QPoint at = sair->mapTo(_root.get(), sair->rect().center());
        screen->bloqueio()->setMensagem(QStringLiteral("A processar o histórico…"));
        QVERIFY(screen->bloqueio()->isVisible());
        // The overlay must cover the whole screen, or some controls would stay within reach.
        QCOMPARE(screen->bloqueio()->geometry(), screen->rect());
        QCOMPARE(child<QLabel>(screen, QStringLiteral("bloqueioTexto"))->text(),
                 QStringLiteral("A processar o histórico…"));
        QTest::mouseClick(_root->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QCOMPARE(_logouts, 0);
        // The keyboard too: Tab stays on the overlay.
        QTRY_VERIFY(screen->bloqueio()->hasFocus());
        QTest::keyClick(_root->windowHandle(), Qt::Key_Tab);
        QVERIFY(screen->bloqueio()->hasFocus());
        // No message hides the overlay. The same click at the same point now logs out, which
        // proves that the earlier one was stopped by the overlay and had not simply missed the
        // button.
        screen->bloqueio()->setMensagem(std::nullopt);
        QTest::mouseClick(_root->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(_logouts, 1);
    }

    // Notices from the state, one after the other; clearing drops the waiting ones.
    void noticesQueue()
    {
        HomeScreen *screen = makeScreen();
        screen->state()->_mostrarSnackBar(QStringLiteral("Primeiro."));
        // The second notice waits its turn: the first is still the current one, placed in the
        // lower half of the screen.
        screen->state()->_mostrarSnackBar(QStringLiteral("Segundo."));
        QCOMPARE(screen->snackBar()->currentText(), QStringLiteral("Primeiro."));
        QVERIFY(screen->snackBar()->geometry().bottom() > screen->height() / 2);
        screen->state()->_removerAvisos();
        // An empty text shows that the waiting notice went too; had only the current one been
        // removed, "Segundo." would have taken its place.
        QCOMPARE(screen->snackBar()->currentText(), QString());
    }
};

// Supplies main() with the application object the widgets need; the moc include below belongs to
// the class declared in this .cpp file.
QTEST_MAIN(TstWorkspaceScreen)
#include "tst_workspace_screen.moc"
