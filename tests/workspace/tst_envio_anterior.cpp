// The earlier successful send of a process, from its send log and this workstation's journal.
#include "screens/home/envio_anterior.h"

#include <QTest>

namespace {

// Feeds envioAnteriorDe a table of send logs and optional workstation records and compares the one
// result it returns. Log entries come from a helper that packs the result and the table number
// into the observation text, so the rows also exercise the reading of that text. Two fixed UTC
// instants, 10:33 and 15:02 of one day, decide which candidate is the later.
const QDateTime kManha(QDate(2026, 12, 18), QTime(10, 33), Qt::UTC);
const QDateTime kTarde(QDate(2026, 12, 18), QTime(15, 2), Qt::UTC);

// resultado and mesa go into the note exactly as given, so a row can pass odd case, padding or
// nothing. A quando of nullopt makes an entry without a date.
ProcessoLog entrada(const QString &resultado, const QString &mesa, std::optional<QDateTime> quando,
                    const QString &utilizador = QStringLiteral("operador@empresa"))
{
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside the result
    // could not be taken for the second placeholder.
    return ProcessoLog::comObservacao(
        2011, QStringLiteral("ENVIO_R01"),
        QStringLiteral("Resultado=%1;Mesa=%2;Porta=COM3;Observacao=R01 enviado.").arg(resultado, mesa), quando,
        utilizador);
}

using Anterior = std::optional<EnvioAnterior>;
using DoPosto = std::optional<EnvioBemSucedido>;

} // namespace

class TstEnvioAnterior final : public QObject {
    Q_OBJECT

private slots:
    void latestSuccess_data()
    {
        QTest::addColumn<QList<ProcessoLog>>("logs");
        QTest::addColumn<DoPosto>("doPosto");
        QTest::addColumn<Anterior>("esperado");

        const QString op = QStringLiteral("operador@empresa");
        QTest::newRow("nothing sent") << QList<ProcessoLog>{} << DoPosto() << Anterior();
        QTest::newRow("only failures") << QList<ProcessoLog>{entrada(QStringLiteral("ERRO"), QStringLiteral("1"),
                                                                     kManha)}
                                       << DoPosto() << Anterior();
        // The failure at 15:02 is newer than the success at 10:33, yet the success is expected:
        // failures are passed over, whatever their time.
        QTest::newRow("a success in the log")
            << QList<ProcessoLog>{entrada(QStringLiteral("ERRO"), QStringLiteral("1"), kTarde),
                                  entrada(QStringLiteral("SUCESSO"), QStringLiteral("2"), kManha)}
            << DoPosto() << Anterior(EnvioAnterior{2, kManha, op});
        // The table is written as " 1 " with blanks around it and must still be read as 1.
        QTest::newRow("result in lower case")
            << QList<ProcessoLog>{entrada(QStringLiteral("sucesso"), QStringLiteral(" 1 "), kManha)} << DoPosto()
            << Anterior(EnvioAnterior{1, kManha, op});
        // The note reads "Mesa=;", so the success names no table and yields no result at all.
        QTest::newRow("a note without a table")
            << QList<ProcessoLog>{entrada(QStringLiteral("SUCESSO"), QString(), kManha)} << DoPosto() << Anterior();
        QTest::newRow("the latest of two")
            << QList<ProcessoLog>{entrada(QStringLiteral("SUCESSO"), QStringLiteral("1"), kManha),
                                  entrada(QStringLiteral("SUCESSO"), QStringLiteral("2"), kTarde)}
            << DoPosto() << Anterior(EnvioAnterior{2, kTarde, op});
        QTest::newRow("only in this workstation's journal (not registered yet)")
            << QList<ProcessoLog>{} << DoPosto(EnvioBemSucedido{1, kTarde, QStringLiteral("ana")})
            << Anterior(EnvioAnterior{1, kTarde, QStringLiteral("ana")});
        QTest::newRow("the journal's is later")
            << QList<ProcessoLog>{entrada(QStringLiteral("SUCESSO"), QStringLiteral("2"), kManha)}
            << DoPosto(EnvioBemSucedido{1, kTarde, QStringLiteral("ana")})
            << Anterior(EnvioAnterior{1, kTarde, QStringLiteral("ana")});
        QTest::newRow("the log's is later")
            << QList<ProcessoLog>{entrada(QStringLiteral("SUCESSO"), QStringLiteral("2"), kTarde)}
            << DoPosto(EnvioBemSucedido{1, kManha, QStringLiteral("ana")}) << Anterior(EnvioAnterior{2, kTarde, op});
        // Both the missing date and the empty user must come through unchanged in the result.
        QTest::newRow("an entry without a date still counts")
            << QList<ProcessoLog>{entrada(QStringLiteral("SUCESSO"), QStringLiteral("1"), std::nullopt, QString())}
            << DoPosto() << Anterior(EnvioAnterior{1, std::nullopt, QString()});
    }

    void latestSuccess()
    {
        QFETCH(QList<ProcessoLog>, logs);
        QFETCH(DoPosto, doPosto);
        QFETCH(Anterior, esperado);
        QCOMPARE(envioAnteriorDe(logs, doPosto), esperado);
    }
};

QTEST_GUILESS_MAIN(TstEnvioAnterior)
#include "tst_envio_anterior.moc"
