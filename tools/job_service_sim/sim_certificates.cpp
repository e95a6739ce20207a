/*
 * Gives the server its TLS identity by running the openssl command line in a temporary work folder
 * inside the state folder. A CA pair already in the state folder is reused, otherwise one is made
 * and moved there; then a new key, request and certificate for the listening address are issued
 * under it. Each step reports through `erro` and ends the sequence on failure. The order matters:
 * the CA must be in the state folder before signing, because the signing command reads it from
 * there, and the server pair is moved only after Qt has parsed it.
 */
#include "sim_certificates.h"

#include "sim_state_folder.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// openssl works in the work folder, reached through its descriptor (never by path), and names
// the files there and in the state folder ("..") relative to it.
bool openssl(const SimStateFolder::Trabalho &pasta, const QStringList &argumentos, QString &erro)
{
    // Destroying a QProcess kills a child that is still running, so a command that overruns the
    // time limit does not outlive this function.
    QProcess p;
    const int fd = pasta.descritor();
    p.setChildProcessModifier([fd] {
        // Runs in the child between fork and exec, where only async-signal-safe calls are allowed;
        // keep it to calls like fchdir and _exit. If the change of folder fails, openssl is never
        // run and status 127 is reported below as a failure.
        if (::fchdir(fd) != 0) {
            ::_exit(127);
        }
    });
    // openssl writes its complaints to stderr; merging the channels lets readAll() below put them
    // in `erro`.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), argumentos);
    if (!p.waitForStarted(10000)) {
        erro = QStringLiteral("o comando openssl não está disponível (%1)").arg(p.errorString());
        return false;
    }
    // The tests run in this order because the exit status and code mean something only once the
    // process has finished.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // simplified() folds openssl's several lines into one, which keeps `erro` to the single
        // line the header promises.
        erro = QStringLiteral("openssl %1 falhou: %2")
                   .arg(argumentos.value(0), QString::fromLocal8Bit(p.readAll()).simplified());
        return false;
    }
    return true;
}

// What openssl wrote is made ours alone, through a descriptor of the file itself.
bool privado(const SimStateFolder::Trabalho &pasta, const QString &nome, QString &erro)
{
    // O_NOFOLLOW makes the open fail if the name is a link, so the mode of some other file is
    // never changed, and O_NONBLOCK keeps it from waiting on a FIFO. Read access is enough, since
    // fchmod depends on ownership and not on how the file was opened.
    const int fd = ::openat(pasta.descritor(), QFile::encodeName(nome).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        erro = QStringLiteral("não foi possível proteger %1/%2").arg(pasta.caminho(), nome);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    return true;
}

// Shared by the CA and the server key. -nodes leaves the key without a passphrase, so openssl asks
// for none and QSslKey can read it without one. The key type must agree with the QSsl::Ec used
// when the key is loaded.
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
    // Works as an exclusive or: key present and certificate absent gives true != false, which is
    // refused. Both present or both absent goes on, so from here `chave` alone tells the state of
    // the pair.
    if ((chave == SimStateFolder::Estado::Nosso) != (certificado == SimStateFolder::Estado::Nosso)) {
        erro = QStringLiteral("a pasta de estado %1 tem só metade da CA (ca.pem e ca.key vão juntos); apague o que "
                              "resta ou use outra pasta")
                   .arg(estado.caminho());
        return false;
    }
    identidade.caPem = estado.ficheiro(QStringLiteral("ca.pem"));

    // Everything is made in a new private folder inside and moved into place by name.
    const std::unique_ptr<SimStateFolder::Trabalho> trabalho = estado.pastaTemporaria(erro);
    if (!trabalho) {
        return false;
    }

    // Both files are absent here. A CA that is already present skips this block, so an app that
    // trusts its ca.pem keeps working across restarts.
    if (chave == SimStateFolder::Estado::Ausente) {
        // "prompt = no" takes the name from the [dn] section, as nobody is there to answer
        // questions. The subjectKeyIdentifier is what the server certificate's
        // "authorityKeyIdentifier = keyid" later refers to.
        if (!trabalho->escrever(
                QStringLiteral("ca.cnf"),
                "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = v3_ca\n"
                "[dn]\nCN = Zerna job-service simulator throwaway CA\n"
                "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                "subjectKeyIdentifier = hash\n",
                false, erro)) {
            return false;
        }
        if (!openssl(*trabalho,
                     QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kChaveEc
                         + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                       QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("825"),
                                       QStringLiteral("-config"), QStringLiteral("ca.cnf")},
                     erro)) {
            return false;
        }
        // The key's mode is narrowed before it is moved, so it does not appear in the state folder
        // with wider access. The || chain stops at the first failure, leaving its message in
        // `erro`.
        if (!privado(*trabalho, QStringLiteral("ca.key"), erro)
            || !estado.colocar(*trabalho, QStringLiteral("ca.key"), erro)
            || !estado.colocar(*trabalho, QStringLiteral("ca.pem"), erro)) {
            return false;
        }
    }

    const QString ip = endereco.toString();
    if (!trabalho->escrever(QStringLiteral("server.cnf"),
                            QStringLiteral("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = %1\n"
                                           "[v3_server]\nbasicConstraints = critical,CA:FALSE\n"
                                           "keyUsage = critical,digitalSignature\nextendedKeyUsage = serverAuth\n"
                                           "subjectAltName = IP:%1\nauthorityKeyIdentifier = keyid\n")
                                .arg(ip)
                                .toUtf8(),
                            false, erro)) {
        return false;
    }
    if (!openssl(*trabalho,
                 QStringList{QStringLiteral("req"), QStringLiteral("-new")} + kChaveEc
                     + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                   QStringLiteral("server.csr"), QStringLiteral("-config"),
                                   QStringLiteral("server.cnf")},
                 erro)) {
        return false;
    }
    // One CA signs a certificate at every start, and serials under a CA must differ; a random
    // 64-bit value does this without a counter file. It is padded to 16 hex digits, so 255 becomes
    // 0x00000000000000ff.
    const QString serie =
        QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // The v3_server section takes effect only here, through -extfile and -extensions; the request
    // made above does not carry it. "../" is the state folder, as openssl runs inside the work
    // folder.
    if (!openssl(*trabalho,
                 {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                  QStringLiteral("-CA"), QStringLiteral("../ca.pem"), QStringLiteral("-CAkey"),
                  QStringLiteral("../ca.key"), QStringLiteral("-set_serial"), serie, QStringLiteral("-days"),
                  QStringLiteral("30"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                  QStringLiteral("-extfile"), QStringLiteral("server.cnf"), QStringLiteral("-extensions"),
                  QStringLiteral("v3_server")},
                 erro)) {
        return false;
    }

    QByteArray cert;
    QByteArray key;
    if (!privado(*trabalho, QStringLiteral("server.key"), erro)
        || !trabalho->ler(QStringLiteral("server.pem"), cert, erro)
        || !trabalho->ler(QStringLiteral("server.key"), key, erro)) {
        return false;
    }
    identidade.certificate = QSslCertificate(cert, QSsl::Pem);
    identidade.key = QSslKey(key, QSsl::Ec, QSsl::Pem);
    // Qt gives null objects instead of an error when PEM text does not parse, so this is the only
    // place where unusable output is noticed.
    if (identidade.certificate.isNull() || identidade.key.isNull()) {
        erro =
            QStringLiteral("o certificado ou a chave feitos pelo openssl em %1 não se leem").arg(trabalho->caminho());
        return false;
    }
    return estado.colocar(*trabalho, QStringLiteral("server.key"), erro)
           && estado.colocar(*trabalho, QStringLiteral("server.pem"), erro);
}
