/*
 * Reads files named by the fixture data while keeping every lookup inside one folder. abrir()
 * opens that folder and keeps its descriptor, and ler() walks a relative name from there one
 * component at a time, so it must follow a successful abrir(). In protected mode the root and each
 * subfolder passed through must also meet the owner and mode rules of _pastaSegura(). Links below
 * the root are refused in both modes.
 */
#include "sim_data_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Call it before anything else can change errno.
QString erroDoSistema() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The mask drops the file type bits: a folder's 040775 is shown as "0775".
QString modoOctal(mode_t m) { return QStringLiteral("%1").arg(m & 07777, 4, 8, QLatin1Char('0')); }

// Closes on every path out of ler().
struct Descritor {
    // -1 means nothing is owned, which also covers a failed open handed straight in.
    int fd = -1;
    ~Descritor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

SimDataFolder::~SimDataFolder()
{
    if (_fd >= 0) {
        ::close(_fd);
    }
}

// Judges the open descriptor, not the path, so the folder checked is the very one later read from;
// `caminho` is for messages only. Outside protected mode it asks only that fstat works.
bool SimDataFolder::_pastaSegura(int fd, const QString &caminho, QString &erro) const
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        erro = QStringLiteral("não foi possível ler a pasta %1: %2").arg(caminho, erroDoSistema());
        return false;
    }
    if (!_protegida) {
        return true;
    }
    // Root's folders are as safe as ours: nobody else can change what they hold.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        erro = QStringLiteral("a pasta de dados %1 pertence a outro utilizador (uid %2); use uma pasta sua")
                   .arg(caminho)
                   .arg(st.st_uid);
        return false;
    }
    // Either write bit is enough to refuse: 0755 passes, 0775 does not, and neither does 1777, as
    // the sticky bit is not considered.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        erro = QStringLiteral("a pasta de dados %1 pode ser escrita por outros utilizadores (modo %2); use uma "
                              "pasta que só o seu dono altera (chmod 755)")
                   .arg(caminho, modoOctal(st.st_mode));
        return false;
    }
    return true;
}

bool SimDataFolder::abrir(const QString &caminho, bool protegida, QString &erro)
{
    _protegida = protegida;
    // Removing a trailing slash matters: with "dados/" the system would follow a link named dados,
    // and the link test below would miss it.
    _caminho = QDir::cleanPath(QDir(caminho).absolutePath());
    const QByteArray nativo = QFile::encodeName(_caminho);
    struct stat st {};
    // This test exists for its clear message. O_NOFOLLOW in the open below is what enforces the
    // rule, even if the folder is swapped for a link in between.
    if (protegida && ::lstat(nativo.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        erro = QStringLiteral("a pasta de dados %1 é uma ligação simbólica; indique a pasta em si").arg(_caminho);
        return false;
    }
    _fd = ::open(nativo.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (protegida ? O_NOFOLLOW : 0));
    if (_fd < 0) {
        erro = QStringLiteral("não foi possível abrir a pasta de dados %1: %2").arg(_caminho, erroDoSistema());
        return false;
    }
    return _pastaSegura(_fd, _caminho, erro);
}

// Ausente means that some component does not exist, and leaves `erro` untouched; Recusado always
// comes with a message.
SimDataFolder::Leitura SimDataFolder::ler(const QString &relativo, QByteArray &conteudo, QString &erro) const
{
    const QString completo = QDir(_caminho).filePath(relativo);
    if (relativo.isEmpty() || QDir::isAbsolutePath(relativo)) {
        erro = QStringLiteral("%1 nomeia %2, fora da pasta de dados %3 (caminho absoluto)")
                   .arg(QStringLiteral("processos.json"), relativo, _caminho);
        return Leitura::Recusado;
    }
    // Empty and "." parts vanish, so "r01//./a" is walked as r01, then a.
    QStringList partes = relativo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    partes.removeAll(QStringLiteral("."));
    // Only a whole ".." component counts, so "a..b" is an ordinary name. "r01/../x" is refused
    // even though it would end up inside the folder.
    if (partes.contains(QStringLiteral("..")) || partes.isEmpty()) {
        erro = QStringLiteral("%1 nomeia %2, fora da pasta de dados %3 (..)")
                   .arg(QStringLiteral("processos.json"), relativo, _caminho);
        return Leitura::Recusado;
    }

    // One name at a time, never through a link: a link in the data could point anywhere.
    int pasta = _fd;
    // Owns the descriptor reached so far, while `pasta` only borrows: first _fd, which must stay
    // open for later calls, then this one.
    Descritor atual;
    QString percorrido = _caminho;
    for (qsizetype i = 0; i < partes.size(); ++i) {
        const bool ultimo = i + 1 == partes.size();
        const QByteArray nome = QFile::encodeName(partes.at(i));
        percorrido += QLatin1Char('/') + partes.at(i);
        struct stat st {};
        // Looking before opening separates a missing name from a link or another error. O_NOFOLLOW
        // on the open still holds if the entry changes in between.
        if (::fstatat(pasta, nome.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                return Leitura::Ausente;
            }
            erro = QStringLiteral("não foi possível ler %1: %2").arg(percorrido, erroDoSistema());
            return Leitura::Recusado;
        }
        if (S_ISLNK(st.st_mode)) {
            erro = QStringLiteral("%1 é uma ligação simbólica; o simulador só serve ficheiros dentro da pasta de "
                                  "dados, sem ligações")
                       .arg(percorrido);
            return Leitura::Recusado;
        }
        // Non-blocking, so a FIFO put here is refused instead of waited on.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (ultimo ? O_NONBLOCK : O_DIRECTORY);
        Descritor proximo{::openat(pasta, nome.constData(), flags)};
        if (proximo.fd < 0) {
            erro = QStringLiteral("não foi possível abrir %1: %2").arg(percorrido, erroDoSistema());
            return Leitura::Recusado;
        }
        if (!ultimo && !_pastaSegura(proximo.fd, percorrido, erro)) {
            return Leitura::Recusado;
        }
        // After the swap `proximo` holds the previous level's descriptor and closes it at the end
        // of this pass; on the first pass that is -1.
        std::swap(atual.fd, proximo.fd);
        pasta = atual.fd;
    }

    struct stat st {};
    // Opening a folder or a FIFO as the last component succeeds, so this is where both are
    // refused.
    if (::fstat(atual.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        erro = QStringLiteral("%1 não é um ficheiro normal").arg(completo);
        return Leitura::Recusado;
    }
    // Cleared only now, so the refusals above leave the caller's bytes alone; a read error further
    // down can leave part of the file in it.
    conteudo.clear();
    char bloco[65536];
    for (;;) {
        // read() may return less than a block, so only 0 marks the end. With full blocks, 150000
        // bytes arrive as 65536, 65536 and 18928.
        const ssize_t n = ::read(atual.fd, bloco, sizeof bloco);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            erro = QStringLiteral("não foi possível ler %1: %2").arg(completo, erroDoSistema());
            return Leitura::Recusado;
        }
        if (n == 0) {
            return Leitura::Lido;
        }
        conteudo.append(bloco, n);
    }
}
