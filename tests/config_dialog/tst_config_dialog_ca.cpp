// The shop's certificate authority chosen in "Configuração": a service whose certificate comes
// from it is refused until the file is chosen, and reached after "Guardar" with no environment
// variable; a file that holds no certificate is refused with the field's error.
#include "config_dialog_test_support.h"

#include "services/jobservice/soap_exceptions.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/workstation/config_storage.h"
#include "services/workstation/extra_ca_certificates.h"
#include "support/await_task.h"
#include "support/job_service_simulator_https.h"

#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The checks in here return from this helper only, so after a failed write the calling test
// carries on, already marked as failed. The file is closed when the QFile goes out of scope, so
// its content is on disk before the dialog reads it.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TstConfigDialogCa final : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    HttpsJobService _service; // its CA is NOT trusted in this process
    JobServiceSimulator _simulator;

    // Builds a new client on each call from a configuration where only the server address is set.
    // The shop's CA is not passed in here, so a login that succeeds must have got its trust from
    // elsewhere in the process.
    SoapMobClient client() const
    {
        AppConfig::Values v;
        v.servidorSoap = _service.url().toString();
        return SoapMobClient(AppConfig(v), std::chrono::seconds(10));
    }

private slots:
    void initTestCase()
    {
        // A CA already named in the caller's environment could let the first login through, and
        // the refusal could not be shown.
        qunsetenv(kExtraCaCertsVariable);
        QVERIFY(_dir.isValid());
        // QSettings applies a new path only to objects created afterwards, so this comes before
        // any dialog or ConfigStorage is built.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.filePath(QStringLiteral("settings")));
        QVERIFY2(_service.start(0), qPrintable(_service.errorString()));
        QVERIFY(_simulator.carregar(QStringLiteral(ZERNA_TEST_DATA "/jobs")));
        _simulator.setUtilizador(QStringLiteral("ana"));
        _simulator.setPassword(QStringLiteral("segredo"));
        servirSimulador(_service, _simulator);
    }

    void fileWithoutCertificateIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // written when not null
        QTest::addColumn<QString>("error");
        QTest::newRow("no certificate") << "notas.pem" << QByteArray("-----BEGIN CERTIFICATE-----\nnada\n")
                                        << "O ficheiro não contém nenhum certificado PEM.";
        // QByteArray("") is empty but not null, so a file of zero bytes is written. The null
        // QByteArray() of the next row writes no file, which gives the read error instead.
        QTest::newRow("empty") << "vazio.pem" << QByteArray("") << "O ficheiro não contém nenhum certificado PEM.";
        QTest::newRow("gone") << "apagado.pem" << QByteArray() << "Não foi possível ler o ficheiro.";
    }
    void fileWithoutCertificateIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString path = _dir.filePath(name);
        if (!content.isNull()) {
            writeFile(path, content);
        }
        DialogTest::Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        // A label reports itself visible only while its window is shown, so the isVisible check
        // below depends on this call.
        dialog.show();
        QVERIFY(!dialog._usarCaLoja(path));
        auto *info = DialogTest::child<QLabel>(&dialog, "caLojaInfo");
        QCOMPARE(info->text(), error);
        QVERIFY(info->isVisible());
        QCOMPARE(info->property("role").toString(), QStringLiteral("fieldError"));
        // Nothing chosen, nothing kept.
        QVERIFY(DialogTest::child<QLineEdit>(&dialog, "caLojaField")->text().isEmpty());
        // Saving after a refusal must not store the refused path. The rows share one settings
        // directory, so this also relies on no earlier row having stored a CA.
        dialog._salvar();
        QVERIFY(ConfigStorage().caDaLoja().isEmpty());
    }

    // Runs last: once trusted, the CA stays trusted in this process.
    void shopCaFromTheSettingsLetsTheLoginThrough()
    {
        // The refusal has to be seen first, otherwise the later login would prove nothing about
        // the dialog. Only a transport error is accepted: a different exception is not caught
        // here.
        try {
            awaitTask(client().autenticar(QStringLiteral("ana"), QStringLiteral("segredo")));
            QFAIL("a certificate from an unknown CA was accepted");
        } catch (const SoapTransportException &) {
        }

        const QString pem = _dir.filePath(QStringLiteral("ca-da-loja.pem"));
        writeFile(pem, HttpsJobService::caCertificate().toPem());
        {
            DialogTest::Root root;
            ConfigDialog dialog(AppConfig(), &root.widget);
            dialog.show();
            QVERIFY(dialog._usarCaLoja(pem));
            QCOMPARE(DialogTest::child<QLineEdit>(&dialog, "caLojaField")->text(), pem);
            const QString info = DialogTest::child<QLabel>(&dialog, "caLojaInfo")->text();
            const QString subject = HttpsJobService::caCertificate().subjectDisplayName();
            // Only the start of the text is compared, because the expiry date that follows depends
            // on the certificate.
            QVERIFY2(info.startsWith(QStringLiteral("Emitido para %1, válido até ").arg(subject)), qPrintable(info));
            dialog._salvar();
            QVERIFY(dialog.resultado().has_value());
        }
        // Kept beside the record, which keeps its own keys.
        QCOMPARE(ConfigStorage().caDaLoja(), pem);
        QCOMPARE(AppConfig().toJson().keys(), ConfigStorage().load().toJson().keys());

        // The same call that was refused above, made with a new client. In between, the file was
        // only chosen and saved through the dialog.
        const LoginResult result = awaitTask(client().autenticar(QStringLiteral("ana"), QStringLiteral("segredo")));
        QCOMPARE(result.empresa(), QStringLiteral("BRK01"));

        // Opened again, the dialog shows the file chosen and what it holds.
        DialogTest::Root root;
        // This dialog gets a default AppConfig and is never shown, so the path and the description
        // must already be loaded from storage when it is constructed.
        ConfigDialog again(AppConfig(), &root.widget);
        QCOMPARE(DialogTest::child<QLineEdit>(&again, "caLojaField")->text(), pem);
        QVERIFY(DialogTest::child<QLabel>(&again, "caLojaInfo")->text().startsWith(QStringLiteral("Emitido para ")));
    }
};

QTEST_MAIN(TstConfigDialogCa)
#include "tst_config_dialog_ca.moc"
