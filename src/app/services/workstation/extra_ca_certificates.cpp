#include "services/workstation/extra_ca_certificates.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>
#include <mutex>

ExtraCaOutcome addExtraCaCertificates(const QString &pemFile)
{
    ExtraCaOutcome outcome;
    QFile file(pemFile);
    if (!QFileInfo(pemFile).isFile()) {
        outcome.problem = QStringLiteral("%1 não existe ou não é um ficheiro").arg(pemFile);
        return outcome;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.problem = QStringLiteral("%1 não pode ser lido: %2").arg(pemFile, file.errorString());
        return outcome;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certificates.isEmpty()) {
        outcome.problem = QStringLiteral("%1 não contém nenhum certificado PEM").arg(pemFile);
        return outcome;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> trusted = configuration.caCertificates();
    for (const QSslCertificate &certificate : certificates) {
        if (certificate.isNull() || trusted.contains(certificate)) {
            continue;
        }
        configuration.addCaCertificate(certificate);
        ++outcome.added;
    }
    QSslConfiguration::setDefaultConfiguration(configuration);
    return outcome;
}

void trustExtraCaCertificatesFromEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QString path = qEnvironmentVariable(kExtraCaCertsVariable);
        if (path.isEmpty()) {
            return;
        }
        const ExtraCaOutcome outcome = addExtraCaCertificates(path);
        if (!outcome.problem.isEmpty()) {
            std::fprintf(stderr, "zerna: %s: %s; ignorado.\n", kExtraCaCertsVariable, qPrintable(outcome.problem));
        }
    });
}
