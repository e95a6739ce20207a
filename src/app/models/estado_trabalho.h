#pragma once

#include <QString>

// Where table 2's print job stands after the spooler accepted it.
struct EstadoTrabalho final {
    enum class Fase {
        Desconhecida, // the spooler could not be asked, or no longer knows the job
        NaFila,       // pending or held: waiting in the queue
        AImprimir,    // the device is taking it
        Concluido,    // the device took every byte
        Parado,       // the spooler stopped it
        Cancelado,
        Abortado, // the device or a filter failed it
    };

    Fase fase = Fase::Desconhecida;
    // The spooler's reason (job-state-reasons, or the queue's message), for the operator and the log.
    QString motivo;

    bool terminado() const
    {
        return fase == Fase::Concluido || fase == Fase::Parado || fase == Fase::Cancelado || fase == Fase::Abortado;
    }
    bool falhou() const { return terminado() && fase != Fase::Concluido; }

    bool operator==(const EstadoTrabalho &) const = default;
};
