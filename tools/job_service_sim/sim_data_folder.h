#pragma once

#include <QByteArray>
#include <QString>

// The simulator's data folder (processos.json and the files it names). Every file is resolved
// inside the folder, one name at a time from the descriptor opened at the start: no absolute
// path, no "..", no symbolic link anywhere along the way, only regular files (a FIFO is opened
// without waiting and refused). The program, usually run as root, also asks for a protected
// folder: the folder and every folder below it must belong to the simulator's user or to root
// and be writable by nobody else, so no other user can plant a name in it.
class SimDataFolder final {
public:
    SimDataFolder() = default;
    ~SimDataFolder();
    SimDataFolder(const SimDataFolder &) = delete;
    SimDataFolder &operator=(const SimDataFolder &) = delete;

    // False with `erro` (one line) when the folder cannot be opened or, `protegida`, is not safe.
    bool abrir(const QString &caminho, bool protegida, QString &erro);
    const QString &caminho() const { return _caminho; }

    enum class Leitura { Lido, Ausente, Recusado };
    // The whole of `relativo`; Ausente when it does not exist, Recusado with `erro` otherwise.
    Leitura ler(const QString &relativo, QByteArray &conteudo, QString &erro) const;

private:
    bool _pastaSegura(int fd, const QString &caminho, QString &erro) const;

    int _fd = -1;
    bool _protegida = false;
    QString _caminho;
};
