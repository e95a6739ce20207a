#include "sim_certificates.h"

#include "sim_state_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>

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

bool prepararIdentidade(const SimStateFolder &estado, const QHostAddress &endereco, SimIdentity &identidade,
                        QString &erro)
{
    // A CA is reused only when both of its files are ours; anything else there is refused, not
    // overwritten.
    const SimStateFolder::Estado chave = estado.verificar(QStringLiteral("ca.key"), true, erro);
    if (chave == SimStateFolder::Estado::Recusado) {
        return false;
    }
    const SimStateFolder::Estado certificado = estado.verificar(QStringLiteral("ca.pem"), false, erro);
    if (certificado == SimStateFolder::Estado::Recusado) {
        return false;
    }
    if ((chave == SimStateFolder::Estado::Nosso) != (certificado == SimStateFolder::Estado::Nosso)) {
        erro = QStringLiteral("a pasta de estado %1 tem só metade da CA (ca.pem e ca.key vão juntos); apague o que "
                              "resta ou use outra pasta")
                   .arg(estado.caminho());
        return false;
    }
    identidade.caPem = estado.ficheiro(QStringLiteral("ca.pem"));

    // Everything is made in a new private folder inside and moved into place by name.
    const QString pasta = estado.pastaTemporaria(erro);
    if (pasta.isEmpty()) {
        return false;
    }
    const auto limpar = qScopeGuard([pasta] { QDir(pasta).removeRecursively(); });
    const QDir trabalho(pasta);
    const auto privado = [&](const QString &nome) {
        return QFile::setPermissions(trabalho.filePath(nome), QFile::ReadOwner | QFile::WriteOwner);
    };

    if (chave == SimStateFolder::Estado::Ausente) {
        if (!escrever(trabalho.filePath(QStringLiteral("ca.cnf")),
                      "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = v3_ca\n"
                      "[dn]\nCN = Zerna job-service simulator throwaway CA\n"
                      "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                      "subjectKeyIdentifier = hash\n",
                      erro)) {
            return false;
        }
        if (!openssl(pasta,
                     QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kChaveEc
                         + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                       QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("825"),
                                       QStringLiteral("-config"), QStringLiteral("ca.cnf")},
                     erro)) {
            return false;
        }
        if (!privado(QStringLiteral("ca.key"))
            || !estado.colocar(trabalho.filePath(QStringLiteral("ca.key")), QStringLiteral("ca.key"), erro)
            || !estado.colocar(trabalho.filePath(QStringLiteral("ca.pem")), QStringLiteral("ca.pem"), erro)) {
            return false;
        }
    }

    const QString ip = endereco.toString();
    if (!escrever(trabalho.filePath(QStringLiteral("server.cnf")),
                  QStringLiteral("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = %1\n"
                                 "[v3_server]\nbasicConstraints = critical,CA:FALSE\n"
                                 "keyUsage = critical,digitalSignature\nextendedKeyUsage = serverAuth\n"
                                 "subjectAltName = IP:%1\nauthorityKeyIdentifier = keyid\n")
                      .arg(ip)
                      .toUtf8(),
                  erro)) {
        return false;
    }
    if (!openssl(pasta,
                 QStringList{QStringLiteral("req"), QStringLiteral("-new")} + kChaveEc
                     + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                   QStringLiteral("server.csr"), QStringLiteral("-config"),
                                   QStringLiteral("server.cnf")},
                 erro)) {
        return false;
    }
    const QString serie =
        QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    if (!openssl(pasta,
                 {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                  QStringLiteral("-CA"), estado.ficheiro(QStringLiteral("ca.pem")), QStringLiteral("-CAkey"),
                  estado.ficheiro(QStringLiteral("ca.key")), QStringLiteral("-set_serial"), serie,
                  QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                  QStringLiteral("-extfile"), QStringLiteral("server.cnf"), QStringLiteral("-extensions"),
                  QStringLiteral("v3_server")},
                 erro)) {
        return false;
    }

    QFile cert(trabalho.filePath(QStringLiteral("server.pem")));
    QFile key(trabalho.filePath(QStringLiteral("server.key")));
    if (!privado(QStringLiteral("server.key")) || !cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        erro = QStringLiteral("não foi possível ler o certificado do servidor em %1").arg(pasta);
        return false;
    }
    identidade.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    identidade.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    if (identidade.certificate.isNull() || identidade.key.isNull()) {
        erro = QStringLiteral("o certificado ou a chave feitos pelo openssl em %1 não se leem").arg(pasta);
        return false;
    }
    return estado.colocar(trabalho.filePath(QStringLiteral("server.key")), QStringLiteral("server.key"), erro)
           && estado.colocar(trabalho.filePath(QStringLiteral("server.pem")), QStringLiteral("server.pem"), erro);
}
