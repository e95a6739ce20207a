// zerna-job-service-sim: the simulated job service as a program, for the demo and for trying
// the app without a real service. HTTPS on port 443 of a loopback address, with a certificate
// from its own throwaway CA kept in the state folder.
#include "build_settings.h"
#include "command_line_translator_pt.h"
#include "job_service_simulator.h"
#include "sim_certificates.h"
#include "sim_server.h"
#include "sim_state_folder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Its return value is the exit status, so main can report and leave in one statement, `return
// falhar(...)`. Destructors in main still run that way, which a call to exit() would skip.
int falhar(const QString &porque)
{
    std::fprintf(stderr, "zerna-job-service-sim: %s\n", qPrintable(porque));
    return 1;
}

// An unset XDG_STATE_HOME and one set to nothing both read as empty here and give ~/.local/state.
// With XDG_STATE_HOME=/var/s the result is /var/s/zerna-job-service-sim.
QString estadoPorOmissao()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/zerna-job-service-sim");
}

// Call it only once the QCoreApplication exists, since applicationDirPath() depends on it. A
// relative ZERNA_SIM_INSTALLED_DATA is taken from the program's own folder, not the current one;
// when no such folder exists the demo data is used.
QString dadosPorOmissao()
{
    const QString instalados =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(ZERNA_SIM_INSTALLED_DATA));
    return QFileInfo(instalados).isDir() ? QDir::cleanPath(instalados) : QStringLiteral(ZERNA_SIM_DEMO_DATA);
}

