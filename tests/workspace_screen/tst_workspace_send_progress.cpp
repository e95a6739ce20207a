// The drawing tab's action bar during a send, drawn from a workspace state loaded from the
// simulated job service: table 1 on a paced virtual null-modem shows its progress, table 2 only a
// line. Runs inside with-null-modem.
#include "screen_test_support.h"

#include "workspace/workspace_test_support.h"

#include "support/serial/null_modem.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/elided_label.h"
#include "widgets/home/envio_resultado_dialog.h"
#include "widgets/home/escolher_mesa_dialog.h"
#include "widgets/home/home_screen.h"
#include "widgets/home/painel_desenho.h"
#include "widgets/home/painel_detalhe.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/home/tabela_pedidos_model.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>

using namespace std::chrono_literals;

namespace {

// What the action bar showed at one change of the send.
struct Visto {
    // enviando comes from the state while the other fields are read from the widgets, so a single
    // record shows whether the bar and the send agree at that moment.
    bool enviando = false;
    bool barra = false;
    int valor = 0;
    bool linha = false;
    QString texto;
    bool parar = false; // "Parar envio" shown
};

} // namespace

// Both tests click through the real widgets and read back what they show. init() runs before each
// data row as well, so "table 2" also gets a restarted service and a drained peer, and cleanup()
// destroys the widgets before that restart.
class TstWorkspaceSendProgress final : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    // Declared before _root, as the catalogue is: members are destroyed in reverse order, so both
    // outlive widgets that may still refer to them.
    WorkspaceTest::Ambiente _ambiente;
    std::unique_ptr<QWidget> _root;
    // Empty until initTestCase() has found the null-modem active, so a skipped run never opens the
    // peer.
    std::optional<NullModem::Peer> _peer;

    // The workspace with process `id` selected and everything about it loaded.
    HomeScreen *selected(qint64 id)
    {
        _root = std::make_unique<QWidget>();
        AppLocalizationsScope::install(_root.get(), &_l10n);
        _root->resize(1600, 900);
        _root->show();
        HomeScreenState::Options options;
        options.clientTimeout = 10s;
        // The requested delay is ignored: a wait made through this option resumes after about 5
        // ms, whatever its length.
        options.esperar = [](std::chrono::milliseconds) -> QCoro::Task<> { return QCoro::sleepFor(5ms); };
        // The printer name is only spaces, which must count as no printer; the "table 2" row
        // relies on this for its failure.
        const AppConfig config = _ambiente.config().copyWith(
            _ambiente.config().utilizador(), AppConfig::Changes{.portaCom = NullModem::port(),
                                                                .impressoraMesa2 = QStringLiteral("   "),
                                                                .baudRate = 115200});
        auto *screen = new HomeScreen(
            config, [] {}, options, _root.get());
        screen->resize(1600, 900);
        screen->show();
        HomeScreenState *state = screen->state();
        // An idle flag is not enough, because the row lookup below needs the process to be in the
        // list already.
        if (!QTest::qWaitFor([&] { return !state->carregandoPendentes() && !state->processos().isEmpty(); }, 20000)) {
            return screen;
        }
        TabelaPedidos *table = screen->lista()->tabela();
        table->setFocus();
        // The row is looked up by id, so the order of the list does not matter. Focus and current
        // index must be set before Return is sent, since the key acts on the current row.
        table->setCurrentIndex(table->modelo()->index(table->modelo()->linhaDe(QString::number(id)), 1));
        QTest::keyClick(table, Qt::Key_Return);
        // The caller checks what it needs of the opened process; a wait that ran out shows there.
        (void)QTest::qWaitFor(
            [&] {
                // The opened process is fetched again at each poll because it appears only after
                // the key press. Comparing the id keeps the detail of another process from ending
                // the wait early.
                const ProcessoAberto *a = state->processoAberto().get();
                return a && a->detalhe() && a->detalhe()->processoId() == id && !a->carregandoDetalhe()
                       && !a->carregandoR01() && !a->carregandoLog();
            },
            20000);
        return screen;
    }

