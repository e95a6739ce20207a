#pragma once

#include <QtGlobal>

// One sheet of a process.
class ProcessoChapa final {
public:
    struct Values {
        qint64 chapaNo = 0;

        bool operator==(const Values &) const = default;
    };

    ProcessoChapa() = default;
    explicit ProcessoChapa(Values values)
        : v_(values)
    {
    }

    qint64 chapaNo() const { return v_.chapaNo; }

    bool operator==(const ProcessoChapa &) const = default;

private:
    Values v_;
};
