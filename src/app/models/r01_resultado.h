#pragma once

#include <QString>
#include <optional>

// The R01 cutting file as one reply gives it; the content keeps its STX/ETX characters.
class R01Resultado final {
public:
    struct Values {
        QString ficheiroNome{};
        QString ficheiroConteudo{};
        std::optional<qint64> chapaNo{};

        bool operator==(const Values &) const = default;
    };

    R01Resultado() = default;
    explicit R01Resultado(Values values)
        : _v(std::move(values))
    {
    }

    const QString &ficheiroNome() const { return _v.ficheiroNome; }
    const QString &ficheiroConteudo() const { return _v.ficheiroConteudo; }
    const std::optional<qint64> &chapaNo() const { return _v.chapaNo; }

    bool operator==(const R01Resultado &) const = default;

private:
    Values _v;
};