private slots:
    void initTestCase()
    {
        // A skip here skips the test functions too, so none of them runs without the virtual port.
        if (!NullModem::active()) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        _peer.emplace();
        QVERIFY(_peer->isOpen());
        QVERIFY(_ambiente.start());
    }
    void init()
    {
        QVERIFY(_ambiente.start());
        _peer->discard();
    }
    void cleanup() { _root.reset(); }

    void barOnlyForTable1_data()
    {
        QTest::addColumn<QString>("mesaButton");
        QTest::addColumn<bool>("sucesso");

        QTest::newRow("table 1") << "mesa1Button" << true;
        // No printer configured: the send fails at once.
        QTest::newRow("table 2") << "mesa2Button" << false;
    }

    // Records a Visto at each signal during the send and judges the records once the result dialog
    // is up. Checks inside the loop must hold for each record they reach; the flags gathered there
    // prove that certain states were seen at least once.
    void barOnlyForTable1()
    {
        QFETCH(QString, mesaButton);
        QFETCH(bool, sucesso);
        const bool mesa1 = mesaButton == QLatin1String("mesa1Button");

        // Held until the test ends. The pacing stretches the send enough for part-way values to be
        // recorded; stopButton() uses a tenth of this figure to leave time for its click.
        const NullModem::PacedLine paced(20000);
        HomeScreen *screen = selected(1005);
        HomeScreenState *state = screen->state();
        QVERIFY(state->processoAberto()->detalhe() && state->processoAberto()->detalhe()->r01Conteudo());
        // r01Conteudo() is text, so this counts characters. It matches the byte total in the
        // progress line only while the content is plain ASCII.
        const qint64 total = state->processoAberto()->detalhe()->r01Conteudo()->size();
        DesenhoFooter *footer = screen->detalhe()->desenho()->footer();
        QVERIFY(!footer->progresso()->isVisible());
        QVERIFY(!footer->progressoTexto()->isVisible());

        QList<Visto> vistos;
        const auto ver = [&] {
            vistos.append(Visto{state->enviando(), footer->progresso()->isVisible(), footer->progresso()->value(),
                                footer->progressoTexto()->isVisible(), footer->progressoTexto()->fullText(),
                                footer->parar()->isVisible()});
        };
        // Direct slots run in the order they were connected, so ver sees the widgets after
        // handlers connected earlier have updated them.
        connect(state, &HomeScreenState::sendFlagsChanged, footer, ver);
        connect(state, &HomeScreenState::sendProgressChanged, footer, ver);

        ScreenTest::child<QPushButton>(screen, QStringLiteral("enviar_mesa_button"))->click();
        EscolherMesaDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<EscolherMesaDialog *>()) != nullptr && dialog->isVisible());
        ScreenTest::child<QPushButton>(dialog, mesaButton)->click();
        EnvioResultadoDialog *result = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (result = screen->findChild<EnvioResultadoDialog *>()) != nullptr && result->isVisible(), 20000);
        QCOMPARE(ScreenTest::child<QLabel>(result, "resultadoTitulo")->text(),
                 sucesso ? QStringLiteral("Envio concluído") : QStringLiteral("Falha no envio"));

        // Shown only during the send.
        QVERIFY(!footer->progresso()->isVisible());
        QVERIFY(!footer->progressoTexto()->isVisible());
        QVERIFY(footer->status()->isVisible());
        // With a total of 6000, "1500 / 6000 bytes · 900 B/s · faltam 5 s" matches, and so does
        // the text cut after "bytes" or after the rate. The remaining time is nested in the rate's
        // group, so it cannot appear without a rate.
        const QRegularExpression linha(QStringLiteral("^\\d+ / %1 bytes( · \\d+ B/s( · faltam \\d+ s)?)?$").arg(total));
        bool aMeio = false;
        bool filaVista = false;
        int antes = 0;
        bool pararVisto = false;
        for (const Visto &v : vistos) {
            // One direction only: a bar requires a running send, but a record with the send
            // running and no bar yet is accepted.
            QVERIFY(!v.barra || v.enviando);
            // Only beside table 1's bar: table 2 hands its file to the spooler at once.
            QVERIFY(!v.parar || (mesa1 && v.barra));
            pararVisto = pararVisto || v.parar;
            QVERIFY(!v.barra || v.linha);
            // Table 2 may never show the bar, and the queue text has to turn up in at least one
            // record even though this send fails. The checks on numbers after this block are for
            // table 1.
            if (!mesa1) {
                QVERIFY(!v.barra);
                filaVista = filaVista || (v.linha && v.texto == QStringLiteral("A enviar para a fila de impressão…"));
                continue;
            }
            if (!v.barra) {
                continue;
            }
            QVERIFY2(linha.match(v.texto).hasMatch(), qPrintable(v.texto));
            // Equal values may follow each other but none may fall: 0, 250, 250, 1000 passes,
            // while 250 followed by 200 fails.
            QVERIFY(v.linha && v.valor >= antes);
            antes = v.valor;
            // Needs a value strictly between the two ends together with a remaining time, so a bar
            // that jumps straight from 0 to 1000 fails the comparison after the loop.
            aMeio = aMeio || (v.valor > 0 && v.valor < 1000 && v.texto.contains(QStringLiteral("faltam")));
        }
        // Comparing with mesa1 checks both ways: the part-way state must be seen for table 1 and
        // must not be seen for table 2. The two comparisons below work the same way.
        QCOMPARE(aMeio, mesa1);
        QCOMPARE(filaVista, !mesa1);
        QCOMPARE(pararVisto, mesa1);
        QVERIFY(!footer->parar()->isVisible());
        ScreenTest::child<QPushButton>(result, "okButton")->click();
    }

    // "Parar envio" half-way: the strip goes, the result says the send was stopped, names the
    // process and how much reached the port.
    void stopButton()
    {
        const NullModem::PacedLine paced(2000);
        HomeScreen *screen = selected(1005);
        HomeScreenState *state = screen->state();
        QVERIFY(state->processoAberto()->detalhe() && state->processoAberto()->detalhe()->r01Conteudo());
        DesenhoFooter *footer = screen->detalhe()->desenho()->footer();
        ScreenTest::child<QPushButton>(screen, QStringLiteral("enviar_mesa_button"))->click();
        EscolherMesaDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<EscolherMesaDialog *>()) != nullptr && dialog->isVisible());
        ScreenTest::child<QPushButton>(dialog, "mesa1Button")->click();
        // Waiting for a value above 0 makes the stop land after progress has been shown, not
        // before the first report.
        QTRY_VERIFY_WITH_TIMEOUT(footer->parar()->isVisible() && footer->progresso()->value() > 0, 20000);
        QCOMPARE(footer->parar()->text(), QStringLiteral("Parar envio"));
        QVERIFY(footer->parar()->isEnabled());
        footer->parar()->click();
        // Checked with no wait in between, so the click itself has to hide the button, before the
        // send has finished winding down.
        QVERIFY(!footer->parar()->isVisible());
        EnvioResultadoDialog *result = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (result = screen->findChild<EnvioResultadoDialog *>()) != nullptr && result->isVisible(), 20000);
        QCOMPARE(ScreenTest::child<QLabel>(result, "resultadoTitulo")->text(), QStringLiteral("Envio parado"));
        QCOMPARE(ScreenTest::child<QLabel>(result, "resultadoMensagem")->text(),
                 QStringLiteral("O envio foi parado antes de terminar."));
        QCOMPARE(ScreenTest::child<QLabel>(result, "resultadoEnvio")->text(), QStringLiteral("Processo 1005 — Mesa 1"));
        QVERIFY(!footer->progresso()->isVisible());
        // Polled, because the dialog can be on screen before the service has received the entry.
        QTRY_VERIFY(!_ambiente.simulator.registos().isEmpty());
        const QString observacao = _ambiente.simulator.registos().constFirst().observacao;
        QVERIFY(observacao.endsWith(QStringLiteral("; Erro=Envio interrompido pelo operador.")));
        // From "BytesEnviados=1200/6000" the captures are 1200 and 6000, and the dialog's text
        // must then begin "Chegaram à porta 1200 de 6000 bytes. ". This ties the figures on screen
        // to the registered ones without fixing where the stop fell.
        static const QRegularExpression enviados(QStringLiteral("BytesEnviados=(\\d+)/(\\d+)"));
        const QRegularExpressionMatch m = enviados.match(observacao);
        QVERIFY(m.hasMatch());
        QVERIFY(ScreenTest::child<QLabel>(result, "resultadoParcialTexto")
                    ->text()
                    .startsWith(QStringLiteral("Chegaram à porta %1 de %2 bytes. ").arg(m.captured(1), m.captured(2))));
        ScreenTest::child<QPushButton>(result, "okButton")->click();
        // The stopped send leaves part of a file on the line, which must not reach a later reader
        // of the peer.
        _peer->discard();
    }
};

QTEST_MAIN(TstWorkspaceSendProgress)
#include "tst_workspace_send_progress.moc"
