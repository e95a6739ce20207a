/*
 * Opens and checks the state folder, then does all file work relative to its descriptor with the
 * *at calls. New content takes a fixed path: pastaTemporaria makes a private work folder, files
 * are written and read there, and colocar renames the finished ones into place, while the Trabalho
 * destructor clears what is left. Files that grow in place go through abrirParaAcrescentar
 * instead. abrir must have returned true before any other operation, since they all rely on _fd.
 */
#include "sim_state_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run before another system call can change it.
QString sistema() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Drops the file type and pads to four octal digits: 040755 becomes "0755".
QString modo(mode_t m) { return QStringLiteral("%1").arg(m & 07777, 4, 8, QLatin1Char('0')); }

} // namespace

SimStateFolder::~SimStateFolder()
{
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool SimStateFolder::abrir(const QString &caminho, QString &erro)
{
    // Cleaning also removes a trailing slash, which would make lstat and O_NOFOLLOW act on the
    // target of a link instead of the link.
    _caminho = QDir::cleanPath(QDir(caminho).absolutePath());
    const QByteArray nativo = QFile::encodeName(_caminho);
    struct stat antes {};
    // Only a missing name is created; any other lstat error is left for open() to report. EEXIST
    // from mkdir means someone made the name in between, which is accepted here because the checks
    // below still judge it.
    if (::lstat(nativo.constData(), &antes) != 0 && errno == ENOENT) {
        const QFileInfo info(_caminho);
        // Others may read it (the app's user needs ca.pem), never write in it; keys are 0600.
        if (!QDir().mkpath(info.absolutePath()) || (::mkdir(nativo.constData(), 0755) != 0 && errno != EEXIST)) {
            erro = QStringLiteral("não foi possível criar a pasta de estado %1: %2").arg(_caminho, sistema());
            return false;
        }
    }
    // O_NOFOLLOW covers the last component only, so links higher up the path are still followed.
    // The descriptor stays open until the destructor, even when a later check refuses the folder.
    _fd = ::open(nativo.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (_fd < 0) {
        erro = errno == ELOOP || errno == ENOTDIR
                   ? QStringLiteral("a pasta de estado %1 não é uma pasta (ou é uma ligação simbólica); use uma "
                                    "pasta própria")
                         .arg(_caminho)
                   : QStringLiteral("não foi possível abrir a pasta de estado %1: %2").arg(_caminho, sistema());
        return false;
    }
    struct stat st {};
    if (::fstat(_fd, &st) != 0) {
        erro = QStringLiteral("não foi possível ler a pasta de estado %1: %2").arg(_caminho, sistema());
        return false;
    }
    // Compares the effective user, so a folder owned by root is refused when the simulator runs as
    // someone else.
    if (st.st_uid != ::geteuid()) {
        erro = QStringLiteral("a pasta de estado %1 pertence a outro utilizador (uid %2); use uma pasta sua")
                   .arg(_caminho)
                   .arg(st.st_uid);
        return false;
    }
    // 0755 passes; 0775 is refused for the group write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        erro = QStringLiteral("a pasta de estado %1 pode ser escrita por outros utilizadores (modo %2); use uma "
                              "pasta privada (chmod 700)")
                   .arg(_caminho, modo(st.st_mode));
        return false;
    }
    return true;
}

SimStateFolder::Estado SimStateFolder::verificar(const QString &nome, bool soDono, QString &erro) const
{
    struct stat st {};
    // Describes a link itself, not its target, which is what lets the S_ISLNK test below see it.
    if (::fstatat(_fd, QFile::encodeName(nome).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return Estado::Ausente;
        }
        erro = QStringLiteral("não foi possível ler %1: %2").arg(ficheiro(nome), sistema());
        return Estado::Recusado;
    }
    if (S_ISLNK(st.st_mode)) {
        erro = QStringLiteral("%1 é uma ligação simbólica; o simulador não escreve nem lê através dela")
                   .arg(ficheiro(nome));
        return Estado::Recusado;
    }
    if (!S_ISREG(st.st_mode)) {
        erro = QStringLiteral("%1 não é um ficheiro normal").arg(ficheiro(nome));
        return Estado::Recusado;
    }
    // With soDono, 0600 passes and both 0400 and 0644 are refused. Without it, 0644 passes and
    // 0664 is refused.
    const bool privado = soDono ? (st.st_mode & 0777) == 0600 : (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (st.st_uid != ::geteuid() || !privado) {
        erro = QStringLiteral("%1 não é só do utilizador do simulador (uid %2, modo %3); não é reutilizado: "
                              "apague-o ou use outra pasta de estado")
                   .arg(ficheiro(nome))
                   .arg(st.st_uid)
                   .arg(modo(st.st_mode));
        return Estado::Recusado;
    }
    return Estado::Nosso;
}

// The caller owns the returned descriptor and must close it. Reading starts at the beginning of
// the file, while O_APPEND sends each write to the end.
int SimStateFolder::abrirParaAcrescentar(const QString &nome, QString &erro) const
{
    // Gives the precise refusal message; an absent file goes on to be created by O_CREAT.
    if (verificar(nome, false, erro) == Estado::Recusado) {
        return -1;
    }
    const int fd = ::openat(_fd, QFile::encodeName(nome).constData(),
                            O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        erro = errno == ELOOP
                   ? QStringLiteral("%1 é uma ligação simbólica; o simulador não escreve nem lê através dela")
                         .arg(ficheiro(nome))
                   : QStringLiteral("não foi possível abrir %1: %2").arg(ficheiro(nome), sistema());
        return -1;
    }
    // What was opened, not what was looked at before: the name may have changed in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        erro = QStringLiteral("%1 não é um ficheiro normal só do utilizador do simulador").arg(ficheiro(nome));
        return -1;
    }
    return fd;
}

