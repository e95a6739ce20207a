#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The local settings record. Immutable: every change is a new record.
class AppConfig final {
public:
    // Field values for construction; designated initialisers name what differs from the default.
    struct Values {
        qint64 mesa = 2;
        QString servidorSoap = defaultEndpoint();
        QString sessao{};
        QString servidorSessao{};
        QString empresa = defaultEmpresa();
        QString utilizador = defaultUtilizador();
        QString portaCom = defaultPortaCom();
        QString impressoraMesa2{};
        qint64 baudRate = 9600;
        qint64 dataBits = 8;
        QString paridade = QStringLiteral("None");
        qint64 stopBits = 1;
        qint64 intervaloAtualizacao = 10;
        QString controleFluxo = QStringLiteral("Nenhum");
    };

    // Fields a copy replaces; a field left empty keeps its current value.
    struct Changes {
        std::optional<qint64> mesa{};
        std::optional<QString> servidorSoap{};
        std::optional<QString> sessao{};
        std::optional<QString> servidorSessao{};
        std::optional<QString> empresa{};
        std::optional<QString> portaCom{};
        std::optional<QString> impressoraMesa2{};
        std::optional<qint64> baudRate{};
        std::optional<qint64> dataBits{};
        std::optional<QString> paridade{};
        std::optional<qint64> stopBits{};
        std::optional<qint64> intervaloAtualizacao{};
        std::optional<QString> controleFluxo{};
    };

    AppConfig() = default;
    explicit AppConfig(Values values)
        : _v(std::move(values))
    {
    }

    static AppConfig fromJson(const QJsonObject &json);
    // Decodes a stored JSON text; nothing when it is not a JSON object. QJsonValue turns 19200.0
    // into the integer 19200, so members written with a fraction or an exponent come back as
    // null here: such a number is no integer setting.
    static std::optional<QJsonObject> decodeJsonObject(const QByteArray &text);
    // QJsonObject sorts its keys; toJsonText keeps the fields' order (what the store writes).
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    AppConfig copyWith(const QString &utilizador, const Changes &changes) const;
    AppConfig copyWith(const QString &utilizador) const { return copyWith(utilizador, Changes()); }

    static QString normalizarServidorSoap(const QString &text);

    static QString defaultEndpoint();
    static QString legacyEndpoint();
    static QString defaultEmpresa();
    static QString defaultUtilizador();
    // "COM1" on Windows, "/dev/ttyS0" on Linux: only proposed, never opened on its own.
    static QString defaultPortaCom();

    qint64 mesa() const { return _v.mesa; }
    const QString &servidorSoap() const { return _v.servidorSoap; }
    const QString &sessao() const { return _v.sessao; }
    const QString &servidorSessao() const { return _v.servidorSessao; }
    const QString &empresa() const { return _v.empresa; }
    const QString &utilizador() const { return _v.utilizador; }
    const QString &portaCom() const { return _v.portaCom; }
    const QString &impressoraMesa2() const { return _v.impressoraMesa2; }
    qint64 baudRate() const { return _v.baudRate; }
    qint64 dataBits() const { return _v.dataBits; }
    const QString &paridade() const { return _v.paridade; }
    qint64 stopBits() const { return _v.stopBits; }
    qint64 intervaloAtualizacao() const { return _v.intervaloAtualizacao; }
    const QString &controleFluxo() const { return _v.controleFluxo; }

    QString servidorHost() const;
    QString serialResumo() const;

    bool operator==(const AppConfig &other) const;

private:
    static std::optional<qint64> _int(const QJsonValue &value);
    static std::optional<QString> _string(const QJsonValue &value);

    Values _v;
};
