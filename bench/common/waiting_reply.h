/*
 * Builds a synthetic SOAP reply in memory, with no service or file involved. Each row's fields are
 * computed from its index alone, apart from the table number, so equal arguments give equal bytes
 * and adjoining ranges continue one another without repeating a ProcessoId.
 */
#pragma once

// A large WAITING reply as the job service sends it, for the workspace benchmarks.

#include "build_settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace BenchReplies {

// The value goes in verbatim, so callers must pass text that needs no XML escaping.
inline QString campo(const char *nome, const QString &valor)
{
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(nome), valor);
}

// `linhas` rows from `primeiro` on, for table `mesa`: 12 materials, the four statuses, one
// creation time per minute.
inline QByteArray respostaWaiting(int primeiro, int linhas, int mesa)
{
    static const QStringList estados{QStringLiteral("Pendentes"), QStringLiteral("Em corte"),
                                     QStringLiteral("Concluídos"), QStringLiteral("Erro")};
    QString out;
    out.reserve(linhas * 420);
    for (int i = primeiro; i < primeiro + linhas; ++i) {
        out += QStringLiteral("<Empresa>");
        out += campo("ProcessoId", QString::number(100000 + i));
        out += campo("MesaId", QString::number(mesa));
        out += campo("Cliente", QStringLiteral(u"Vidraria Lusitana n.º %1, Lda").arg(i % 97));
        // Thickness follows MaterialIndex: row 13 gives FLOAT 5 with index 1.
        out += campo("ZernaTipo", QStringLiteral("FLOAT %1 INCOLOR").arg(4 + i % 12));
        out += campo("MaterialIndex", QString::number(i % 12));
        out += campo("PlacaLarguraMM", QStringLiteral("3210"));
        out += campo("PlacaAlturaMM", QStringLiteral("2250"));
        out += campo("MaxChapas", QString::number(1 + i % 5));
        out += campo("PecasSelecionadas", QString::number(10 + i % 40));
        // Stays two below PecasSelecionadas: row 45 has 15 selected and 13 placed.
        out += campo("PecasColocadas", QString::number(8 + i % 40));
        out += campo("Estado", estados.at(i % estados.size()));
        // Steps of 61 s change the seconds as well as the minutes; widening to qint64 comes before
        // the multiplication, so large indexes don't overflow int.
        out += campo("CriadoEm",
                     QDateTime::fromSecsSinceEpoch(1790000000 + qint64(i) * 61, Qt::UTC).toString(Qt::ISODate));
        // Decimal comma, unpadded: row 5 gives 3,5 and row 50 gives 3,50.
        out += campo("DesperdicioM2", QStringLiteral("3,%1").arg(i % 100));
        out += QStringLiteral("</Empresa>");
    }
    // With zero rows the envelope is still complete, around an empty Message.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                           "<MobResponse xmlns=\"")
            + QString::fromUtf8(BuildSettings::soapNamespace) + QStringLiteral("\"><MobResult><Message>") + out
            + QStringLiteral("</Message></MobResult></MobResponse></soap:Body></soap:Envelope>"))
        .toUtf8();
}

} // namespace BenchReplies
