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
        : _v(std::move(values))
    {
    }

    const QString &resultado() const { return _v.resultado; }
    const QString &porta() const { return _v.porta; }
    const QString &observacao() const { return _v.observacao; }

    bool operator==(const GlassSendLogEntry &) const = default;

private:
    Values _v;
};
