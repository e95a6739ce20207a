#pragma once

#include <QDateTime>
#include <QString>

// One event of a table's general history.
class EventoHistorico final {
public:
    struct Values {
        QDateTime dataHora{};
        QString processoId{};
        QString acao{};
        QString resultado{};
        QString destino{};
        QString mensagemErro{};
        // The registered observation, in the send log's form (free text or "Resultado=...;
        // Observacao=..."): what a success has to say.
        QString observacao{};

        bool operator==(const Values &) const = default;
    };

    EventoHistorico() = default;
    explicit EventoHistorico(Values values)
        : _v(std::move(values))
    {
    }

    const QDateTime &dataHora() const { return _v.dataHora; }
    const QString &processoId() const { return _v.processoId; }
    const QString &acao() const { return _v.acao; }
    const QString &resultado() const { return _v.resultado; }
    const QString &destino() const { return _v.destino; }
    const QString &mensagemErro() const { return _v.mensagemErro; }
    const QString &observacao() const { return _v.observacao; }

    // The message to show: the error when there is one, otherwise the observation read as the
    // process's send log reads it; "-" when neither says anything.
    QString mensagemExibicao() const;

    bool operator==(const EventoHistorico &) const = default;

private:
    Values _v;
};
