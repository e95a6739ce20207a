#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The simulator's state folder, kept safe for a program that usually runs as root: it must be a
// real folder (no symbolic link), owned by the user running the simulator and writable by nobody
// else; the files it holds are never followed through a symbolic link, and a CA key is reused only
// when it is ours alone (mode 0600). Every refusal is one line for the operator.
//
// The folder is checked once, through the descriptor it is opened on, and from then on used only
// through that descriptor: a user who owns the parent folder and swaps the path for a link after
// the check changes nothing the simulator reads or writes.
class SimStateFolder final {
public:
    SimStateFolder() = default;
    ~SimStateFolder();
    SimStateFolder(const SimStateFolder &) = delete;
    SimStateFolder &operator=(const SimStateFolder &) = delete;

    // Makes the folder (0755) when it does not exist, then checks it; false with `erro`.
    bool abrir(const QString &caminho, QString &erro);
    const QString &caminho() const { return _caminho; }
    // For messages only: the folder is never opened again by this path.
    QString ficheiro(const QString &nome) const { return _caminho + QLatin1Char('/') + nome; }
    int descritor() const { return _fd; }

    enum class Estado { Ausente, Nosso, Recusado };
    // What is at `nome`: nothing, a regular file of ours that others cannot write (with mode 0600
    // exactly when `soDono`), or anything else (refused, with `erro`).
    Estado verificar(const QString &nome, bool soDono, QString &erro) const;

    // `nome` opened for reading and appending (made 0600 when new), never through a link and
    // without waiting on a FIFO; checked as verificar() does. -1 with `erro`.
    int abrirParaAcrescentar(const QString &nome, QString &erro) const;

    // A new private folder (0700) inside, for work in progress, removed with everything in it when
    // the object goes.
    class Trabalho final {
    public:
        Trabalho(const Trabalho &) = delete;
        Trabalho &operator=(const Trabalho &) = delete;
        ~Trabalho();
        bool valido() const { return _fd >= 0; }
        int descritor() const { return _fd; }
        const QString &caminho() const { return _caminho; }
        // Writes a new file (mode 0644, or 0600 when `privado`); false with `erro`.
        bool escrever(const QString &nome, const QByteArray &conteudo, bool privado, QString &erro) const;
        // Reads a regular file made here; false with `erro`.
        bool ler(const QString &nome, QByteArray &conteudo, QString &erro) const;

    private:
        friend class SimStateFolder;
        Trabalho() = default;
        int _pai = -1;
        int _fd = -1;
        QByteArray _nome;
        QString _caminho;
    };
    // Null with `erro` on failure.
    std::unique_ptr<Trabalho> pastaTemporaria(QString &erro) const;
    // Moves `nome` from the work folder to the same name here, replacing the name itself and never
    // what a link there points to.
    bool colocar(const Trabalho &trabalho, const QString &nome, QString &erro) const;

private:
    int _fd = -1;
    QString _caminho;
};

// The whole of a file open on `fd` (`nome` for messages); false with `erro`.
bool lerDescritor(int fd, const QString &nome, QByteArray &conteudo, QString &erro);
// Appends all of `texto` to the file open on `fd`; false with `erro`.
bool acrescentarDescritor(int fd, const QString &nome, const QByteArray &texto, QString &erro);
