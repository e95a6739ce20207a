#pragma once

#include <QString>

// The drawing of one sheet: a complete SVG document, never blank once stored.
class ProcessoChapaSvg final {
public:
    struct Values {
        qint64 chapaNo = 0;
        QString svg{};

        bool operator==(const Values &) const = default;
    };

    ProcessoChapaSvg() = default;
    explicit ProcessoChapaSvg(Values values)
        : _v(std::move(values))
    {
    }

    qint64 chapaNo() const { return _v.chapaNo; }
    const QString &svg() const { return _v.svg; }

    bool operator==(const ProcessoChapaSvg &) const = default;

private:
    Values _v;
};
