/*
 * Reads the state of print queues and of sent jobs from a private cupsd and checks what the
 * workspace shows of them. initTestCase puts the queues into the states that the tests rely on, so
 * a test that enables Pausada disables it again. The state is read in the background under a time
 * limit, first by direct calls and then through HomeScreenState, which signals news and supplies
 * the Portuguese texts. The last test sends a job and follows it until it has ended.
 */
#include "l10n/app_localizations_pt.h"
#include "screens/home/home_screen_state.h"
#include "services/tables/background_send_runner.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/platform/cups/printer_cups_adapter.h"
#include "support/cups/private_cupsd.h"

#include <QtTest>

#include <QCoroTask>

using Situacao = EstadoFila::Situacao;

namespace {

AppConfig configCom(const QString &impressora)
{
    AppConfig::Values values;
    values.impressoraMesa2 = impressora;
    return AppConfig(values);
}

EstadoFila lerFila(const QString &impressora) { return QCoro::waitFor(lerEstadoFilaEmSegundoPlano(impressora)); }

} // namespace

// The data columns need a metatype for the enum, and the macro has to stand in the global
// namespace.
Q_DECLARE_METATYPE(EstadoFila::Situacao)

// Table 2's queue as the spooler reports it before a send, against a private cupsd.
class TstPrinterQueueState final : public QObject {
    Q_OBJECT

