// What the operator sees of the journal: the chip of the settings strip, "Envios deste posto" with
// its table filter and "Registar agora", and the result dialog's line under the amber warning.
#include "l10n/app_localizations_pt.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "support/find_child.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/home/config_resumo.h"
#include "widgets/home/envio_resultado_dialog.h"
#include "widgets/home/envios_posto_dialog.h"
#include "widgets/home/home_screen.h"
#include "workspace/workspace_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>

using namespace WorkspaceTest;

// Real widgets run over a real journal and outbox, with a simulated service behind them. Each test
// gets a fresh set from init(), puts finished sends into the journal with envio(), then clicks as
// the operator would and checks both the texts on screen and the journal's own count. Widgets
// point to the outbox and the outbox to the journal, which fixes the order of teardown.
// Registration runs through the event loop, so its results are awaited with the QTRY macros.
class TestJournalScreen : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    Ambiente _amb;
    std::unique_ptr<QWidget> _root;
    std::unique_ptr<QTemporaryDir> _pasta;
    std::unique_ptr<SendJournal> _journal;
    std::unique_ptr<SendOutbox> _outbox;

    // Writes a send that ended well and still waits to be registered, without involving the
    // outbox. envio(1002, 2, user) gives the port Mesa2 and the file P1002.R01. The result of
    // iniciar is dereferenced unchecked, so the journal must be open.
    qint64 envio(qint64 processo, int mesa, const QString &utilizador)
    {
        const qint64 id = *_journal->iniciar(
            EnvioIniciado{.processoId = processo,
                          .mesa = mesa,
                          .porta = mesa == 1 ? QStringLiteral("/dev/ttyZT0") : QStringLiteral("Mesa2"),
                          .r01Nome = QStringLiteral("P%1.R01").arg(processo),
                          .bytesTotal = 1234,
                          .sha256 = QByteArray(32, '\1'),
                          .utilizador = utilizador,
                          .empresa = QStringLiteral("BRK01"),
                          .servidor = _amb.service.url().toString()});
        _journal->concluir(id, 1234, QStringLiteral("SUCESSO"),
                           QStringLiteral("R01 enviado. Arquivo=P%1.R01.").arg(processo));
        return id;
    }

