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
        bool colocada = false;
        std::optional<QString> motivoNaoColocada{};

        bool operator==(const Values &) const = default;
    };

    ProcessoPeca() = default;
    explicit ProcessoPeca(Values values)
        : v_(std::move(values))
    {
    }

    qint64 pedidoId() const { return v_.pedidoId; }
    const QString &materialCodigo() const { return v_.materialCodigo; }
    qint64 larguraMM() const { return v_.larguraMM; }
    qint64 alturaMM() const { return v_.alturaMM; }
    const std::optional<qint64> &posNo() const { return v_.posNo; }
    const std::optional<qint64> &chapaNo() const { return v_.chapaNo; }
    bool rodado() const { return v_.rodado; }
    bool colocada() const { return v_.colocada; }
    const std::optional<QString> &motivoNaoColocada() const { return v_.motivoNaoColocada; }

    bool operator==(const ProcessoPeca &) const = default;

private:
    Values v_;
};
