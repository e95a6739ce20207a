#include "sim_state_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sistema() { return QString::fromLocal8Bit(std::strerror(errno)); }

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
    _caminho = QDir::cleanPath(QDir(caminho).absolutePath());
    const QByteArray nativo = QFile::encodeName(_caminho);
    struct stat antes {};
    if (::lstat(nativo.constData(), &antes) != 0 && errno == ENOENT) {
        const QFileInfo info(_caminho);
        // Others may read it (the app's user needs ca.pem), never write in it; keys are 0600.
        if (!QDir().mkpath(info.absolutePath()) || (::mkdir(nativo.constData(), 0755) != 0 && errno != EEXIST)) {
            erro = QStringLiteral("não foi possível criar a pasta de estado %1: %2").arg(_caminho, sistema());
            return false;
        }
    }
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
    if (st.st_uid != ::geteuid()) {
        erro = QStringLiteral("a pasta de estado %1 pertence a outro utilizador (uid %2); use uma pasta sua")
                   .arg(_caminho)
                   .arg(st.st_uid);
        return false;
    }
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

QString SimStateFolder::pastaTemporaria(QString &erro) const
{
    QByteArray modelo = QFile::encodeName(ficheiro(QStringLiteral(".novo-XXXXXX")));
    if (!::mkdtemp(modelo.data())) {
        erro = QStringLiteral("não foi possível criar uma pasta temporária em %1: %2").arg(_caminho, sistema());
        return {};
    }
    return QFile::decodeName(modelo);
}

bool SimStateFolder::colocar(const QString &origem, const QString &nome, QString &erro) const
{
    if (::renameat(AT_FDCWD, QFile::encodeName(origem).constData(), _fd, QFile::encodeName(nome).constData()) != 0) {
        erro = QStringLiteral("não foi possível guardar %1: %2").arg(ficheiro(nome), sistema());
        return false;
    }
    return true;
}

bool lerSemLigacao(const QString &caminho, QByteArray &conteudo, QString &erro)
{
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        erro = errno == ELOOP
                   ? QStringLiteral("%1 é uma ligação simbólica; o simulador não lê através dela").arg(caminho)
                   : QStringLiteral("não foi possível ler %1: %2").arg(caminho, sistema());
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        erro = QStringLiteral("%1 não é um ficheiro do utilizador do simulador").arg(caminho);
        return false;
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        erro = QStringLiteral("não foi possível ler %1: %2").arg(caminho, f.errorString());
        return false;
    }
    conteudo = f.readAll();
    return true;
}

bool acrescentarSemLigacao(const QString &caminho, const QByteArray &texto, QString &erro)
{
    const int fd =
        ::open(QFile::encodeName(caminho).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        erro = QStringLiteral("não foi possível escrever %1: %2").arg(caminho, sistema());
        return false;
    }
    qsizetype feito = 0;
    while (feito < texto.size()) {
        const ssize_t n = ::write(fd, texto.constData() + feito, size_t(texto.size() - feito));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            erro = QStringLiteral("não foi possível escrever %1: %2").arg(caminho, sistema());
            ::close(fd);
            return false;
        }
        feito += n;
    }
    ::close(fd);
    return true;
}
