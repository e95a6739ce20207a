/*
 * Wraps one sheet number in a value type with getters and no setters that compares by content; a
 * default one holds 0.
 */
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
        : _v(values)
    {
    }

    qint64 chapaNo() const { return _v.chapaNo; }

    bool operator==(const ProcessoChapa &) const = default;

private:
    Values _v;
};
