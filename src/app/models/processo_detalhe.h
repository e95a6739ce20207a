/*
 * Holds a process's sheets, pieces, areas and drawings as one value with read-only access. The
 * detail starts from a filled Values; copyWith then returns a new object with drawings or R01
 * fields replaced, leaving the one it was called on as it was. The STX and ETX counts and the
 * validity check are worked out from the R01 content at each call, not stored, so they cannot
 * drift from it.
 */
#pragma once

#include "models/processo_chapa.h"
#include "models/processo_chapa_svg.h"
#include "models/processo_peca.h"

#include <QList>
#include <QString>
#include <optional>

// Number of characters of text whose code equals code (STX = 2, ETX = 3).
qint64 countControlChar(const QString &text, char16_t code);

// The full detail of one process, later enriched with its drawings and R01 file.
class ProcessoDetalhe final {
public:
    struct Values {
        qint64 processoId = 0;
        qint64 mesaId = 0;
        QString estado{};
        QString material{};
        qint64 materialIndex = 0;
        qint64 placaLarguraMM = 0;
        qint64 placaAlturaMM = 0;
        QString modoChapas{};
        qint64 maxChapas = 0;
        bool completarComDisponiveis = false;
        QString estrategiaExportacao{};
        double areaPlacaMM2 = 0;
        double areaSelecionadaMM2 = 0;
        double areaColocadaMM2 = 0;
        double areaNaoColocadaMM2 = 0;
        double desperdicioMM2 = 0;
        // Stored apart from desperdicioMM2 and not converted from it here, so whoever fills Values
        // must keep the two in step.
        double desperdicioM2 = 0;
        double desperdicioPerc = 0;
        qint64 pecasSelecionadas = 0;
        qint64 pecasColocadas = 0;
        // Kept as given, not computed as selected minus placed, so the three counts can disagree.
        qint64 pecasNaoColocadas = 0;
        QList<ProcessoChapa> chapas{};
        QList<ProcessoPeca> pecas{};
        QString previewSvg{};
        QList<ProcessoChapaSvg> chapaSvgs{};
        // No value means no R01 content was given, which differs from an empty string in
        // comparisons, though both give counts of 0 and fail r01Valido.
        std::optional<QString> r01Conteudo{};
        std::optional<QString> r01Nome{};
        std::optional<qint64> r01ChapaNo{};

        // Compares member by member, lists and optionals included, so a field added above takes
        // part without further edits. The doubles must match exactly.
        bool operator==(const Values &) const = default;
    };

    // Fields a copy fills or replaces; a field not given keeps its value, so nothing is ever cleared.
    struct Changes {
        // An empty list given here counts as a value and replaces the drawings; only an unset
        // optional keeps them.
        std::optional<QList<ProcessoChapaSvg>> chapaSvgs{};
        std::optional<QString> r01Conteudo{};
        std::optional<QString> r01Nome{};
        std::optional<qint64> r01ChapaNo{};
    };

    ProcessoDetalhe() = default;
    explicit ProcessoDetalhe(Values values)
        : _v(std::move(values))
    {
    }

    // Copying all the values stays cheap because QString and QList share their data until one side
    // is modified.
    ProcessoDetalhe copyWith(const Changes &changes) const;

    qint64 processoId() const { return _v.processoId; }
    qint64 mesaId() const { return _v.mesaId; }
    const QString &estado() const { return _v.estado; }
    const QString &material() const { return _v.material; }
    qint64 materialIndex() const { return _v.materialIndex; }
    qint64 placaLarguraMM() const { return _v.placaLarguraMM; }
    qint64 placaAlturaMM() const { return _v.placaAlturaMM; }
    const QString &modoChapas() const { return _v.modoChapas; }
    qint64 maxChapas() const { return _v.maxChapas; }
    bool completarComDisponiveis() const { return _v.completarComDisponiveis; }
    const QString &estrategiaExportacao() const { return _v.estrategiaExportacao; }
    double areaPlacaMM2() const { return _v.areaPlacaMM2; }
    double areaSelecionadaMM2() const { return _v.areaSelecionadaMM2; }
    double areaColocadaMM2() const { return _v.areaColocadaMM2; }
    double areaNaoColocadaMM2() const { return _v.areaNaoColocadaMM2; }
    double desperdicioMM2() const { return _v.desperdicioMM2; }
    double desperdicioM2() const { return _v.desperdicioM2; }
    double desperdicioPerc() const { return _v.desperdicioPerc; }
    qint64 pecasSelecionadas() const { return _v.pecasSelecionadas; }
    qint64 pecasColocadas() const { return _v.pecasColocadas; }
    qint64 pecasNaoColocadas() const { return _v.pecasNaoColocadas; }
    const QList<ProcessoChapa> &chapas() const { return _v.chapas; }
    const QList<ProcessoPeca> &pecas() const { return _v.pecas; }
    const QString &previewSvg() const { return _v.previewSvg; }
    const QList<ProcessoChapaSvg> &chapaSvgs() const { return _v.chapaSvgs; }
    // The reference lives only as long as this object, so do not keep one taken from a temporary,
    // such as a copyWith result.
    const std::optional<QString> &r01Conteudo() const { return _v.r01Conteudo; }
    const std::optional<QString> &r01Nome() const { return _v.r01Nome; }
    const std::optional<qint64> &r01ChapaNo() const { return _v.r01ChapaNo; }

    qint64 quantidadeStx() const;
    qint64 quantidadeEtx() const;
    // Present, at least one STX and one ETX, and as many STX as ETX; order plays no part.
    bool r01Valido() const;

    bool operator==(const ProcessoDetalhe &) const = default;

private:
    Values _v;
};
