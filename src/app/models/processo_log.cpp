/*
 * Turns an observation text into key fields and then into display texts. comObservacao runs the
 * parser once and stores both the trimmed raw text and the fields found. The display methods for
 * message, result and port prefer a stored field, then search the raw text again, then fall back
 * to "-" or, for a message in free text, to that text. The second search also serves entries built
 * straight from Values, whose fields may be blank.
 */
#include "models/processo_log.h"

#include <QRegularExpression>

namespace {

// \s and case folding must also hold for non-ASCII text ("OBSERVAÇÃO", no-break spaces).
constexpr auto opcoes = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// A pair starts only at the beginning of the text or after a semicolon, so "Porta=" in the middle
// of a sentence does not split a value. Group 2 is the key.
const QRegularExpression &inicioDePar()
{
    static const QRegularExpression re(QStringLiteral(u"(^|;)\\s*(Resultado|Mesa|Porta|Observacao|Observação)\\s*="),
                                       opcoes);
    return re;
}

const QRegularExpression &chaveObservacao()
{
    static const QRegularExpression re(QStringLiteral(u"(Observacao|Observação)\\s*="), opcoes);
    return re;
}

// Unlike inicioDePar, these patterns match anywhere and the value stops at the next semicolon. A
// chave other than "Porta" gets the Resultado pattern.
const QRegularExpression &valorDe(const QString &chave)
{
    static const QRegularExpression resultado(QStringLiteral(u"Resultado\\s*=\\s*([^;]*)"), opcoes);
    static const QRegularExpression porta(QStringLiteral(u"Porta\\s*=\\s*([^;]*)"), opcoes);
    return chave == QLatin1String("Porta") ? porta : resultado;
}

} // namespace

ProcessoLog ProcessoLog::comObservacao(qint64 processoId, QString acao, QString observacaoBruta,
                                       std::optional<QDateTime> dataTime, QString utilizador)
{
    const QMap<QString, QString> mapa = _parseObservacaoLog(observacaoBruta);
    return ProcessoLog({
        .processoId = processoId,
        .acao = std::move(acao),
        .observacaoBruta = observacaoBruta.trimmed(),
        .resultado = mapa.value(QStringLiteral("Resultado")),
        .mesa = mapa.value(QStringLiteral("Mesa")),
        .porta = mapa.value(QStringLiteral("Porta")),
        .observacao = mapa.value(QStringLiteral("Observacao")),
        .dataTime = std::move(dataTime),
        .utilizador = std::move(utilizador),
    });
}

QMap<QString, QString> ProcessoLog::_parseObservacaoLog(const QString &text)
{
    QMap<QString, QString> mapa;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return mapa;
    }

    QList<QRegularExpressionMatch> pares;
    auto it = inicioDePar().globalMatch(t);
    while (it.hasNext()) {
        pares.append(it.next());
    }

    // Each value runs to the start of the next known key, not to the next semicolon, so a message
    // may contain semicolons. "Resultado=ERRO;Observacao=a;b;Mesa=1" gives "ERRO", "a;b" and "1".
    for (qsizetype i = 0; i < pares.size(); ++i) {
        const QString chave = pares[i].captured(2).trimmed();
        if (chave.isEmpty()) {
            continue;
        }
        const qsizetype inicio = pares[i].capturedEnd(0);
        const qsizetype fim = i + 1 < pares.size() ? pares[i + 1].capturedStart(0) : t.size();
        QString valor = t.mid(inicio, fim - inicio).trimmed();
        // One stray semicolon is dropped: in "Porta=;;Mesa=1" the text left for Porta is ";",
        // which becomes empty.
        if (valor.startsWith(QLatin1Char(';'))) {
            valor = valor.mid(1).trimmed();
        }
        mapa.insert(_normalizarChaveLog(chave), valor);
    }
    return mapa;
}

QString ProcessoLog::_normalizarChaveLog(const QString &key)
{
    QString k = key.trimmed().toLower();
    // With the text already in lower case, these two replacements bring "observação" to the plain
    // spelling compared below.
    k.replace(QChar(u'ç'), QLatin1Char('c')).replace(QChar(u'ã'), QLatin1Char('a'));
    if (k == QLatin1String("resultado")) {
        return QStringLiteral("Resultado");
    }
    if (k == QLatin1String("mesa")) {
        return QStringLiteral("Mesa");
    }
    if (k == QLatin1String("porta")) {
        return QStringLiteral("Porta");
    }
    if (k == QLatin1String("observacao")) {
        return QStringLiteral("Observacao");
    }
    return key;
}

QString ProcessoLog::_extrairMensagemDaObservacao(const QString &text)
{
    const QRegularExpressionMatch m = chaveObservacao().match(text);
    if (!m.hasMatch()) {
        return {};
    }
    return text.mid(m.capturedEnd(0)).trimmed();
}

bool ProcessoLog::observacaoEstruturada() const
{
    if (!_v.resultado.trimmed().isEmpty() || !_v.mesa.trimmed().isEmpty() || !_v.porta.trimmed().isEmpty()) {
        return true;
    }
    // Catches keys that are present with empty values, such as "Resultado=;Mesa=", where the three
    // fields tested above are blank.
    const QString bruta = _v.observacaoBruta.trimmed();
    for (const QString &marca : {QStringLiteral(u"Resultado="), QStringLiteral(u"Mesa="), QStringLiteral(u"Porta="),
                                 QStringLiteral(u"Observacao="), QStringLiteral(u"Observação=")}) {
        if (bruta.contains(marca)) {
            return true;
        }
    }
    return false;
}

QString ProcessoLog::mensagemExibicao() const
{
    const QString obs = _v.observacao.trimmed();
    if (!obs.isEmpty()) {
        return obs;
    }
    const QString bruta = _v.observacaoBruta.trimmed();
    if (bruta.isEmpty()) {
        return QStringLiteral("-");
    }
    // Finds a key the parser does not accept as the start of a pair: "Falha Observacao=x" leaves
    // the field empty, yet shows "x".
    const QString extraida = _extrairMensagemDaObservacao(bruta);
    if (!extraida.isEmpty()) {
        return extraida;
    }
    // Keys without a message are not shown as if they were one: "Resultado=SUCESSO;Mesa=1" gives
    // "-".
    if (observacaoEstruturada()) {
        return QStringLiteral("-");
    }
    return bruta;
}

QString ProcessoLog::_exibicaoDaChave(const QString &campo, const QString &chave) const
{
    const QString valor = campo.trimmed();
    if (!valor.isEmpty()) {
        return valor;
    }
    // With a blank field, "Falhou Porta=COM3; fim" still yields "COM3" for the port.
    const QRegularExpressionMatch m = valorDe(chave).match(_v.observacaoBruta.trimmed());
    if (m.hasMatch()) {
        const QString achado = m.captured(1).trimmed();
        if (!achado.isEmpty()) {
            return achado;
        }
    }
    return QStringLiteral("-");
}

QString ProcessoLog::resultadoExibicao() const { return _exibicaoDaChave(_v.resultado, QStringLiteral("Resultado")); }

QString ProcessoLog::portaExibicao() const { return _exibicaoDaChave(_v.porta, QStringLiteral("Porta")); }

QString ProcessoLog::dataTimeFormatada() const
{
    if (!_v.dataTime) {
        return QStringLiteral("-");
    }
    const QDate d = _v.dataTime->date();
    const QTime t = _v.dataTime->time();
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}
