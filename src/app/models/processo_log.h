#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

// One entry of a process's send log. The observation is either free text or the structured
// form "Resultado=...;Mesa=...;Porta=...;Observacao=...".
class ProcessoLog final {
public:
    struct Values {
        qint64 processoId = 0;
        QString acao{};
        QString observacaoBruta{};
        QString resultado{};
        QString mesa{};
        QString porta{};
        QString observacao{};
        std::optional<QDateTime> dataTime{};
        QString utilizador{}; // who made the send, when the service says

        bool operator==(const Values &) const = default;
    };

    ProcessoLog() = default;
    explicit ProcessoLog(Values values)
        : _v(std::move(values))
    {
    }

    // An entry whose four key fields are read from its observation text.
    static ProcessoLog comObservacao(qint64 processoId, QString acao, QString observacaoBruta,
                                     std::optional<QDateTime> dataTime, QString utilizador = {});

    qint64 processoId() const { return _v.processoId; }
    const QString &acao() const { return _v.acao; }
    const QString &observacaoBruta() const { return _v.observacaoBruta; }
    const QString &resultado() const { return _v.resultado; }
    const QString &mesa() const { return _v.mesa; }
    const QString &porta() const { return _v.porta; }
    const QString &observacao() const { return _v.observacao; }
    const std::optional<QDateTime> &dataTime() const { return _v.dataTime; }
    const QString &utilizador() const { return _v.utilizador; }

    bool observacaoEstruturada() const;
    QString mensagemExibicao() const;
    QString resultadoExibicao() const;
    QString portaExibicao() const;
    // 07/05/2024 09:03, or "-" without a date.
    QString dataTimeFormatada() const;

    // Key -> value of the structured observation; keys in canonical form, the last of a repeated key wins.
    static QMap<QString, QString> _parseObservacaoLog(const QString &text);
    static QString _normalizarChaveLog(const QString &key);
    // Everything after the first "Observacao=" (later pairs included), trimmed.
    static QString _extrairMensagemDaObservacao(const QString &text);

    bool operator==(const ProcessoLog &) const = default;

private:
    QString _exibicaoDaChave(const QString &campo, const QString &chave) const;

    Values _v;
};
