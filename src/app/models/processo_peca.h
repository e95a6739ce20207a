/*
 * Holds one piece's size, material and placement as a value set at construction and read through
 * getters. The position number, sheet number and reason are optional, so an absent one is distinct
 * from 0 or an empty text.
 */
#pragma once

#include <QString>
#include <optional>

// One piece of a process, placed on a sheet or not.
class ProcessoPeca final {
public:
    struct Values {
        qint64 pedidoId = 0;
        QString materialCodigo{};
        qint64 larguraMM = 0;
        qint64 alturaMM = 0;
        std::optional<qint64> posNo{};
        std::optional<qint64> chapaNo{};
        bool rodado = false;
        // Nothing here ties this flag to posNo, chapaNo or motivoNaoColocada, so test each
        // optional itself before reading it.
        bool colocada = false;
        std::optional<QString> motivoNaoColocada{};

        bool operator==(const Values &) const = default;
    };

    ProcessoPeca() = default;
    explicit ProcessoPeca(Values values)
        : _v(std::move(values))
    {
    }

    qint64 pedidoId() const { return _v.pedidoId; }
    const QString &materialCodigo() const { return _v.materialCodigo; }
    qint64 larguraMM() const { return _v.larguraMM; }
    qint64 alturaMM() const { return _v.alturaMM; }
    const std::optional<qint64> &posNo() const { return _v.posNo; }
    const std::optional<qint64> &chapaNo() const { return _v.chapaNo; }
    bool rodado() const { return _v.rodado; }
    bool colocada() const { return _v.colocada; }
    const std::optional<QString> &motivoNaoColocada() const { return _v.motivoNaoColocada; }

    bool operator==(const ProcessoPeca &) const = default;

private:
    Values _v;
};
