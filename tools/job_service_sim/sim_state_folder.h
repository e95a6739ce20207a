#pragma once

#include <QByteArray>
#include <QString>

// The simulator's state folder, kept safe for a program that usually runs as root: it must be a
// real folder (no symbolic link), owned by the user running the simulator and writable by nobody
// else; the files it holds are never followed through a symbolic link, and a CA key is reused only
// when it is ours alone (mode 0600). Every refusal is one line for the operator.
class SimStateFolder final {
public:
    SimStateFolder() = default;
    ~SimStateFolder();
    SimStateFolder(const SimStateFolder &) = delete;
    SimStateFolder &operator=(const SimStateFolder &) = delete;

    // Makes the folder (0755) when it does not exist, then checks it; false with `erro`.
    bool abrir(const QString &caminho, QString &erro);
    const QString &caminho() const { return _caminho; }
    QString ficheiro(const QString &nome) const { return _caminho + QLatin1Char('/') + nome; }

    enum class Estado { Ausente, Nosso, Recusado };
    // What is at `nome`: nothing, a regular file of ours that others cannot write (with mode 0600
    // exactly when `soDono`), or anything else (refused, with `erro`).
    Estado verificar(const QString &nome, bool soDono, QString &erro) const;

    // A new private folder (0700) inside, for work in progress; empty with `erro` on failure.
    QString pastaTemporaria(QString &erro) const;
    // Moves `origem` (a file in pastaTemporaria) to `nome` here, replacing the name itself and
    // never what a link there points to.
    bool colocar(const QString &origem, const QString &nome, QString &erro) const;

private:
    int _fd = -1;
    QString _caminho;
};

// Whole regular file of ours, never through a symbolic link; false with `erro`.
bool lerSemLigacao(const QString &caminho, QByteArray &conteudo, QString &erro);
// Appends to a file (made 0600 when new), never through a symbolic link.
bool acrescentarSemLigacao(const QString &caminho, const QByteArray &texto, QString &erro);