    PrivateCupsd _cupsd;

private slots:
    void initTestCase()
    {
        QVERIFY2(_cupsd.start(), qPrintable(_cupsd.errorString()));
        _cupsd.makeCurrent();
        // Mesa2-Corte stays ready, while the three queues after it are changed below. The devices
        // of the two fail- queues fail their jobs.
        for (const char *name : {"Mesa2-Corte", "Pausada", "Recusa", "Apagada", "fail-Parada", "fail-Aborta"}) {
            QVERIFY2(_cupsd.addQueue(QLatin1String(name)), qPrintable(_cupsd.errorString()));
        }
        QVERIFY2(_cupsd.run(QStringLiteral("cupsdisable"), {QStringLiteral("Pausada")}),
                 qPrintable(_cupsd.errorString()));
        QVERIFY2(_cupsd.run(QStringLiteral("cupsreject"), {QStringLiteral("Recusa")}),
                 qPrintable(_cupsd.errorString()));
        // Created and then removed, so the spooler once knew the name but no longer has a queue
        // for it.
        QVERIFY2(_cupsd.run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("Apagada")}),
                 qPrintable(_cupsd.errorString()));
        // With stop-printer a failed job stops the whole queue; with abort-job, below, only the
        // job ends and the queue goes on.
        QVERIFY2(_cupsd.run(QStringLiteral("lpadmin"),
                            {QStringLiteral("-p"), QStringLiteral("fail-Parada"), QStringLiteral("-o"),
                             QStringLiteral("printer-error-policy=stop-printer")}),
                 qPrintable(_cupsd.errorString()));
        QVERIFY2(_cupsd.run(QStringLiteral("lpadmin"),
                            {QStringLiteral("-p"), QStringLiteral("fail-Aborta"), QStringLiteral("-o"),
                             QStringLiteral("printer-error-policy=abort-job")}),
                 qPrintable(_cupsd.errorString()));
    }

    void cleanupTestCase() { _cupsd.stop(); }

    void eachQueueShowsItsState_data()
    {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<Situacao>("situacao");
        // The expected impedeEnvio(): of these four queues, only the ready one gives false.
        QTest::addColumn<bool>("aviso");
        QTest::newRow("pronta") << "Mesa2-Corte" << Situacao::Pronta << false;
        QTest::newRow("em pausa (cupsdisable)") << "Pausada" << Situacao::EmPausa << true;
        QTest::newRow("não aceita (cupsreject)") << "Recusa" << Situacao::NaoAceita << true;
        QTest::newRow("apagada") << "Apagada" << Situacao::Inexistente << true;
    }

    void eachQueueShowsItsState()
    {
        QFETCH(QString, fila);
        QFETCH(Situacao, situacao);
        QFETCH(bool, aviso);
        const EstadoFila estado = lerFila(fila);
        QCOMPARE(estado.situacao, situacao);
        QCOMPARE(estado.impedeEnvio(), aviso);
    }

    void queueStoppedByAFailingDeviceShowsPaused()
    {
        const PrinterCupsAdapter adapter;
        // All 5 bytes count as sent, because the spooler has accepted the job; the device fails it
        // only later.
        QCOMPARE(adapter.writeRaw(QByteArray("\x02R01\x03"), QStringLiteral("fail-Parada"), {}), qint64(5));
        // The spooler stops the queue once the device has failed the job.
        QTRY_COMPARE_WITH_TIMEOUT(lerFila(QStringLiteral("fail-Parada")).situacao, Situacao::EmPausa, 20000);
        const EstadoFila estado = lerFila(QStringLiteral("fail-Parada"));
        QVERIFY2(estado.motivos.contains(QStringLiteral("paused")) || !estado.mensagem.isEmpty(),
                 qPrintable(estado.motivos.join(',') + estado.mensagem));
    }

    void unreadableSpoolerIsUnknownNotReady()
    {
        PrivateCupsd gone;
        QVERIFY2(gone.start(), qPrintable(gone.errorString()));
        // First case: the server is gone, so there is nobody to ask.
        gone.stop();
        gone.makeCurrent();
        const EstadoFila semServidor = lerFila(QStringLiteral("Mesa2-Corte"));

        PrivateCupsd frozen;
        QVERIFY2(frozen.start(), qPrintable(frozen.errorString()));
        QVERIFY2(frozen.addQueue(QStringLiteral("Mesa2-Corte")), qPrintable(frozen.errorString()));
        frozen.makeCurrent();
        // Second case: the server runs but stays silent, so the 500 ms limit has to end the read.
        // It is paused after addQueue, which needs an answer.
        QVERIFY(frozen.pause());
        const EstadoFila calado =
            QCoro::waitFor(lerEstadoFilaEmSegundoPlano(QStringLiteral("Mesa2-Corte"), std::chrono::milliseconds(500)));
        QVERIFY(frozen.resume());
        // Restored before the states are compared, as a failed check leaves the function and later
        // tests need _cupsd.
        _cupsd.makeCurrent();

        QCOMPARE(semServidor.situacao, Situacao::Desconhecida);
        QCOMPARE(calado.situacao, Situacao::Desconhecida);
        // Unknown counts as a hindrance, so a spooler that cannot be read is not taken for a ready
        // one.
        QVERIFY(semServidor.impedeEnvio());
    }

    // The workspace reads the queue on a worker when it opens and after the settings change; what
    // the strip and the table choice show comes from there.
    void workspaceReadsTheQueueAndItsWarning()
    {
        HomeScreenState::Options options;
        // Without the load on opening there is no state yet, and the one signal counted below
        // comes from the read made here.
        options.carregarAoAbrir = false;
        HomeScreenState state(configCom(QStringLiteral("Pausada")), options);
        QSignalSpy changed(&state, &HomeScreenState::queueStateChanged);
        QVERIFY(!state.estadoFilaMesa2());
        QCoro::waitFor(state._lerEstadoFila());
        QCOMPARE(changed.size(), 1);
        QVERIFY(state.estadoFilaMesa2());
        QCOMPARE(state.estadoFilaMesa2()->situacao, Situacao::EmPausa);
        QCOMPARE(state.textos().queueState(Situacao::EmPausa), QStringLiteral("Fila em pausa"));
        QCOMPARE(state.textos().queueWarning(QStringLiteral("Pausada"), state.estadoFilaMesa2()->situacao),
                 QStringLiteral("A fila Pausada está em pausa: o ficheiro ficará à espera até a fila ser retomada."));

        QVERIFY2(_cupsd.run(QStringLiteral("cupsenable"), {QStringLiteral("Pausada")}),
                 qPrintable(_cupsd.errorString()));
        // The workspace has to read again to learn that the queue was enabled.
        QCoro::waitFor(state._lerEstadoFila());
        QCOMPARE(state.estadoFilaMesa2()->situacao, Situacao::Pronta);
        QCOMPARE(state.textos().queueWarning(QStringLiteral("Pausada"), Situacao::Pronta), std::nullopt);
        // Back to paused: the first row of jobFollowedToItsEnd needs its job to wait in this
        // queue.
        QVERIFY2(_cupsd.run(QStringLiteral("cupsdisable"), {QStringLiteral("Pausada")}),
                 qPrintable(_cupsd.errorString()));
    }

    // After the send: the spooler's acceptance is what the send reports (and registers); the
    // workspace then follows the job to its end.
    void jobFollowedToItsEnd_data()
    {
        QTest::addColumn<QString>("fila");
        // When empty, the test skips both the check of the first state and the enabling of the
        // queue.
        QTest::addColumn<QString>("primeiro");
        QTest::addColumn<QString>("ultimo");
        QTest::addColumn<bool>("aviso");
        QTest::newRow("fila em pausa, depois retomada") << "Pausada"
                                                        << "À espera na fila"
                                                        << "Recebido pela mesa" << false;
        // The last text is compared as a prefix, which leaves the reason after the bracket open.
        QTest::newRow("o dispositivo falha o trabalho")
            << "fail-Aborta" << QString() << "A fila rejeitou o trabalho (" << true;
    }

    void jobFollowedToItsEnd()
    {
        QFETCH(QString, fila);
        QFETCH(QString, primeiro);
        QFETCH(QString, ultimo);
        QFETCH(bool, aviso);
        const QString r01 = QStringLiteral("\x02R01 seguido\x03");
        const GlassPrinterSendResult envio = GlassPrinterService().enviarR01PorImpressora(configCom(fila), r01);
        // A paused queue still accepts jobs and a failing device is met only later, so the send
        // succeeds in both rows.
        QVERIFY2(envio.success, qPrintable(envio.message));
        QCOMPARE(envio.message, QStringLiteral("R01 enviado para a impressora."));
        QVERIFY(envio.trabalho > 0);

        HomeScreenState::Options options;
        options.carregarAoAbrir = false;
        options.intervaloTrabalho = std::chrono::milliseconds(100);
        HomeScreenState state(configCom(fila), options);
        QSignalSpy avisos(&state, &HomeScreenState::noticeQueued);
        QStringList vistos;
        // Collects the text of each signalled state in order. The state must already be stored
        // when the signal comes, as the lambda dereferences it.
        connect(&state, &HomeScreenState::jobStateChanged, this, [&](qint64 processoId) {
            QCOMPARE(processoId, qint64(57));
            vistos.append(state.textos().jobState(*state.estadoTrabalho(57)));
        });
        // The following goes on while the QTRY macros below run the event loop. Waiting for it
        // here would hold up the paused row, whose queue is enabled only further down.
        state._acompanharTrabalho(57, fila, envio.trabalho); // not awaited
        if (!primeiro.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(vistos.value(0), primeiro, 10000);
            QVERIFY2(_cupsd.run(QStringLiteral("cupsenable"), {fila}), qPrintable(_cupsd.errorString()));
        }
        // There may be no state before the first reading, hence the check ahead of terminado().
        QTRY_VERIFY_WITH_TIMEOUT(state.estadoTrabalho(57) && state.estadoTrabalho(57)->terminado(), 20000);
        QVERIFY2(vistos.constLast().startsWith(ultimo), qPrintable(vistos.join('|')));
        // A job that reaches the table raises no notice; one that fails raises exactly one.
        QCOMPARE(avisos.size(), aviso ? 1 : 0);
        if (aviso) {
            QVERIFY2(
                avisos.at(0).at(0).toString().startsWith(QStringLiteral("O processo 57 não chegou à Mesa 2 — A fila "
                                                                        "rejeitou o trabalho (")),
                qPrintable(avisos.at(0).at(0).toString()));
        } else {
            QCOMPARE(_cupsd.captured(fila), r01.toLatin1());
            // Leaves the queue paused, as initTestCase set it up.
            QVERIFY2(_cupsd.run(QStringLiteral("cupsdisable"), {fila}), qPrintable(_cupsd.errorString()));
        }
    }
};

QTEST_GUILESS_MAIN(TstPrinterQueueState)
#include "tst_printer_queue_state.moc"
