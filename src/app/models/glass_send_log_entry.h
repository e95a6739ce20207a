#pragma once

#include <QString>

// One send-log entry to register on the job service after a send. Immutable.
class GlassSendLogEntry final {
public:
    struct Values {
        QString resultado{}; // "SUCESSO" or "ERRO"
        QString porta{};     // port (table 1) or printer (table 2), as handed in
        QString observacao{};

        bool operator==(const Values &) const = default;
    };

    GlassSendLogEntry() = default;
    explicit GlassSendLogEntry(Values values)
        : v_(std::move(values))
    {
    }

    const QString &resultado() const { return v_.resultado; }
    const QString &porta() const { return v_.porta; }
    const QString &observacao() const { return v_.observacao; }

    bool operator==(const GlassSendLogEntry &) const = default;

private:
    Values v_;
};
