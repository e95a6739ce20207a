#include "sim_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

bool escrever(const QString &caminho, const QByteArray &conteudo, QString &erro)
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conteudo) != conteudo.size()) {
        erro = QStringLiteral("não foi possível escrever %1: %2").arg(caminho, f.errorString());
        return false;
    }
    return true;
}

bool openssl(const QString &pasta, const QStringList &argumentos, QString &erro)
{
    QProcess p;
    p.setWorkingDirectory(pasta);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), argumentos);
    if (!p.waitForStarted(10000)) {
        erro = QStringLiteral("o comando openssl não está disponível (%1)").arg(p.errorString());
        return false;
    }
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        erro = QStringLiteral("openssl %1 falhou: %2")
                   .arg(argumentos.value(0), QString::fromLocal8Bit(p.readAll()).simplified());
        return false;
    }
    return true;
}

const QStringList kChaveEc = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                              QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};

} // namespace

bool prepararIdentidade(const QString &pastaEstado, const QHostAddress &endereco, SimIdentity &identidade,
                        QString &erro)
{
    QDir estado(pastaEstado);
    if (!estado.mkpath(QStringLiteral("."))) {
        erro = QStringLiteral("não foi possível criar a pasta de estado %1").arg(pastaEstado);
        return false;
    }
    const QString pasta = estado.absolutePath();
    identidade.caPem = estado.absoluteFilePath(QStringLiteral("ca.pem"));
    const bool temCa = QFile::exists(identidade.caPem) && QFile::exists(estado.filePath(QStringLiteral("ca.key")));
    if (!temCa) {
        if (!escrever(estado.filePath(QStringLiteral("ca.cnf")),
                      "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = v3_ca\n"
                      "[dn]\nCN = Zerna job-service simulator throwaway CA\n"
                      "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                      "subjectKeyIdentifier = hash\n",
                      erro))
            return false;
        if (!openssl(pasta,
                     QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kChaveEc
                         + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                       QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("825"),
                                       QStringLiteral("-config"), QStringLiteral("ca.cnf")},
                     erro))
            return false;
        QFile::setPermissions(estado.filePath(QStringLiteral("ca.key")), QFile::ReadOwner | QFile::WriteOwner);
    }

    const QString ip = endereco.toString();
    if (!escrever(estado.filePath(QStringLiteral("server.cnf")),
                  QStringLiteral("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = %1\n"
                                 "[v3_server]\nbasicConstraints = critical,CA:FALSE\n"
                                 "keyUsage = critical,digitalSignature\nextendedKeyUsage = serverAuth\n"
                                 "subjectAltName = IP:%1\nauthorityKeyIdentifier = keyid\n")
                      .arg(ip)
                      .toUtf8(),
                  erro))
        return false;
    if (!openssl(pasta,
                 QStringList{QStringLiteral("req"), QStringLiteral("-new")} + kChaveEc
                     + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                   QStringLiteral("server.csr"), QStringLiteral("-config"),
                                   QStringLiteral("server.cnf")},
                 erro))
        return false;
    const QString serie =
        QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    if (!openssl(pasta,
                 {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                  QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                  QStringLiteral("-set_serial"), serie, QStringLiteral("-days"), QStringLiteral("30"),
                  QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-extfile"),
                  QStringLiteral("server.cnf"), QStringLiteral("-extensions"), QStringLiteral("v3_server")},
                 erro))
        return false;

    QFile cert(estado.filePath(QStringLiteral("server.pem")));
    QFile key(estado.filePath(QStringLiteral("server.key")));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        erro = QStringLiteral("não foi possível ler o certificado do servidor em %1").arg(pasta);
        return false;
    }
    identidade.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    identidade.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    if (identidade.certificate.isNull() || identidade.key.isNull()) {
        erro = QStringLiteral("o certificado ou a chave feitos pelo openssl em %1 não se leem").arg(pasta);
        return false;
    }
    return true;
}
