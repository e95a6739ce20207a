// ZERNA_EXTRA_CA_CERTS: a service whose certificate comes from a CA the system does not know is
// refused until that CA's PEM file is named; files that cannot be used change nothing.

#include "services/jobservice/https_post.h"
#include "services/jobservice/soap_exceptions.h"
#include "services/workstation/extra_ca_certificates.h"
#include "support/await_task.h"
#include "support/https_job_service.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

namespace {

HttpsPostRequest requestTo(const HttpsJobService &service)
{
    HttpsPostRequest request;
    request.url = service.url();
    request.body = "<ping/>";
    request.bound = std::chrono::seconds(10);
    return request;
}

// Compares the byte count as well, so a short write fails the running test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

// Qt Test runs the slots in the order declared, within one process, so they share the service and
// the default TLS configuration. The first test needs the CA still untrusted and leaves it
// trusted; the data-driven one therefore compares with the list it finds, not with a fixed one.
class TstExtraCaCertificates : public QObject {
    Q_OBJECT
private slots:
    // Only starts the service. Calling HttpsJobService::trustCaInProcess() here, as
    // ServiceFixture::start does, would make the refusal in the first test impossible.
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QVERIFY2(_service.start(), qPrintable(_service.errorString()));
    }

    // Runs first: nothing may have been trusted yet.
    void unknownCaIsRefusedUntilNamedInTheEnvironment()
    {
        // Queued once for two attempts: the refused one never gets as far as a request, so the
        // reply is still there for the second.
        _service.enqueue(ScriptedReply::xml("<ok/>"));
        try {
            awaitTask(postOnce(requestTo(_service)));
            QFAIL("a certificate from an untrusted CA was accepted");
        } catch (const SoapNetworkException &) {
        }
        // The connection broke off during the TLS handshake, before the service saw a request.
        QCOMPARE(_service.requests().size(), 0);

        // Another certificate before the CA's: a bundle file as shops keep them.
        const QString pem = _dir.filePath(QStringLiteral("bundle.pem"));
        // value(0) gives a null certificate instead of asserting when the system list is empty.
        writeFile(pem, QSslConfiguration::systemCaCertificates().value(0).toPem()
                           + HttpsJobService::caCertificate().toPem());
        qputenv(kExtraCaCertsVariable, pem.toLocal8Bit());
        trustExtraCaCertificatesFromEnvironment();

        const HttpsReply reply = awaitTask(postOnce(requestTo(_service)));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("<ok/>"));
        // Shows that the request passed because the CA is trusted, not because verification was
        // turned off.
        QVERIFY(QSslConfiguration::defaultConfiguration().peerVerifyMode() != QSslSocket::VerifyNone);

        // Read once: the variable is not looked at again.
        qputenv(kExtraCaCertsVariable, "/nonexistent.pem");
        trustExtraCaCertificatesFromEnvironment();
        QCOMPARE(addExtraCaCertificates(pem).added, 0); // all there already
        qunsetenv(kExtraCaCertsVariable);
    }

    void unusableFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // written when not null
        QTest::addColumn<QString>("problem");

        // A null QByteArray means no file is written, so the path stays missing.
        QTest::newRow("missing") << "missing.pem" << QByteArray() << "não existe ou não é um ficheiro";
        // "." resolves to the temporary folder itself, a path that exists but is no file.
        QTest::newRow("a folder") << "." << QByteArray() << "não existe ou não é um ficheiro";
        // QByteArray("") is empty but not null, so a file of zero bytes is written.
        QTest::newRow("empty") << "empty.pem" << QByteArray("") << "não contém nenhum certificado PEM";
        // Has the opening marker but neither valid base64 nor an end marker, so a check for the
        // marker alone would not pass this row.
        QTest::newRow("not PEM") << "key.txt" << QByteArray("-----BEGIN CERTIFICATE-----\nnot base64 at all\n")
                                 << "não contém nenhum certificado PEM";
    }

    void unusableFilesChangeNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        // Turns "<folder>/." into "<folder>"; the problem text is expected to start with exactly
        // this path.
        const QString path = QDir::cleanPath(_dir.filePath(name));
        if (!content.isNull()) {
            writeFile(path, content);
        }
        // Taken just before the call, since the earlier test has already enlarged the list.
        const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();

        const ExtraCaOutcome outcome = addExtraCaCertificates(path);
        QCOMPARE(outcome.added, 0);
        QVERIFY2(outcome.problem.startsWith(path) && outcome.problem.endsWith(problem), qPrintable(outcome.problem));
        // Compares the whole list, so a removed or reordered certificate fails as well as an added
        // one.
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    }

private:
    QTemporaryDir _dir;
    HttpsJobService _service;
};

QTEST_GUILESS_MAIN(TstExtraCaCertificates)
#include "tst_extra_ca_certificates.moc"
