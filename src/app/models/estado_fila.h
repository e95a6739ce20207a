#pragma once

#include <QString>
#include <QStringList>

// Table 2's print queue as the spooler describes it before a send. A queue that could not be read
// is `Desconhecida`, never taken for a ready one.
struct EstadoFila final {
    enum class Situacao {
        Desconhecida, // the spooler did not answer, or answered something unreadable
        Inexistente,  // the spooler answered and has no such queue
        Pronta,       // idle and accepting jobs
        Ocupada,      // printing another job; a new one waits its turn
        EmPausa,      // stopped: jobs are accepted but wait until the queue is resumed
        Desligada,    // the device is offline: jobs wait until it comes back
        NaoAceita,    // the queue refuses new jobs
    };

    Situacao situacao = Situacao::Desconhecida;
    // The spooler's own reasons (CUPS printer-state-reasons, winspool status bits), for the log.
    QStringList motivos;
    // The spooler's free text about the queue (printer-state-message), if any.
    QString mensagem;

    // A job sent now would not reach the table straight away, or not at all.
    bool impedeEnvio() const { return situacao != Situacao::Pronta && situacao != Situacao::Ocupada; }

    bool operator==(const EstadoFila &) const = default;
};