// "QUERY:N" -> (QUERY, N); N must be a whole number of at least 0.
bool operacaoENumero(const QString &texto, QString &operacao, int &numero)
{
    // Splitting at the last colon lets the name hold colons itself: "a:b:2" gives ("a:b", 2).
    const qsizetype dois = texto.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // A missing colon (-1) and an empty name (0) both skip toInt, so `ok` stays false and the text
    // is refused. So do "x:" and a number too large for an int, through toInt itself. The outputs
    // are written even on failure, so callers must test the result before using them.
    numero = dois > 0 ? texto.mid(dois + 1).toInt(&ok) : 0;
    operacao = texto.left(dois);
    return ok && numero >= 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerna-job-service-sim"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildSettings::version));
    // Before any option is made: the toolkit's texts are translated when they are added.
    CommandLineTranslatorPt textos;
    // The application keeps only a pointer to the translator, so `textos` has to live as long as
    // main does. It must not move into an inner scope.
    QCoreApplication::installTranslator(&textos);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serviço de trabalhos simulado (Access, Glass.Get e REGISTER_LOG) em HTTPS, porta 443."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption endereco(QStringLiteral("address"), QStringLiteral("Endereço de loopback (127.0.0.42)."),
                                      QStringLiteral("ip"), QStringLiteral("127.0.0.42"));
    const QCommandLineOption dados(QStringLiteral("data"),
                                   QStringLiteral("Pasta dos dados (processos.json, r01/, svg/)."),
                                   QStringLiteral("pasta"), dadosPorOmissao());
    const QCommandLineOption estado(QStringLiteral("state"),
                                    QStringLiteral("Pasta de estado: CA (ca.pem), certificado e registo de envios."),
                                    QStringLiteral("pasta"), estadoPorOmissao());
    const QCommandLineOption utilizador(QStringLiteral("user"), QStringLiteral("Único utilizador aceite."),
                                        QStringLiteral("nome"), QString::fromUtf8(BuildSettings::defaultUtilizador));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Palavra-passe aceite."),
                                      QStringLiteral("texto"), QStringLiteral("demo"));
    const QCommandLineOption atraso(QStringLiteral("delay"),
                                    QStringLiteral("Espera antes de cada resposta (MS) ou de uma query (QUERY:MS)."),
                                    QStringLiteral("ms"));
    const QCommandLineOption falhas(QStringLiteral("fail-first"),
                                    QStringLiteral("Os primeiros N pedidos dessa query ou comando falham (repetível)."),
                                    QStringLiteral("QUERY:N"));
    parser.addOptions({endereco, dados, estado, utilizador, password, atraso, falhas});
    // Does not return for --help, --version or an unknown option: it prints and ends the process.
    // Nothing above this line may therefore leave work behind that needs undoing.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        return falhar(QStringLiteral("argumento a mais: %1").arg(parser.positionalArguments().constFirst()));
    }

    const QHostAddress ip(parser.value(endereco));
    if (ip.isNull() || !ip.isLoopback()) {
        return falhar(QStringLiteral("--address %1 não é um endereço de loopback").arg(parser.value(endereco)));
    }

    JobServiceSimulator simulador;
    const QString pastaDados = parser.value(dados);
    if (!QFileInfo(pastaDados).isDir()) {
        return falhar(QStringLiteral("a pasta de dados %1 não existe").arg(pastaDados));
    }
    // Usually run as root: the data may come only from folders no other user can change.
    if (!simulador.carregar(pastaDados, true)) {
        return falhar(simulador.erro());
    }
    simulador.setUtilizador(parser.value(utilizador));
    simulador.setPassword(parser.value(password));

    // Plain --delay values land here and the last one wins; QUERY:MS values go to the simulator,
    // where a repeated name also replaces the earlier wait. With "--delay 200 --delay x:50" the
    // server gets 200 ms and the simulator 50 ms for x.
    std::chrono::milliseconds atrasoGeral{0};
    for (const QString &valor : parser.values(atraso)) {
        QString operacao;
        int ms = 0;
        if (valor.contains(QLatin1Char(':'))) {
            if (!operacaoENumero(valor, operacao, ms)) {
                return falhar(QStringLiteral("--delay %1: esperado MS ou QUERY:MS").arg(valor));
            }
            simulador.setAtraso(operacao, std::chrono::milliseconds(ms));
        } else {
            bool ok = false;
            ms = valor.toInt(&ok);
            if (!ok || ms < 0) {
                return falhar(QStringLiteral("--delay %1: esperado MS ou QUERY:MS").arg(valor));
            }
            atrasoGeral = std::chrono::milliseconds(ms);
        }
    }
    for (const QString &valor : parser.values(falhas)) {
        QString operacao;
        int vezes = 0;
        if (!operacaoENumero(valor, operacao, vezes)) {
            return falhar(QStringLiteral("--fail-first %1: esperado QUERY:N").arg(valor));
        }
        // No Falha is given, so these failures take the default, Http500.
        simulador.falharPrimeiras(operacao, vezes);
    }

    // Usually run as root: nothing it makes may be writable by others, and the state folder is
    // checked before anything in it is read or written.
    ::umask(::umask(0) | 022);
    SimStateFolder pastaEstado;
    QString erro;
    // Has to succeed before the checks, the identity and the send log below, which all work
    // through `pastaEstado`.
    if (!pastaEstado.abrir(parser.value(estado), erro)) {
        return falhar(erro);
    }
    // Only Recusado stops the start, so files that do not exist yet are fine on a first run.
    // ca.key and ca.pem are left out because prepararIdentidade checks them itself and also needs
    // to know whether they are present.
    for (const char *nome : {"ca.cnf", "server.cnf", "server.csr", "server.key", "server.pem", "registos.jsonl"}) {
        if (pastaEstado.verificar(QString::fromLatin1(nome), false, erro) == SimStateFolder::Estado::Recusado) {
            return falhar(erro);
        }
    }
    SimIdentity identidade;
    if (!prepararIdentidade(pastaEstado, ip, identidade, erro)) {
        return falhar(erro);
    }
    const QString registos = pastaEstado.ficheiro(QStringLiteral("registos.jsonl"));
    // The path in `registos` serves messages only; entries go through this descriptor. The
    // simulator owns it after guardarRegistosEm, so main must not close it.
    const int registosFd = pastaEstado.abrirParaAcrescentar(QStringLiteral("registos.jsonl"), erro);
    if (registosFd < 0) {
        return falhar(erro);
    }
    if (!simulador.guardarRegistosEm(registosFd, registos)) {
        return falhar(simulador.erro());
    }

    // Declared after `simulador`, and so destroyed before it. Keep that order, since the server is
    // built on the simulator.
    SimServer server(simulador, atrasoGeral);
    // Listening comes last, so no request can arrive before the data, the failures, the delays and
    // the earlier log entries are in place.
    if (!server.listen(ip, 443, identidade)) {
        return falhar(QStringLiteral("não foi possível escutar em %1:443: %2 (a porta 443 precisa de root ou "
                                     "CAP_NET_BIND_SERVICE)")
                          .arg(ip.toString(), server.errorString()));
    }
    std::fprintf(stdout,
                 "zerna-job-service-sim: a servir https://%s/service.asmx com os dados de %s\n"
                 "  utilizador %s, palavra-passe %s\n"
                 "  CA: %s (ZERNA_EXTRA_CA_CERTS=%s)\n"
                 "  registo de envios: %s (%lld já registados)\n",
                 qPrintable(ip.toString()), qPrintable(QDir(pastaDados).absolutePath()),
                 qPrintable(parser.value(utilizador)), qPrintable(parser.value(password)), qPrintable(identidade.caPem),
                 qPrintable(identidade.caPem), qPrintable(registos),
                 static_cast<long long>(simulador.registos().size()));
    // stdout is fully buffered when it goes to a pipe or a file, and exec() blocks while the
    // service runs. Without the flush, a script waiting for these lines would not see them.
    std::fflush(stdout);
    return app.exec();
}
