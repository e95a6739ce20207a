#include "l10n/app_localizations_pt.h"
#include "screens/home/home_screen_state.h"
#include "services/tables/background_send_runner.h"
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

EstadoFila lerFila(const QString &impressora)
{
    return QCoro::waitFor(lerEstadoFilaEmSegundoPlano(impressora));
}

} // namespace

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
        for (const char *name : {"Mesa2-Corte", "Pausada", "Recusa", "Apagada", "fail-Parada"}) {
            QVERIFY2(_cupsd.addQueue(QLatin1String(name)), qPrintable(_cupsd.errorString()));
        }
        QVERIFY2(_cupsd.run(QStringLiteral("cupsdisable"), {QStringLiteral("Pausada")}), qPrintable(_cupsd.errorString()));
        QVERIFY2(_cupsd.run(QStringLiteral("cupsreject"), {QStringLiteral("Recusa")}), qPrintable(_cupsd.errorString()));
        QVERIFY2(_cupsd.run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("Apagada")}),
                 qPrintable(_cupsd.errorString()));
        QVERIFY2(_cupsd.run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QStringLiteral("fail-Parada"),
                                                      QStringLiteral("-o"),
                                                      QStringLiteral("printer-error-policy=stop-printer")}),
                 qPrintable(_cupsd.errorString()));
    }

    void cleanupTestCase() { _cupsd.stop(); }

    void eachQueueShowsItsState_data()
    {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<Situacao>("situacao");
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
        gone.stop();
        gone.makeCurrent();
        const EstadoFila semServidor = lerFila(QStringLiteral("Mesa2-Corte"));

        PrivateCupsd frozen;
        QVERIFY2(frozen.start(), qPrintable(frozen.errorString()));
        QVERIFY2(frozen.addQueue(QStringLiteral("Mesa2-Corte")), qPrintable(frozen.errorString()));
        frozen.makeCurrent();
        QVERIFY(frozen.pause());
        const EstadoFila calado =
            QCoro::waitFor(lerEstadoFilaEmSegundoPlano(QStringLiteral("Mesa2-Corte"), std::chrono::milliseconds(500)));
        QVERIFY(frozen.resume());
        _cupsd.makeCurrent();

        QCOMPARE(semServidor.situacao, Situacao::Desconhecida);
        QCOMPARE(calado.situacao, Situacao::Desconhecida);
        QVERIFY(semServidor.impedeEnvio());
    }

    // The workspace reads the queue on a worker when it opens and after the settings change; what
    // the strip and the table choice show comes from there.
    void workspaceReadsTheQueueAndItsWarning()
    {
        HomeScreenState::Options options;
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

        QVERIFY2(_cupsd.run(QStringLiteral("cupsenable"), {QStringLiteral("Pausada")}), qPrintable(_cupsd.errorString()));
        QCoro::waitFor(state._lerEstadoFila());
        QCOMPARE(state.estadoFilaMesa2()->situacao, Situacao::Pronta);
        QCOMPARE(state.textos().queueWarning(QStringLiteral("Pausada"), Situacao::Pronta), std::nullopt);
        QVERIFY2(_cupsd.run(QStringLiteral("cupsdisable"), {QStringLiteral("Pausada")}), qPrintable(_cupsd.errorString()));
    }
};

QTEST_GUILESS_MAIN(TstPrinterQueueState)
#include "tst_printer_queue_state.moc"
