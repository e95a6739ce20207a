#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// One row of the process list. Immutable: a change is a new row. Copies share one set of values,
// so the filtered lists of a long process list cost one reference per row.
class ProcessoCorte final {
public:
    struct Values {
        qint64 processoId = 0;
        QString processoIdTexto{};
        qint64 mesaId = 0;
        QString cliente{};
        QString material{};
        qint64 materialIndex = 0;
        qint64 placaLarguraMM = 0;
        qint64 placaAlturaMM = 0;
        qint64 maxChapas = 0;
        qint64 pecasSelecionadas = 0;
        qint64 pecasColocadas = 0;
        qint64 pecasNaoColocadas = 0;
        QString estado{};
        QDateTime criadoEm = QDateTime::fromSecsSinceEpoch(0);
        double desperdicioM2 = 0;
        double desperdicioPerc = 0;
        QString ultimoErro = QStringLiteral("-");
        bool temSvg = false;
        bool temR01 = false;
        // The detail and the R01 were read, so the two flags above are known (the list's reply
        // does not carry them).
        bool arquivosVerificados = false;

        bool operator==(const Values &) const = default;
    };

    // Flags a copy replaces; a flag not given keeps its value.
    struct Changes {
        std::optional<bool> temR01{};
        std::optional<bool> temSvg{};
        std::optional<bool> arquivosVerificados{};
    };

    ProcessoCorte()
        : _v(empty())
    {
    }
    explicit ProcessoCorte(Values values)
        : _v(std::make_shared<const Values>(std::move(values)))
    {
    }

    ProcessoCorte copyWith(const Changes &changes) const;

    qint64 processoId() const { return _v->processoId; }
    const QString &processoIdTexto() const { return _v->processoIdTexto; }
    qint64 mesaId() const { return _v->mesaId; }
    const QString &cliente() const { return _v->cliente; }
    const QString &material() const { return _v->material; }
    qint64 materialIndex() const { return _v->materialIndex; }
    qint64 placaLarguraMM() const { return _v->placaLarguraMM; }
    qint64 placaAlturaMM() const { return _v->placaAlturaMM; }
    qint64 maxChapas() const { return _v->maxChapas; }
    qint64 pecasSelecionadas() const { return _v->pecasSelecionadas; }
    qint64 pecasColocadas() const { return _v->pecasColocadas; }
    qint64 pecasNaoColocadas() const { return _v->pecasNaoColocadas; }
    const QString &estado() const { return _v->estado; }
    const QDateTime &criadoEm() const { return _v->criadoEm; }
    double desperdicioM2() const { return _v->desperdicioM2; }
    double desperdicioPerc() const { return _v->desperdicioPerc; }
    const QString &ultimoErro() const { return _v->ultimoErro; }
    bool temSvg() const { return _v->temSvg; }
    bool temR01() const { return _v->temR01; }
    bool arquivosVerificados() const { return _v->arquivosVerificados; }

    // criadoEm as 2024-05-07 09:03:05, in the time spec the date carries.
    QString dataFormatada() const;
    // Placed over selected, e.g. 12/15.
    QString pecasResumo() const;

    bool operator==(const ProcessoCorte &other) const { return _v == other._v || *_v == *other._v; }

private:
    static const std::shared_ptr<const Values> &empty();

    std::shared_ptr<const Values> _v;
};
