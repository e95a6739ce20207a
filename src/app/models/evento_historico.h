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

        bool operator==(const Values &) const = default;
    };

    EventoHistorico() = default;
    explicit EventoHistorico(Values values)
        : v_(std::move(values))
    {
    }

    const QDateTime &dataHora() const { return v_.dataHora; }
    const QString &processoId() const { return v_.processoId; }
    const QString &acao() const { return v_.acao; }
    const QString &resultado() const { return v_.resultado; }
    const QString &destino() const { return v_.destino; }
    const QString &mensagemErro() const { return v_.mensagemErro; }

    bool operator==(const EventoHistorico &) const = default;

private:
    Values v_;
};
