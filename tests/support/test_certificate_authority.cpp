/*
 * Makes a throwaway certificate authority by running the openssl command line in a temporary
 * folder, then hands out its certificate, signs server identities with it and adds it to the
 * process's default TLS configuration. The constructor leaves ca.key and ca.pem in that folder,
 * and each later signing reads them from there, so the folder has to outlive every call. File
 * names passed to openssl are relative because each run has the folder as its working directory. A
 * step that fails ends the process through qFatal, so callers have no error to check.
 */
#include "support/test_certificate_authority.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <memory>

namespace {

// Held for the whole process; removed by its destructor at exit. Only plain data is kept in
// statics: TLS objects are made on demand, never destroyed after the application.
QTemporaryDir &caDirectory()
{
    // The X's become random characters, so test processes running side by side get separate
    // folders. The authority's constructor calls this function, so the folder is complete before
    // the authority is and is destroyed after it.
    static QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/zerna-test-ca-XXXXXX"));
    return directory;
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Closed on return, which flushes the content before the openssl run that reads it.
    QFile file(path);
    // write() returns the bytes accepted, or -1, so a short write fails here too.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return file.readAll();
}

void runOpenssl(const QString &directory, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    // openssl reports errors on stderr; merging the channels puts them in the readAll() of the
    // message below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // False also when openssl could not be started, or still runs after 30 seconds. The exit code
    // means something only after a normal exit, hence the order of the checks.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))), process.readAll().constData());
    }
}

// Used for the CA and for each server: a new P-256 key made along with the request. -nodes leaves
// the key file unencrypted, so openssl asks for no passphrase and QSslKey loads it without one.
const QStringList kEcKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};

} // namespace

TestCertificateAuthority &TestCertificateAuthority::instance()
{
    static TestCertificateAuthority authority;
    return authority;
}

TestCertificateAuthority::TestCertificateAuthority()
{
    if (!caDirectory().isValid()) {
        qFatal("cannot make a temporary folder for the test CA");
    }
    _directory = caDirectory().path();
    // CA:TRUE and keyCertSign are what let this certificate sign others. Its subjectKeyIdentifier
    // is the value that "authorityKeyIdentifier = keyid" copies into the server certificates.
    writeFile(_directory + QStringLiteral("/ca.cnf"), "[req]\n"
                                                      "distinguished_name = dn\n"
                                                      "prompt = no\n"
                                                      "x509_extensions = v3_ca\n"
                                                      "[dn]\n"
                                                      "CN = Zerna throwaway test CA\n"
                                                      "[v3_ca]\n"
                                                      "basicConstraints = critical,CA:TRUE\n"
                                                      "keyUsage = critical,keyCertSign,cRLSign\n"
                                                      "subjectKeyIdentifier = hash\n");
    // -x509 makes req write a self-signed certificate instead of a signing request.
    runOpenssl(_directory, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey
                               + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                             QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"),
                                             QStringLiteral("2"), QStringLiteral("-config"), QStringLiteral("ca.cnf")});
    _certificatePem = readFile(_directory + QStringLiteral("/ca.pem"));
}

// Parsed anew on each call: the authority itself is a static, so it keeps the PEM bytes and no TLS
// object.
QSslCertificate TestCertificateAuthority::certificate() const { return QSslCertificate(_certificatePem, QSsl::Pem); }

// Three openssl steps share one base name: a configuration file, then a key with its signing
// request, then the certificate signed by the CA.
TestCertificateAuthority::ServerIdentity TestCertificateAuthority::issueServerIdentity(const QHostAddress &address)
{
    const QString ip = address.toString();
    // Counts up before use, so the files are server1.*, server2.* and so on, and a later identity
    // does not overwrite an earlier one.
    const QString name = QStringLiteral("server%1").arg(++_issued);
    writeFile(_directory + QLatin1Char('/') + name + QStringLiteral(".cnf"),
              QStringLiteral("[req]\n"
                             "distinguished_name = dn\n"
                             "prompt = no\n"
                             "[dn]\n"
                             "CN = %1\n"
                             "[v3_server]\n"
                             "basicConstraints = critical,CA:FALSE\n"
                             "keyUsage = critical,digitalSignature\n"
                             "extendedKeyUsage = serverAuth\n"
                             "subjectAltName = IP:%1\n"
                             "authorityKeyIdentifier = keyid\n")
                  .arg(ip)
                  .toUtf8());
    runOpenssl(_directory, QStringList{QStringLiteral("req"), QStringLiteral("-new")} + kEcKey
                               + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                             QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                             QStringLiteral("-config"), name + QStringLiteral(".cnf")});
    // A random 64-bit serial, zero-padded to 16 hex digits: 255 would give 0x00000000000000ff.
    // Certificates of one issuer must differ in serial, and passing it here spares a serial file.
    const QString serial =
        QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // The extensions are named again here because the request carries none; without them the
    // certificate would lack the IP alternative name that clients match.
    runOpenssl(_directory,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-set_serial"), serial, QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-extfile"),
                name + QStringLiteral(".cnf"), QStringLiteral("-extensions"), QStringLiteral("v3_server")});
    ServerIdentity identity{
        QSslCertificate(readFile(_directory + QLatin1Char('/') + name + QStringLiteral(".pem")), QSsl::Pem),
        QSslKey(readFile(_directory + QLatin1Char('/') + name + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem),
    };
    // The Qt constructors report no parse error; they give null objects instead.
    if (identity.certificate.isNull() || identity.key.isNull()) {
        qFatal("the server certificate or key made by openssl does not load");
    }
    return identity;
}

void TestCertificateAuthority::trustInProcess() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QSslCertificate ca = certificate();
    // Keeps repeated calls from adding the same certificate again.
    if (configuration.caCertificates().contains(ca)) {
        return;
    }
    configuration.addCaCertificate(ca);
    // defaultConfiguration() returned a copy, so the added CA counts only once the copy is set
    // back.
    QSslConfiguration::setDefaultConfiguration(configuration);
}
