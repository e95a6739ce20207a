// What each place of the workspace says in each state of its data: loading, failed load, a kept
// detail whose reload failed, and loaded but empty. The simulated job service delays a query
// (as its --delay) or fails its first requests (as its --fail-first). While loading or after a
// failure, no visible text may say that something is not there ("não tem", "não existe(m)").
#include "screen_test_support.h"

#include "workspace/workspace_test_support.h"

#include "widgets/app_localizations_scope.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/svg_view.h"
#include "widgets/common/tab_surface.h"
#include "widgets/home/detalhe_tabs.h"
#include "widgets/home/home_screen.h"
#include "widgets/home/painel_desenho.h"
#include "widgets/home/painel_detalhe.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/home/tabela_pedidos_model.h"

#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Drives a workspace screen against a simulated job service and compares the text a place shows
// with the one its data state calls for. The mode of a data row says how one query is disturbed:
// not at all, held back, failed, or failed while an already read process is reloaded. messages()
// arms the simulator, opens the screen and a process, then polls _texto(), which maps a place name
// to the widget that speaks there. The second test starts from a kept detail and watches its
// notice. The simulator has to be armed before the request it should hit goes out.
enum class Modo { Normal, Atraso, Falha, Guardado };

// Visible texts anywhere in the workspace that state an absence.
QStringList ausencias(const QWidget *raiz)
{
    // The word boundary after the optional "m" lets "não existe" and "não existem" match but not
    // "não existente". Case is ignored, so a sentence that opens with "Não existem" is caught too.
    static const QRegularExpression falso(QStringLiteral("não tem|não existem?\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QLabel *l : raiz->findChildren<QLabel *>()) {
        // isVisible() also needs every ancestor to be shown, so a label on a tab that is not in
        // front does not count. Only QLabel texts are searched.
        if (l->isVisible() && falso.match(l->text()).hasMatch()) {
            out << l->text();
        }
    }
    return out;
}

} // namespace

// Lets Modo be the type of a test data column. The macro specialises a template, so it stands at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Modo)

class TstWorkspaceMessages final : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    WorkspaceTest::Ambiente _ambiente;
    // Declared after the texts and the environment, so it is destroyed before them and the widgets
    // do not outlive what they use.
    std::unique_ptr<QWidget> _root;
    // Set by a row that holds a reply back and read by cleanup(). One test object serves all rows,
    // so the value would otherwise carry over.
    bool _atrasado = false;

    HomeScreen *_ecra()
    {
        HomeScreen *screen = ScreenTest::workspaceEmJanela(_root, _l10n, _ambiente.config(), QSize(1600, 900));
        return screen;
    }

    static void _abrir(HomeScreen *screen, qint64 id)
    {
        TabelaPedidos *table = screen->lista()->tabela();
        // Emits the view's own signal, as a click on the row would, without needing the row to be
        // scrolled into view. The row is looked up by the process number as text, so the list must
        // hold that process already; callers wait for _listaCarregada() first.
        table->clicked(table->modelo()->index(table->modelo()->linhaDe(QString::number(id)), 1));
    }

    static bool _listaCarregada(HomeScreen *screen)
    {
        // Not loading is not enough by itself, since a list with no rows can be idle too. The rows
        // are needed by _abrir().
        return !screen->state()->carregandoPendentes() && !screen->state()->processos().isEmpty();
    }

    static bool _tudoCarregado(HomeScreen *screen, qint64 id)
    {
        const HomeScreenState *s = screen->state();
        // Null while no process is open. The check of the number below keeps the wait from ending
        // on the detail of the process opened before, as when 1002 is opened after 1001.
        const ProcessoAberto *a = s->processoAberto().get();
        return a && a->detalhe() && a->detalhe()->processoId() == id && !a->carregandoDetalhe() && !a->carregandoR01()
               && !a->carregandoDesenhos() && !a->carregandoLog();
    }

    // No load of the list or of the open process is under way.
    static bool _ocioso(HomeScreen *screen)
    {
        const HomeScreenState *s = screen->state();
        const ProcessoAberto *a = s->processoAberto().get();
        return !s->carregandoPendentes()
               && (!a
                   || (!a->carregandoDetalhe() && !a->carregandoR01() && !a->carregandoDesenhos()
                       && !a->carregandoLog()));
    }

    // The text of one place, or empty when that place is not shown.
    static QString _texto(HomeScreen *screen, const QString &onde)
    {
        PainelDetalhe *d = screen->detalhe();
        if (onde == QLatin1String("lista")) {
            return screen->lista()->vazio()->isVisible() ? screen->lista()->vazio()->message() : QString();
        }
        if (onde == QLatin1String("detalhe")) {
            // The loading text is asked for first and wins over the empty state, which speaks for
            // both the failed load and the case with nothing selected.
            if (auto *l = screen->findChild<QLabel *>(QStringLiteral("detalheCarregandoTexto")); l->isVisible()) {
                return l->text();
            }
            return d->vazio()->isVisible() ? d->vazio()->message() : QString();
        }
        if (onde == QLatin1String("guardado")) {
            return d->desatualizado()->isVisible() ? d->desatualizado()->text() : QString();
        }
        if (onde == QLatin1String("r01")) {
            return d->desenho()->footer()->status()->texto();
        }
        if (onde == QLatin1String("desenho")) {
            return d->desenho()->svgView()->mensagem();
        }
        if (onde == QLatin1String("r01Tab")) {
            auto *sem = d->r01()->findChild<QLabel *>(QStringLiteral("semR01"));
            // isVisibleTo() tells whether the label would show if its tab did, so the answer holds
            // even when another tab is in front. When the "nothing here" label is hidden, the
            // status line gives the text.
            return sem->isVisibleTo(d->r01()) ? sem->text() : d->r01()->status()->texto();
        }
        if (onde == QLatin1String("historicoTab")) {
            auto *sem = d->historico()->findChild<QLabel *>(QStringLiteral("semLog"));
            return sem->isVisibleTo(d->historico()) ? sem->text() : d->historico()->status()->texto();
        }
        // An unknown place name gives "?" and not an empty string, which would read as a place
        // that is not shown.
        return QStringLiteral("?");
    }

