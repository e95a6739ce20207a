// The settings dialog's record, built from its field state without any widget.
#include "screens/config_campos.h"

#include <QTest>

// Takes the path of the dialog: from() fills the fields from a record, the test edits them as a
// user would, and construir() builds the new record with the opening one to fall back on.
class TstConfigCampos final : public QObject {
    Q_OBJECT
private slots:
    void roundTripGivesTheSameRecord()
    {
        // The address is already in its normalised form. Any other form would be rewritten by
        // construir() and the records would differ.
        const AppConfig opening(AppConfig::Values{
            .mesa = 2,
            .servidorSoap = QStringLiteral("https://servico.vidros.pt/service.asmx"),
            .sessao = QStringLiteral("S"),
            .servidorSessao = QStringLiteral("srv"),
            .empresa = QStringLiteral("EMP"),
            .utilizador = QStringLiteral("ana"),
            .portaCom = QStringLiteral("COM4"),
            .impressoraMesa2 = QStringLiteral("Corte"),
        });
        QCOMPARE(ConfigCampos::from(opening).construir(opening), opening);
    }

    void fieldRules_data()
    {
        QTest::addColumn<QString>("porta");
        QTest::addColumn<QString>("intervalo");
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<QString>("portaEsperada");
        QTest::addColumn<qint64>("intervaloEsperado");
        QTest::addColumn<QString>("servidorEsperado");
        // Blanks and a plus sign are accepted around the number, and a bare host is completed to
        // the full https address.
        QTest::newRow("port trimmed, interval with blanks and sign")
            << " COM7 "
            << " +25 "
            << "servico.vidros.pt"
            << "COM7" << qint64(25) << "https://servico.vidros.pt/service.asmx";
        // "2,5" is not a whole number, so the interval stays at 10. The address loses its scheme,
        // port and path but keeps the host.
        QTest::newRow("emptied port and unreadable interval keep the opening values")
            << "  "
            << "2,5"
            << "http://outro.pt:8080/x" << AppConfig::defaultPortaCom() << qint64(10)
            << "https://outro.pt/service.asmx";
    }
    void fieldRules()
    {
        QFETCH(QString, porta);
        QFETCH(QString, intervalo);
        QFETCH(QString, servidor);
        ConfigCampos campos = ConfigCampos::from(AppConfig());
        campos.portaCom = porta;
        campos.intervalo = intervalo;
        campos.servidor = servidor;
        const AppConfig built = campos.construir(AppConfig());
        // QTEST fetches the expected value itself from the column named in its second argument.
        QTEST(built.portaCom(), "portaEsperada");
        QTEST(built.intervaloAtualizacao(), "intervaloEsperado");
        QTEST(built.servidorSoap(), "servidorEsperado");
    }
};

QTEST_GUILESS_MAIN(TstConfigCampos)
#include "tst_config_campos.moc"
