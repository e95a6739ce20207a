// The twin of tst_scripts_help for the programs: --help and --version print, exit 0 and start
// nothing, in one language. The host answers them with no display at all (no DISPLAY, no
// WAYLAND_DISPLAY, no QT_QPA_PLATFORM): a window it tried to open would end it with an error.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// The code starts at -1, which matches neither the 0 nor the 1 the tests expect, so a run without
// a usable result fails their first check.
struct Saida {
    int codigo = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects its exit code and both output streams. A program that
// cannot start, runs too long or crashes yields a default Saida, so callers need to check just the
// code.
Saida correr(const QString &programa, const QStringList &argumentos)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *nome : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(nome));
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(programa, argumentos);
    // After the kill, the second wait lets the process end before the QProcess is destroyed;
    // destroying it while still running would make Qt warn and block.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // The exit code of a crashed process has no meaning, so it is not passed on.
    if (p.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The toolkit's English words that a Portuguese help must not show.
const QStringList kIngles{QStringLiteral("Usage"),
                          QStringLiteral("Options:"),
                          QStringLiteral("Arguments:"),
                          QStringLiteral("Displays"),
                          QStringLiteral("options]"),
                          QStringLiteral("help on"),
                          QStringLiteral("version information")};

} // namespace

class TstProgramsHelp final : public QObject {
    Q_OBJECT

private slots:
    void answersHelpInPortuguese_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("nome");
        QTest::newRow("zerna-job-service-sim")
            << QStringLiteral(ZERNA_SIM_PROGRAM) << QStringLiteral("zerna-job-service-sim");
#ifdef ZERNA_HOST_PROGRAM
        // This row exists just in builds that define ZERNA_HOST_PROGRAM; otherwise the simulator
        // alone is tested.
        QTest::newRow("brakon_corte_zerna")
            << QStringLiteral(ZERNA_HOST_PROGRAM) << QStringLiteral("brakon_corte_zerna");
#endif
    }
    void answersHelpInPortuguese()
    {
        QFETCH(QString, programa);
        QFETCH(QString, nome);
        for (const QString &opcao : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const Saida s = correr(programa, {opcao});
            QVERIFY2(s.codigo == 0, qPrintable(opcao + QLatin1Char(' ') + s.err));
            // split returns at least one element even for empty output, so constFirst below is
            // valid when the program prints nothing.
            const QStringList linhas = s.out.split(QLatin1Char('\n'));
            QVERIFY2(linhas.constFirst().startsWith(QStringLiteral("Utilização: "))
                         && linhas.constFirst().contains(nome)
                         && linhas.constFirst().endsWith(QStringLiteral(" [opções]")),
                     qPrintable(s.out));
            // Compares whole lines, so the heading must stand alone on its line.
            QVERIFY2(linhas.contains(QStringLiteral("Opções:")), qPrintable(s.out));
            // The space followed by a plus accepts any column padding, and the two alternatives
            // allow either wording of the help entry.
            QVERIFY2(s.out.contains(QRegularExpression(QStringLiteral("-h, --help +Mostra a ajuda|-h, --help +Mostra "
                                                                      "esta ajuda"))),
                     qPrintable(s.out));
            QVERIFY2(s.out.contains(QRegularExpression(QStringLiteral("-v, --version +Mostra a versão\\."))),
                     qPrintable(s.out));
            // These are substring checks: "options]" also catches a usage line that ends in
            // "[options]".
            for (const QString &palavra : kIngles) {
                QVERIFY2(!s.out.contains(palavra), qPrintable(palavra + QStringLiteral(" in:\n") + s.out));
            }
            // Help is regular output, so the error stream must stay empty.
            QCOMPARE(s.err, QString());
        }
    }

    // Reuses the help table, so both tests cover the same programs and a new row there is also
    // tested here.
    void answersVersion_data() { answersHelpInPortuguese_data(); }
    void answersVersion()
    {
        QFETCH(QString, programa);
        QFETCH(QString, nome);
        for (const QString &opcao : {QStringLiteral("--version"), QStringLiteral("-v")}) {
            const Saida s = correr(programa, {opcao});
            QVERIFY2(s.codigo == 0, qPrintable(opcao + QLatin1Char(' ') + s.err));
            // Accepts the program name, a space and three numbers with an optional suffix, such as
            // "zerna-job-service-sim 1.2.3-beta" and a newline. The name goes into the pattern
            // unescaped, which works because hyphens and underscores are literal there.
            QVERIFY2(
                QRegularExpression(QStringLiteral("^%1 \\d+\\.\\d+\\.\\d+\\S*\\n$").arg(nome)).match(s.out).hasMatch(),
                qPrintable(s.out));
        }
    }

    // A mistyped option is one line in the same language, exit 1.
    void simulatorRefusesAnUnknownOptionInPortuguese_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QString>("erro");
        // The unknown option is quoted without its dashes, while the missing value message below
        // keeps them; the exact comparison depends on this.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--depressa")}
                                        << QStringLiteral("Opção desconhecida: 'depressa'.");
        QTest::newRow("missing value") << QStringList{QStringLiteral("--address")}
                                       << QStringLiteral("Falta o valor a seguir a '--address'.");
    }
    void simulatorRefusesAnUnknownOptionInPortuguese()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(QString, erro);
        const Saida s = correr(QStringLiteral(ZERNA_SIM_PROGRAM), argumentos);
        QCOMPARE(s.codigo, 1);
        // The whole error stream is compared, so a usage text or a second line after the message
        // would fail.
        QCOMPARE(s.err, QStringLiteral("zerna-job-service-sim: ") + erro + QLatin1Char('\n'));
    }
};

// Creates a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TstProgramsHelp)
#include "tst_programs_help.moc"
