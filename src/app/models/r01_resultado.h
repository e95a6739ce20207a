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
        : v_(std::move(values))
    {
    }

    const QString &ficheiroNome() const { return v_.ficheiroNome; }
    const QString &ficheiroConteudo() const { return v_.ficheiroConteudo; }
    const std::optional<qint64> &chapaNo() const { return v_.chapaNo; }

    bool operator==(const R01Resultado &) const = default;

private:
    Values v_;
};
