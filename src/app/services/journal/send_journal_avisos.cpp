// The sends the operator is told of at the next start, and the earlier successful sends of a
// process, read from this workstation's journal.
#include "services/journal/send_journal.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Relabels the parsed clock time as UTC without shifting it: text without a zone that reads 10:00
// becomes 10:00 UTC, not 10:00 local. Empty or unreadable text gives an invalid QDateTime.
QDateTime tempoDe(const QVariant &v)
{
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

// Clearing the confirmation along with the new notice makes a send that was already confirmed show
// up in porAvisar again.
void SendJournal::_marcarAviso(qint64 id, const QString &aviso)
{
    _escrever(QStringLiteral("aviso"),
              QStringLiteral("UPDATE envios SET aviso = ?, aviso_confirmado_em = NULL WHERE id = ?"), {aviso, id},
              Escrita::Duravel);
}

void SendJournal::marcarParadoNoFim(qint64 id) { _marcarAviso(id, QStringLiteral("parado")); }

QList<EnvioPorAvisar> SendJournal::porAvisar() const
{
    QList<EnvioPorAvisar> envios;
    Consulta c = _consultar(QStringLiteral("SELECT id, processo_id, mesa, inicio, bytes_enviados, bytes_total, aviso "
                                           "FROM envios WHERE aviso IS NOT NULL AND aviso_confirmado_em IS NULL "
                                           "ORDER BY id"));
    // A failed query gives the same empty list as having nothing to tell.
    if (!c) {
        return envios;
    }
    QSqlQuery &q = *c.query;
    while (q.next()) {
        // A NULL bytes_enviados stays nullopt, because toLongLong alone would turn it into a real
        // count of 0. Any notice other than "interrompido", such as "parado", leaves the flag
        // false.
        envios.append(EnvioPorAvisar{
            .id = q.value(0).toLongLong(),
            .processoId = q.value(1).toLongLong(),
            .mesa = q.value(2).toInt(),
            .inicio = tempoDe(q.value(3)),
            .bytesEnviados = q.value(4).isNull() ? std::nullopt : std::optional<qint64>(q.value(4).toLongLong()),
            .bytesTotal = q.value(5).toLongLong(),
            .interrompido = q.value(6).toString() == QLatin1String("interrompido"),
        });
    }
    return envios;
}

void SendJournal::confirmarAviso(qint64 id)
{
    // A send without a notice is left untouched, so an unrelated id changes nothing.
    _escrever(QStringLiteral("aviso"),
              QStringLiteral("UPDATE envios SET aviso_confirmado_em = ? WHERE id = ? AND aviso IS NOT NULL"),
              {_now().toString(Qt::ISODateWithMs), id}, Escrita::Duravel);
}

std::optional<EnvioBemSucedido> SendJournal::ultimoSucesso(qint64 processoId) const
{
    // The latest success is the one with the highest id, whatever its fim says.
    Consulta c = _consultar(QStringLiteral("SELECT mesa, fim, utilizador FROM envios WHERE processo_id = ? AND "
                                           "resultado = 'SUCESSO' ORDER BY id DESC LIMIT 1"),
                            {processoId});
    if (!c || !c.query->next()) {
        return std::nullopt;
    }
    const QSqlQuery &q = *c.query;
    return EnvioBemSucedido{
        .mesa = q.value(0).toInt(), .fim = tempoDe(q.value(1)), .utilizador = q.value(2).toString()};
}
