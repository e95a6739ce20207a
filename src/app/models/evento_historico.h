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
        : _v(std::move(values))
    {
    }

    const QDateTime &dataHora() const { return _v.dataHora; }
    const QString &processoId() const { return _v.processoId; }
    const QString &acao() const { return _v.acao; }
    const QString &resultado() const { return _v.resultado; }
    const QString &destino() const { return _v.destino; }
    const QString &mensagemErro() const { return _v.mensagemErro; }

    bool operator==(const EventoHistorico &) const = default;

private:
    Values _v;
};