private slots:
    void init() { QVERIFY(_ambiente.start()); }
    void cleanup()
    {
        // A reply held back for a row reaches the workspace before the next row starts, so it
        // reaches no later one.
        if (_atrasado && _root) {
            // Cleared before the wait, because the macro returns from cleanup() on a timeout and
            // the other test does not touch the flag.
            _atrasado = false;
            auto *screen = _root->findChild<HomeScreen *>();
            QTRY_VERIFY_WITH_TIMEOUT(_ocioso(screen), 20000);
        }
        // Comes after the wait, which needs the screen alive to see its loads end.
        _root.reset();
    }

    void messages_data()
    {
        QTest::addColumn<Modo>("modo");
        QTest::addColumn<QString>("consulta"); // the query delayed or failed
        QTest::addColumn<qint64>("processo");  // 0: the list only
        QTest::addColumn<QString>("onde");
        QTest::addColumn<QString>("esperado");
        const AppLocalizationsPt t;
        const QString nada;
        // The list.
        QTest::newRow("list loading") << Modo::Atraso << "WAITING" << 0ll << "lista" << t.loading();
        QTest::newRow("list failed") << Modo::Falha << "WAITING" << 0ll << "lista" << t.listLoadFailed();
        // A negative number opens nothing and makes messages() filter by a material that no
        // process has, so a loaded list ends up with no rows to show.
        QTest::newRow("list empty") << Modo::Normal << nada << -1ll << "lista" << t.noProcessesForFilters();
        // The detail panel.
        QTest::newRow("detail loading") << Modo::Atraso << "DETAIL" << 1001ll << "detalhe" << t.loadingDetails();
        QTest::newRow("detail failed") << Modo::Falha << "DETAIL" << 1001ll << "detalhe" << t.detailLoadFailed();
        // The notice holds the time of the kept copy, known only once the test runs, so messages()
        // fills in the expected text.
        QTest::newRow("detail kept, reload failed") << Modo::Guardado << "DETAIL" << 1001ll << "guardado" << nada;
        QTest::newRow("detail none selected") << Modo::Normal << nada << 0ll << "detalhe" << t.selectProcessHint();
        // The drawing tab's R01 status (process 1006 has no R01).
        QTest::newRow("R01 status loading") << Modo::Atraso << "R01" << 1006ll << "r01" << t.loading();
        QTest::newRow("R01 status failed") << Modo::Falha << "R01" << 1006ll << "r01" << t.tabLoadFailed();
        QTest::newRow("R01 status empty") << Modo::Normal << nada << 1006ll << "r01" << t.noR01();
        // The drawing (process 1006 has no drawing at all).
        QTest::newRow("drawing loading") << Modo::Atraso << "R01" << 1006ll << "desenho" << t.loading();
        // Here the drawing query itself fails, whereas the loading row above holds back R01, which
        // the drawing waits for.
        QTest::newRow("drawing failed") << Modo::Falha << "SVG.CHAPA" << 1006ll << "desenho" << t.tabLoadFailed();
        QTest::newRow("drawing empty") << Modo::Normal << nada << 1006ll << "desenho" << t.noSvg();
        // The R01 and send-log tabs.
        QTest::newRow("R01 tab loading") << Modo::Atraso << "R01" << 1006ll << "r01Tab" << t.loadingR01();
        QTest::newRow("R01 tab failed") << Modo::Falha << "R01" << 1006ll << "r01Tab" << t.tabLoadFailed();
        QTest::newRow("R01 tab empty") << Modo::Normal << nada << 1006ll << "r01Tab" << t.noR01();
        QTest::newRow("send log loading") << Modo::Atraso << "LOG" << 1006ll << "historicoTab" << t.loadingHistory();
        QTest::newRow("send log failed") << Modo::Falha << "LOG" << 1006ll << "historicoTab" << t.tabLoadFailed();
        QTest::newRow("send log empty") << Modo::Normal << nada << 1006ll << "historicoTab" << t.noSendLog();
    }

    void messages()
    {
        QFETCH(Modo, modo);
        QFETCH(QString, consulta);
        QFETCH(qint64, processo);
        QFETCH(QString, onde);
        QFETCH(QString, esperado);
        JobServiceSimulator &sim = _ambiente.simulator;
        const bool lista = consulta == QLatin1String("WAITING");
        // Noted before any check can leave the test early, so cleanup() still waits for the held
        // reply.
        _atrasado = modo == Modo::Atraso;
        // The screen asks for the list as it opens, so a delay or failure of the list has to be in
        // place before _ecra().
        if (lista && modo == Modo::Atraso) {
            sim.setAtraso(consulta, 3s);
        }
        if (lista && modo == Modo::Falha) {
            sim.falharPrimeiras(consulta, 1);
        }

        HomeScreen *screen = _ecra();
        HomeScreenState *state = screen->state();
        if (!lista) {
            QTRY_VERIFY_WITH_TIMEOUT(_listaCarregada(screen), 20000);
            if (modo == Modo::Guardado) {
                _abrir(screen, processo);
                QTRY_VERIFY_WITH_TIMEOUT(_tudoCarregado(screen, processo), 20000);
                // Moving on to 1002 turns the next opening of 1001 into a reload of a detail
                // already read. The failures are armed only after both loads are complete, so they
                // fall on that reload.
                _abrir(screen, 1002);
                QTRY_VERIFY_WITH_TIMEOUT(_tudoCarregado(screen, 1002), 20000);
                sim.falharPrimeiras(consulta, 3);
            } else if (modo == Modo::Atraso) {
                // The other queries go out when a process is opened, so arming them here, just
                // before _abrir(), is early enough.
                sim.setAtraso(consulta, 3s);
            } else if (modo == Modo::Falha) {
                sim.falharPrimeiras(consulta, 3);
            }
            if (processo > 0) {
                _abrir(screen, processo);
            }
            if (processo < 0) {
                state->_alternarMaterial(QStringLiteral("nenhum material assim"));
            }
        }
        if (modo == Modo::Guardado) {
            QTRY_VERIFY_WITH_TIMEOUT(!state->processoAberto()->carregandoDetalhe()
                                         && state->processoAberto()->detalheGuardadoEm().has_value(),
                                     20000);
            // The expected notice is built from the time the state recorded. The pattern below
            // then pins its wording, as in "Dados guardados às 09:05; o serviço não respondeu.",
            // since both sides of the later comparison use the same translation.
            esperado = _l10n.staleData(*state->processoAberto()->detalheGuardadoEm());
            QVERIFY(QRegularExpression(QStringLiteral("^Dados guardados às \\d\\d:\\d\\d; o serviço não respondeu\\.$"))
                        .match(esperado)
                        .hasMatch());
        }
        // Polls until the text appears. A reply held for 3 s leaves the loading text up long
        // enough to be seen, and the absence check below runs while it is still held.
        QTRY_COMPARE_WITH_TIMEOUT(_texto(screen, onde), esperado, 20000);
        // Everything that waits on a delayed list, detail or R01 (the drawings and the send log come
        // after it), and everything under a failed list or detail.
        const bool aMontante = lista || consulta == QLatin1String("DETAIL") || consulta == QLatin1String("R01");
        // Selects "WAITING" and "DETAIL" in both modes and "R01" only when delayed, seven rows in
        // all. The others are left out because process 1006 has no R01, and a place whose data did
        // arrive may rightly say so.
        if ((modo == Modo::Atraso && aMontante)
            || (modo == Modo::Falha && consulta != QLatin1String("R01") && aMontante)) {
            const QStringList falsos = ausencias(screen);
            QVERIFY2(falsos.isEmpty(), qPrintable(falsos.join(QLatin1String(" | "))));
        }
    }

    // A kept detail's stale notice lasts only until the service answers for that process again:
    // the next successful R01 or send-log reply (as after a send) takes it away; a failed one does not.
    void staleNoticeGoesWithTheNextReply_data()
    {
        QTest::addColumn<QString>("consulta");
        QTest::addColumn<bool>("falha");
        QTest::newRow("send log answered") << "LOG" << false;
        QTest::newRow("R01 answered") << "R01" << false;
        QTest::newRow("send log failed again") << "LOG" << true;
        QTest::newRow("R01 failed again") << "R01" << true;
    }

    void staleNoticeGoesWithTheNextReply()
    {
        QFETCH(QString, consulta);
        QFETCH(bool, falha);
        JobServiceSimulator &sim = _ambiente.simulator;
        HomeScreen *screen = _ecra();
        HomeScreenState *state = screen->state();
        QTRY_VERIFY_WITH_TIMEOUT(_listaCarregada(screen), 20000);
        _abrir(screen, 1001);
        QTRY_VERIFY_WITH_TIMEOUT(_tudoCarregado(screen, 1001), 20000);
        _abrir(screen, 1002);
        QTRY_VERIFY_WITH_TIMEOUT(_tudoCarregado(screen, 1002), 20000);
        sim.falharPrimeiras(QStringLiteral("DETAIL"), 3);
        _abrir(screen, 1001);
        // Holds on to this open process, so the later loads and checks concern the same object.
        const std::shared_ptr<ProcessoAberto> aberto = state->processoAberto();
        QTRY_VERIFY_WITH_TIMEOUT(!aberto->carregandoDetalhe() && aberto->detalheGuardadoEm().has_value(), 20000);
        const QString aviso = _l10n.staleData(*aberto->detalheGuardadoEm());
        // Confirms that the notice is up before the next request, or its absence afterwards would
        // prove nothing.
        QTRY_COMPARE(_texto(screen, QStringLiteral("guardado")), aviso);

        if (falha) {
            sim.falharPrimeiras(consulta, 3);
        }
        if (consulta == QLatin1String("LOG")) {
            aberto->_carregarLogOpcional();
        } else {
            aberto->_carregarR01Opcional();
        }
        // Waits on both flags, so the same line serves whichever of the two loads was started.
        QTRY_VERIFY_WITH_TIMEOUT(!aberto->carregandoLog() && !aberto->carregandoR01(), 20000);
        // After a failure the same notice must stand, with its time unchanged; after an answer the
        // place is hidden and _texto() gives an empty string. The state is checked next, so widget
        // and state have to agree.
        QCOMPARE(_texto(screen, QStringLiteral("guardado")), falha ? aviso : QString());
        QCOMPARE(aberto->detalheGuardadoEm().has_value(), falha);
    }
};

// Supplies main() and the application object. The class is declared in a .cpp file, so its
// generated moc code has to be included at the end.
QTEST_MAIN(TstWorkspaceMessages)
#include "tst_workspace_messages.moc"
