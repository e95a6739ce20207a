/*
 * Reads PEM files of certificate authorities and adds them to the process-wide default TLS
 * configuration. The path comes from the stored settings or from an environment variable, and both
 * routes go through addExtraCaCertificates. describeCaFile uses the same reader but changes
 * nothing, so the reasons it gives match those of a real attempt.
 */
#include "services/workstation/extra_ca_certificates.h"

#include "services/workstation/config_storage.h"
#include "services/workstation/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>
#include <mutex>

namespace {

QList<QSslCertificate> readCertificates(const QString &pemFile, QString &problem, bool *read = nullptr)
{
    QFile file(pemFile);
    if (!QFileInfo(pemFile).isFile()) {
        problem = QStringLiteral("%1 não existe ou não é um ficheiro").arg(pemFile);
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("%1 não pode ser lido: %2").arg(pemFile, file.errorString());
        return {};
    }
    // Set once the file is open and before parsing, so the caller can tell a file without
    // certificates from one that could not be opened.
    if (read != nullptr) {
        *read = true;
    }
    QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    certificates.removeIf([](const QSslCertificate &c) { return c.isNull(); });
    if (certificates.isEmpty()) {
        problem = QStringLiteral("%1 não contém nenhum certificado PEM").arg(pemFile);
    }
    return certificates;
}

} // namespace

CaFileSummary describeCaFile(const QString &pemFile)
{
    CaFileSummary summary;
    const QList<QSslCertificate> certificates = readCertificates(pemFile, summary.problem, &summary.read);
    // The reader has already written its reason into summary.problem.
    if (certificates.isEmpty()) {
        return summary;
    }
    summary.certificates = int(certificates.size());
    summary.subject = certificates.first().subjectDisplayName();
    summary.expiry = certificates.first().expiryDate();
    return summary;
}

void trustShopCaFromSettings()
{
    const QString path = ConfigStorage().caDaLoja();
    if (path.isEmpty()) {
        return;
    }
    const ExtraCaOutcome outcome = addExtraCaCertificates(path);
    if (!outcome.problem.isEmpty()) {
        qCWarning(lcSettings).noquote() << QStringLiteral("CA da loja ignorada: %1.").arg(outcome.problem);
    }
}

ExtraCaOutcome addExtraCaCertificates(const QString &pemFile)
{
    ExtraCaOutcome outcome;
    const QList<QSslCertificate> certificates = readCertificates(pemFile, outcome.problem);
    if (certificates.isEmpty()) {
        return outcome;
    }
    // Starting from the current default keeps the authorities it already holds.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> trusted = configuration.caCertificates();
    for (const QSslCertificate &certificate : certificates) {
        // A file of three certificates, one of them already trusted, gives added = 2.
        if (trusted.contains(certificate)) {
            continue;
        }
        configuration.addCaCertificate(certificate);
        ++outcome.added;
    }
    // Qt applies the default to new connections; those already set up keep their own
    // configuration.
    QSslConfiguration::setDefaultConfiguration(configuration);
    return outcome;
}

void trustExtraCaCertificatesFromEnvironment()
{
    static std::once_flag once;
    // The variable is read in the first call only; threads arriving meanwhile wait until it is
    // done.
    std::call_once(once, [] {
        const QString path = qEnvironmentVariable(kExtraCaCertsVariable);
        if (path.isEmpty()) {
            return;
        }
        const ExtraCaOutcome outcome = addExtraCaCertificates(path);
        if (!outcome.problem.isEmpty()) {
            // Written straight to stderr, past Qt's message handler, so this line does not reach
            // the log file.
            std::fprintf(stderr, "zerna: %s: %s; ignorado.\n", kExtraCaCertsVariable, qPrintable(outcome.problem));
        }
    });
}
