#pragma once

// The result dialog after a send: what it shows, nothing about how.

#include <QString>
#include <QtGlobal>

#include <optional>

// Behind "Detalhes" in the result of a failed send, or of one that could not be registered: what
// the shop's IT needs, as it went to the service.
struct DetalhesEnvio final {
    int mesa = 1;    // table 1 names a port, table 2 a printer
    QString destino; // the port or printer, as registered
    std::optional<qint64> bytesEnviados{};
    qint64 bytesTotal = 0;
    QString mensagemRegistada; // the send's message, exactly as registered
    std::optional<QString> erroRegisto{};

    bool operator==(const DetalhesEnvio &) const = default;
};

struct EnvioResultadoDialogo final {
    bool sucesso = false;
    QString titulo;
    QString mensagem;
    // The amber warning below the message; present when the send could not be registered.
    std::optional<QString> aviso;
    // Under the warning: the send is kept in this workstation's journal and will be registered.
    std::optional<QString> guardadoNoPosto;
    // Which send this was ("Processo 57 — Mesa 1"): the selection may have moved on.
    std::optional<QString> envio;
    // Closed by default under the message; present for a failure or an unregistered send.
    std::optional<DetalhesEnvio> detalhes{};
    // Table 2: where its job stands; "Entregue à fila" at first, then as the workspace follows it.
    std::optional<QString> estadoTrabalho{};
    qint64 processoId = 0;
    // A table-1 send that did not complete after part of it reached the port: how much, and
    // what the operator must do.
    std::optional<QString> parcial{};

    bool operator==(const EnvioResultadoDialogo &) const = default;
};
