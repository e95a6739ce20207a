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
        double desperdicioM2 = 0;
        double desperdicioPerc = 0;
        qint64 pecasSelecionadas = 0;
        qint64 pecasColocadas = 0;
        qint64 pecasNaoColocadas = 0;
        QList<ProcessoChapa> chapas{};
        QList<ProcessoPeca> pecas{};
        QString previewSvg{};
        QList<ProcessoChapaSvg> chapaSvgs{};
        std::optional<QString> r01Conteudo{};
        std::optional<QString> r01Nome{};
        std::optional<qint64> r01ChapaNo{};

        bool operator==(const Values &) const = default;
    };

    // Fields a copy fills or replaces; a field not given keeps its value, so nothing is ever cleared.
    struct Changes {
        std::optional<QList<ProcessoChapaSvg>> chapaSvgs{};
        std::optional<QString> r01Conteudo{};
        std::optional<QString> r01Nome{};
        std::optional<qint64> r01ChapaNo{};
    };

    ProcessoDetalhe() = default;
    explicit ProcessoDetalhe(Values values)
        : v_(std::move(values))
    {
    }

    ProcessoDetalhe copyWith(const Changes &changes) const;

    qint64 processoId() const { return v_.processoId; }
    qint64 mesaId() const { return v_.mesaId; }
    const QString &estado() const { return v_.estado; }
    const QString &material() const { return v_.material; }
    qint64 materialIndex() const { return v_.materialIndex; }
    qint64 placaLarguraMM() const { return v_.placaLarguraMM; }
    qint64 placaAlturaMM() const { return v_.placaAlturaMM; }
    const QString &modoChapas() const { return v_.modoChapas; }
    qint64 maxChapas() const { return v_.maxChapas; }
    bool completarComDisponiveis() const { return v_.completarComDisponiveis; }
    const QString &estrategiaExportacao() const { return v_.estrategiaExportacao; }
    double areaPlacaMM2() const { return v_.areaPlacaMM2; }
    double areaSelecionadaMM2() const { return v_.areaSelecionadaMM2; }
    double areaColocadaMM2() const { return v_.areaColocadaMM2; }
    double areaNaoColocadaMM2() const { return v_.areaNaoColocadaMM2; }
    double desperdicioMM2() const { return v_.desperdicioMM2; }
    double desperdicioM2() const { return v_.desperdicioM2; }
    double desperdicioPerc() const { return v_.desperdicioPerc; }
    qint64 pecasSelecionadas() const { return v_.pecasSelecionadas; }
    qint64 pecasColocadas() const { return v_.pecasColocadas; }
    qint64 pecasNaoColocadas() const { return v_.pecasNaoColocadas; }
    const QList<ProcessoChapa> &chapas() const { return v_.chapas; }
    const QList<ProcessoPeca> &pecas() const { return v_.pecas; }
    const QString &previewSvg() const { return v_.previewSvg; }
    const QList<ProcessoChapaSvg> &chapaSvgs() const { return v_.chapaSvgs; }
    const std::optional<QString> &r01Conteudo() const { return v_.r01Conteudo; }
    const std::optional<QString> &r01Nome() const { return v_.r01Nome; }
    const std::optional<qint64> &r01ChapaNo() const { return v_.r01ChapaNo; }

    qint64 quantidadeStx() const;
    qint64 quantidadeEtx() const;
    // Present, at least one STX and one ETX, and as many STX as ETX; order plays no part.
    bool r01Valido() const;

    bool operator==(const ProcessoDetalhe &) const = default;

private:
    Values v_;
};