private slots:
    void init()
    {
        QVERIFY(_amb.start());
        _root = std::make_unique<QWidget>();
        AppLocalizationsScope::install(_root.get(), &_l10n);
        _root->resize(1280, 720);
        _pasta = std::make_unique<QTemporaryDir>();
        _journal = std::make_unique<SendJournal>(_pasta->path());
        QVERIFY(_journal->abrir());
        // The hour between rounds is far longer than a test, so a periodic round does not register
        // the sends before the test asks for it. The outbox keeps a plain pointer to the journal.
        _outbox = std::make_unique<SendOutbox>(_journal.get(), SendOutbox::Options{.clientTimeout = 2s,
                                                                                   .registrationTimeout = 3s,
                                                                                   .retryInterval = 0ms,
                                                                                   .roundPeriod = 1h});
    }

    void cleanup()
    {
        // Users go before what they use: the widgets hold the outbox, and the outbox holds the
        // journal. The folder stays until the next init() replaces it, when no journal is open in
        // it.
        _root.reset();
        _outbox.reset();
        _journal.reset();
    }

    void chipAndThisStationsSends()
    {
        // Another user's sends wait for that user: the chip counts them still.
        envio(1001, 1, QStringLiteral("ana@brakon.pt"));
        envio(1002, 2, QStringLiteral("ana@brakon.pt"));
        HomeScreenState::Options options{.clientTimeout = 2s, .carregarAoAbrir = false};
        options.outbox = _outbox.get();
        auto *screen = new HomeScreen(
            _amb.config().copyWith(QStringLiteral("rui@brakon.pt")), [] {}, options, _root.get());
        screen->resize(_root->size());
        _root->show();
        auto *chip = child<QPushButton>(screen, QStringLiteral("enviosPorRegistarChip"));
        QTRY_VERIFY(chip->isVisible());
        QCOMPARE(chip->text(), QStringLiteral("2 envios por registar"));

        QTest::mouseClick(chip, Qt::LeftButton);
        EnviosPostoDialog *dialog = nullptr;
        // The search is repeated inside the macro because the dialog may appear only after the
        // click has returned. The inner parentheses make the assignment the value tested.
        QTRY_VERIFY((dialog = screen->findChild<EnviosPostoDialog *>(QStringLiteral("enviosPostoDialog"))));
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Envios deste posto"));
        QSqlQueryModel *modelo = dialog->modelo();
        QCOMPARE(modelo->rowCount(), 2);
        // Newest first.
        QCOMPARE(modelo->index(0, 1).data().toLongLong(), 1002);
        QCOMPARE(modelo->index(0, 4).data().toString(), QStringLiteral("1234/1234"));
        QCOMPARE(modelo->index(0, 6).data().toString(), QStringLiteral("Por registar"));
        QCOMPARE(modelo->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Ficheiro"));
        auto *filtro = child<QComboBox>(dialog, QStringLiteral("enviosPostoFiltro"));
        // Chosen by the item's data, the table number, and not by its position in the list. Of the
        // two sends only 1001 went to table 1, so one row is left.
        filtro->setCurrentIndex(filtro->findData(1));
        QCOMPARE(modelo->rowCount(), 1);
        QCOMPARE(modelo->index(0, 1).data().toLongLong(), 1001);

        // Under its own user "Registar agora" registers them, and the chip goes.
        _outbox->setSessao(_amb.config().copyWith(QStringLiteral("ana@brakon.pt")));
        auto *registar = child<QPushButton>(dialog, QStringLiteral("registarAgoraButton"));
        QVERIFY(registar->isEnabled());
        QTest::mouseClick(registar, Qt::LeftButton);
        // An empty count here comes from the service's answers, so it is awaited and not read at
        // once.
        QTRY_COMPARE(_journal->contarPendentes(), 0);
        QTRY_VERIFY(!chip->isVisible());
        // The filter still shows table 1 only, so row 0 is send 1001, now read again with its new
        // state.
        QCOMPARE(modelo->index(0, 6).data().toString(), QStringLiteral("Registado"));
        QVERIFY(!registar->isEnabled());
        dialog->accept();
    }

    // The button under the top bar opens the dialog with nothing waiting (no chip to click).
    void thisStationsSendsWithNothingPending()
    {
        HomeScreenState::Options options{.clientTimeout = 2s, .carregarAoAbrir = false};
        options.outbox = _outbox.get();
        auto *screen = new HomeScreen(
            _amb.config(), [] {}, options, _root.get());
        screen->resize(_root->size());
        _root->show();
        // Checked after the window is shown, since before that no child would be visible and the
        // check would prove nothing.
        QVERIFY(!child<QPushButton>(screen, QStringLiteral("enviosPorRegistarChip"))->isVisible());
        auto *botao = child<QPushButton>(screen, QStringLiteral("enviosPostoButton"));
        QTRY_VERIFY(botao->isVisible());
        QTest::mouseClick(botao, Qt::LeftButton);
        EnviosPostoDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<EnviosPostoDialog *>(QStringLiteral("enviosPostoDialog"))));
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->modelo()->rowCount(), 0);
        QVERIFY(!child<QPushButton>(dialog, QStringLiteral("registarAgoraButton"))->isEnabled());
        dialog->accept();
    }

    // "Registar agora" says what it did; each waiting row shows its last attempt and why it failed.
    void registerNowSaysWhatItDid_data()
    {
        QTest::addColumn<QString>("servico"); // "up", "down", "refuses the first"
        // Only the beginning is compared: after a refusal, the text following the colon is the
        // reason given for it.
        QTest::addColumn<QString>("inicio");  // how the text begins
        QTest::addColumn<int>("aEspera");
        QTest::newRow("service up") << "up"
                                    << "3 registados." << 0;
        QTest::newRow("service down") << "down"
                                      << "0 registados, 3 à espera: o serviço não respondeu." << 3;
        // The later send of the refused one's process waits behind it; the other process goes on.
        QTest::newRow("first one refused") << "refuses the first"
                                           << "1 registado, 2 à espera: " << 2;
    }
    // Each row of data plays the same three sends against a service that answers, is stopped, or
    // refuses one call. The fault is set up after the session's opening round and before the
    // click, so it is the button's round that meets it.
    void registerNowSaysWhatItDid()
    {
        QFETCH(QString, servico);
        QFETCH(QString, inicio);
        QFETCH(int, aEspera);
        HomeScreenState::Options options{.clientTimeout = 2s, .carregarAoAbrir = false};
        options.outbox = _outbox.get();
        auto *screen = new HomeScreen(
            _amb.config(), [] {}, options, _root.get());
        screen->resize(_root->size());
        _root->show();
        // The session's own first round is over before these sends wait.
        QTRY_VERIFY(!_outbox->emCurso());
        // The sends must belong to the session's user, because another user's sends are left
        // waiting.
        const QString rui = _amb.config().utilizador();
        // Two sends share process 1001 and one belongs to 1002. When the first is refused, the
        // second waits behind it and the third is registered: 1 registered, 2 waiting.
        envio(1001, 1, rui);
        envio(1001, 1, rui);
        envio(1002, 2, rui);
        if (servico == QStringLiteral("down")) {
            _amb.service.stop();
        } else if (servico == QStringLiteral("refuses the first")) {
            // The count of 1 limits the fault to a single REGISTER_LOG call, so the send of the
            // other process goes through in the same round.
            _amb.simulator.falharPrimeiras(QStringLiteral("REGISTER_LOG"), 1, JobServiceSimulator::Falha::ErroServico);
        }
        auto *botao = child<QPushButton>(screen, QStringLiteral("enviosPostoButton"));
        QTRY_VERIFY(botao->isVisible());
        QTest::mouseClick(botao, Qt::LeftButton);
        EnviosPostoDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<EnviosPostoDialog *>(QStringLiteral("enviosPostoDialog"))));
        auto *registar = child<QPushButton>(dialog, QStringLiteral("registarAgoraButton"));
        QTRY_VERIFY(registar->isEnabled());
        auto *ronda = child<QLabel>(dialog, QStringLiteral("enviosPostoRonda"));
        // The label starts hidden, so its appearance below can serve as the sign that the round is
        // over.
        QVERIFY(!ronda->isVisible());
        QTest::mouseClick(registar, Qt::LeftButton);
        // The outbox's timeouts of 2 s and 3 s together already reach the 5 s that QTRY_VERIFY
        // allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(ronda->isVisible(), 20000);
        qInfo("%s", qPrintable(ronda->text()));
        QVERIFY2(ronda->text().startsWith(inicio), qPrintable(ronda->text()));
        QCOMPARE(_journal->contarPendentes(), aEspera);
        if (aEspera > 0) {
            // Takes what follows the first colon and space: "0 registados, 3 à espera: o serviço
            // não respondeu." gives "o serviço não respondeu."
            const QString porque = ronda->text().section(QStringLiteral(": "), 1);
            QVERIFY2(porque.size() > 3 && porque.endsWith(QLatin1Char('.')), qPrintable(ronda->text()));
        }
        QSqlQueryModel *modelo = dialog->modelo();
        QCOMPARE(modelo->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Última tentativa"));
        QCOMPARE(modelo->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Motivo"));
        int comMotivo = 0;
        for (int r = 0; r < modelo->rowCount(); ++r) {
            // A registered row must show an attempt; a waiting one may have none, as it may not
            // have been tried yet.
            QVERIFY(!modelo->index(r, 7).data().toString().isEmpty() || modelo->index(r, 6).data() != "Registado");
            comMotivo += modelo->index(r, 8).data().toString().isEmpty() ? 0 : 1;
        }
        // Down: the round ends at the first send the service did not answer; refused: the one
        // refused (the other of its process waits untried).
        QCOMPARE(comMotivo, servico == QStringLiteral("up") ? 0 : 1);
        dialog->accept();
    }

    // The line about the send being kept depends on guardadoNoPosto alone: the success, the title
    // and the warning are the same in both dialogs.
    void resultRow()
    {
        EnvioResultadoDialogo d;
        d.sucesso = true;
        d.titulo = _l10n.sendCompleted();
        d.mensagem = QStringLiteral("R01 enviado.");
        d.aviso = _l10n.sendLogNotRegistered();
        d.guardadoNoPosto = _l10n.sendKeptOnStation();
        // The dialog lives on the stack but has a parent. It is destroyed at the end of this test,
        // before cleanup() deletes the parent, so it is not deleted twice.
        EnvioResultadoDialog dialog(d, _root.get());
        QCOMPARE(child<QLabel>(&dialog, QStringLiteral("resultadoGuardadoTexto"))->text(),
                 QStringLiteral("O envio ficou guardado neste posto e será registado quando o serviço responder."));
        d.guardadoNoPosto.reset();
        EnvioResultadoDialog semLinha(d, _root.get());
        // Without the text the label is not created at all, which is more than being hidden.
        QVERIFY(!semLinha.findChild<QLabel *>(QStringLiteral("resultadoGuardadoTexto")));
    }
};

QTEST_MAIN(TestJournalScreen)
#include "tst_journal_screen.moc"