// The folder object must outlive the returned Trabalho, which keeps a borrowed copy of _fd to
// remove itself through.
std::unique_ptr<SimStateFolder::Trabalho> SimStateFolder::pastaTemporaria(QString &erro) const
{
    std::unique_ptr<Trabalho> trabalho(new Trabalho);
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        // mkdirat fails on a name already taken, even by a link, so success means the folder is
        // new. Only that clash is worth another random name; other errors end the loop at once.
        const QByteArray nome = ".novo-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        if (::mkdirat(_fd, nome.constData(), 0700) == 0) {
            trabalho->_nome = nome;
            break;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    if (trabalho->_nome.isEmpty()) {
        erro = QStringLiteral("não foi possível criar uma pasta temporária em %1: %2").arg(_caminho, sistema());
        return nullptr;
    }
    // Set before the open, so that if it fails the destructor can still remove the folder just
    // made.
    trabalho->_pai = _fd;
    trabalho->_caminho = ficheiro(QString::fromLatin1(trabalho->_nome));
    trabalho->_fd = ::openat(_fd, trabalho->_nome.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (trabalho->_fd < 0) {
        erro = QStringLiteral("não foi possível abrir %1: %2").arg(trabalho->_caminho, sistema());
        return nullptr;
    }
    return trabalho;
}

SimStateFolder::Trabalho::~Trabalho()
{
    if (_fd >= 0) {
        // Only names openssl and we made in it: files, no folders.
        if (DIR *d = ::fdopendir(::dup(_fd))) {
            while (const dirent *e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                    ::unlinkat(_fd, e->d_name, 0);
                }
            }
            ::closedir(d);
        }
        ::close(_fd);
    }
    // Comes last because AT_REMOVEDIR works only on an empty folder. Files already moved out by
    // colocar are not affected.
    if (_pai >= 0 && !_nome.isEmpty()) {
        ::unlinkat(_pai, _nome.constData(), AT_REMOVEDIR);
    }
}

bool SimStateFolder::Trabalho::escrever(const QString &nome, const QByteArray &conteudo, bool privado,
                                        QString &erro) const
{
    // O_EXCL makes an existing name an error, so each name can be written once per work folder.
    // The mode is set at creation, so a private file is never readable by others, even briefly.
    const int fd = ::openat(_fd, QFile::encodeName(nome).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privado ? 0600 : 0644);
    const QString caminho = _caminho + QLatin1Char('/') + nome;
    if (fd < 0) {
        erro = QStringLiteral("não foi possível escrever %1: %2").arg(caminho, sistema());
        return false;
    }
    // A failed write leaves a partial file in the work folder, where the destructor removes it.
    const bool escrito = acrescentarDescritor(fd, caminho, conteudo, erro);
    ::close(fd);
    return escrito;
}

bool SimStateFolder::Trabalho::ler(const QString &nome, QByteArray &conteudo, QString &erro) const
{
    const QString caminho = _caminho + QLatin1Char('/') + nome;
    const int fd = ::openat(_fd, QFile::encodeName(nome).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        erro = QStringLiteral("não foi possível ler %1: %2").arg(caminho, sistema());
        return false;
    }
    struct stat st {};
    const bool lido = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lerDescritor(fd, caminho, conteudo, erro);
    // lerDescritor sets its own message, so this one covers the checks before it. Pass erro empty,
    // because text already in it is kept.
    if (!lido && erro.isEmpty()) {
        erro = QStringLiteral("%1 não é um ficheiro normal").arg(caminho);
    }
    ::close(fd);
    return lido;
}

bool SimStateFolder::colocar(const Trabalho &trabalho, const QString &nome, QString &erro) const
{
    const QByteArray nativo = QFile::encodeName(nome);
    // The work folder lies inside this one, so the rename stays on one filesystem and is atomic: a
    // reader finds the old file or the complete new one. The owner and mode given in the work
    // folder come along.
    if (::renameat(trabalho.descritor(), nativo.constData(), _fd, nativo.constData()) != 0) {
        erro = QStringLiteral("não foi possível guardar %1: %2").arg(ficheiro(nome), sistema());
        return false;
    }
    return true;
}

// Reads from the current offset, not from the start, and leaves the part already read in conteudo
// when it fails.
bool lerDescritor(int fd, const QString &nome, QByteArray &conteudo, QString &erro)
{
    conteudo.clear();
    char bloco[65536];
    for (;;) {
        const ssize_t n = ::read(fd, bloco, sizeof bloco);
        // A signal interrupted the call before any data was read, so it is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            erro = QStringLiteral("não foi possível ler %1: %2").arg(nome, sistema());
            return false;
        }
        if (n == 0) {
            return true;
        }
        conteudo.append(bloco, n);
    }
}

// Empty text succeeds without a write. A failure midway leaves the part already written in the
// file.
bool acrescentarDescritor(int fd, const QString &nome, const QByteArray &texto, QString &erro)
{
    qsizetype feito = 0;
    while (feito < texto.size()) {
        const ssize_t n = ::write(fd, texto.constData() + feito, size_t(texto.size() - feito));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (n <= 0) {
            erro = QStringLiteral("não foi possível escrever %1: %2").arg(nome, sistema());
            return false;
        }
        // write() may take less than asked: if 6 of 10 bytes go out, the next round sends 4 from
        // offset 6.
        feito += n;
    }
    return true;
}
