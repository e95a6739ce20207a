/*
 * Checks the log by what ends up on disk: size, number and permissions of the files, the form of
 * each line, two processes writing at once, and what requests, a login and sends leave in it. Most
 * tests point the log at a temporary folder, write through Qt logging categories or by running the
 * real client code, then read the files back. The service fixture is started once and shared,
 * while settings are reset before each test. The log is process-wide, so cleanup() uninstalls it
 * before the next test installs its own.
 */
#include "l10n/app_localizations_pt.h"
#include "screens/home/envio_mesa.h"
#include "screens/login_screen_state.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "services/workstation/log_file.h"
#include "services/workstation/logging.h"
#include "support/await_task.h"
#include "support/service_fixture.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcTeste, "zerna.teste")

// Whatever the group or anyone else may do with a file.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A file that cannot be opened reads as empty, so a missing log shows up as a failed search for
// its text.
QByteArray conteudo(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of the log (zerna.log and the older ones) joined, oldest first.
QByteArray todoORegisto(const QString &pasta)
{
    QByteArray all;
    // A name sorts before longer names that begin with it, so the reversed order puts zerna.log,
    // which holds the newest lines, last.
    const QStringList files = QDir(pasta).entryList({LogFile::nomeFicheiro() + QStringLiteral("*")}, QDir::Files,
                                                    QDir::Name | QDir::Reversed);
    for (const QString &name : files) {
        all += conteudo(QDir(pasta).filePath(name));
    }
    return all;
}

} // namespace

class TstLogFile final : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _fixture;
    // Kept as a member so the folder outlives instalar() and is still there when the test reads
    // it.
    std::unique_ptr<QTemporaryDir> _dir;

    // Returns the log's folder, or an empty string when the log could not be installed. Without
    // arguments the cap is 2 MB and 5 files, far more than the tests that rely on it write.
    QString instalar(qint64 maxBytes = 2 * 1024 * 1024, int ficheiros = 5)
    {
        _dir = std::make_unique<QTemporaryDir>();
        // These subfolders do not exist yet, so installing the log has to create them;
        // rotationBound() then checks the permissions of the last one.
        const QString pasta = _dir->filePath(QStringLiteral("Brakon/Zerna"));
        LogFile::Options options;
        options.folder = pasta;
        options.maxBytes = maxBytes;
        options.files = ficheiros;
        if (!LogFile::instalar(options)) {
            return {};
        }
        return pasta;
    }

private slots:
    void initTestCase() { QVERIFY2(_fixture.start(), qPrintable(_fixture.errorString())); }

    void init() { QVERIFY2(_fixture.resetSettings(), qPrintable(_fixture.errorString())); }

    // Also runs after twoProgramsWritingAtOnce(), which installs no log in this process.
    void cleanup() { LogFile::desinstalar(); }

    // Written far past the cap: never more files than allowed, none over the size, the newest
    // line in zerna.log, every file private.
    void rotationBound_data()
    {
        QTest::addColumn<int>("ficheiros");
        QTest::addColumn<qint64>("maxBytes");
        QTest::newRow("5 files of 2 KB") << 5 << qint64(2048);
        QTest::newRow("2 files of 700 bytes") << 2 << qint64(700);
        // With a single file there is no older one to move lines into, so the cap has to hold with
        // zerna.log alone.
        QTest::newRow("one file of 1 KB") << 1 << qint64(1024);
    }

    void rotationBound()
    {
        QFETCH(int, ficheiros);
        QFETCH(qint64, maxBytes);
        const QString pasta = instalar(maxBytes, ficheiros);
        QVERIFY(!pasta.isEmpty());
        for (int i = 0; i < 400; ++i) {
            // The padding runs through 0, 10 and so on to 60 characters, so lines meet the cap at
            // different points. The 400 messages come to 15860 characters even before time and
            // category are added, against 10240 bytes for the largest row, 5 files of 2048.
            qCInfo(lcTeste).noquote() << QStringLiteral("linha %1 ").arg(i) + QString(i % 7 * 10, QLatin1Char('x'));
        }
        // One line longer than a whole file.
        qCInfo(lcTeste).noquote() << QString(int(maxBytes) * 2, QLatin1Char('y'));
        // Comes after the oversized line to show that logging goes on and that the newest line
        // still lands in zerna.log.
        qCInfo(lcTeste) << "ultima";

        const QFileInfoList files = QDir(pasta).entryInfoList(QDir::Files);
        // Exactly the allowed number, not just at most: so much was written that each permitted
        // file must be in use.
        QCOMPARE(files.size(), ficheiros);
        for (const QFileInfo &file : files) {
            QVERIFY2(file.fileName().startsWith(LogFile::nomeFicheiro()), qPrintable(file.fileName()));
            QVERIFY2(file.size() <= maxBytes, qPrintable(file.fileName()));
            const QFileDevice::Permissions mode = file.permissions();
            QVERIFY(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner));
            // Masking with kOthers leaves only the group and other bits, so an empty result means
            // that nobody but the owner has access.
            QCOMPARE(mode & kOthers, QFileDevice::Permissions());
        }
        QVERIFY(conteudo(QDir(pasta).filePath(LogFile::nomeFicheiro())).contains(" INFO zerna.teste: ultima\n"));
        const QFileInfo folder(pasta);
        QCOMPARE(folder.permissions() & kOthers, QFileDevice::Permissions());
    }

    // A file an older run left readable by others is made private when the log opens it.
    // Two programs writing the same log at once: every line of each arrives whole, once, and
    // rotation keeps every file and their number within the bound.
    void twoProgramsWritingAtOnce()
    {
        // Nothing is installed in this process; the two probes alone write to the folder.
        QTemporaryDir pasta;
        constexpr int linhas = 3000;
        constexpr qint64 maxBytes = 32 * 1024;
        // A line takes at most 116 bytes: 29 of time, 19 of level and category, 7 of tag and
        // number, 60 of padding and the line break. The 6000 lines thus need under 700000 bytes,
        // and 40 files of 32 KB hold 1310720.
        constexpr int ficheiros = 40; // room for every line of both: none may be rotated away
        // QProcess cannot be copied, so the list holds shared pointers.
        QList<std::shared_ptr<QProcess>> sondas;
        for (const QString &tag : {QStringLiteral("A"), QStringLiteral("B")}) {
            auto p = std::make_shared<QProcess>();
            // Both probes are started before either is waited for, otherwise they would write one
            // after the other and not compete.
            p->start(QStringLiteral(LOG_WRITER_PROBE), {pasta.path(), tag, QString::number(linhas),
                                                        QString::number(maxBytes), QString::number(ficheiros)});
            sondas << p;
        }
        for (const auto &p : sondas) {
            QVERIFY(p->waitForFinished(60000));
            // The probe ends with 64 on a wrong number of arguments and with 2 when it cannot
            // install the log.
            QCOMPARE(p->exitCode(), 0);
        }
        const QStringList nomes =
            QDir(pasta.path()).entryList({LogFile::nomeFicheiro() + QStringLiteral("*")}, QDir::Files);
        // More than two files prove that rotation happened while both were writing; without it the
        // test would say little.
        QVERIFY(nomes.size() > 2);
        QVERIFY2(nomes.size() <= ficheiros, qPrintable(nomes.join(u' ')));
        QHash<QString, int> vistas;
        const QRegularExpression forma(QStringLiteral("^\\S+ INFO zerna\\.teste: ([AB]) (\\d+) x{60}$"));
        for (const QString &nome : nomes) {
            const QByteArray texto = conteudo(QDir(pasta.path()).filePath(nome));
            QVERIFY2(texto.size() <= maxBytes, qPrintable(nome));
            for (const QByteArray &linha : texto.split('\n')) {
                // Each file ends in a line break, so splitting leaves an empty last piece.
                if (linha.isEmpty()) {
                    continue;
                }
                const QRegularExpressionMatch m = forma.match(QString::fromUtf8(linha));
                // The pattern is anchored at both ends, so a torn line or two lines run together
                // fail here.
                QVERIFY2(m.hasMatch(), linha.constData());
                // The key joins tag and number, such as A17, so equal numbers of the two programs
                // stay apart.
                ++vistas[m.captured(1) + m.captured(2)];
            }
        }
        // Two checks are needed: the number of keys finds lost lines, and the loop below finds
        // lines written twice.
        QCOMPARE(vistas.size(), 2 * linhas);
        for (auto it = vistas.cbegin(); it != vistas.cend(); ++it) {
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        }
    }

    void existingFileMadePrivate()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QFile old(_dir->filePath(LogFile::nomeFicheiro()));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("antiga\n");
        old.close();
        // Gives others read access, as the state the log has to correct when it opens the file.
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        LogFile::Options options;
        options.folder = _dir->path();
        QVERIFY(LogFile::instalar(options));
        qCInfo(lcTeste) << "nova";
        QCOMPARE(QFileInfo(old.fileName()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        const QByteArray text = conteudo(old.fileName());
        // The old line still comes first, so the file was continued and not replaced.
        QVERIFY(text.startsWith("antiga\n"));
        // ISO time with its offset, the level, the category.
        static const QRegularExpression linha(
            QStringLiteral(
                "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) INFO zerna\\.teste: nova$"),
            QRegularExpression::MultilineOption);
        // The new line is the second in the file, so the anchors need MultilineOption to match at
        // its ends.
        QVERIFY2(linha.match(QString::fromUtf8(text)).hasMatch(), text.constData());
    }

    // One line per request, naming the ComId that went on the wire, the status and no secret.
    void lineForEachRequest()
    {
        const QString pasta = instalar();
        QVERIFY(!pasta.isEmpty());
        QVERIFY2(_fixture.serveSimulator(QStringLiteral("SESSAO-77")), qPrintable(_fixture.errorString()));
        const AppConfig config(
            AppConfig::Values{.servidorSoap = _fixture.address(), .sessao = QStringLiteral("SESSAO-77")});
        const SoapMobClient client(config, 10s);
        QCoro::waitFor(client.buscarWaiting(1));
        QCoro::waitFor(client.buscarWaiting(2));
        const QList<RecordedRequest> requests = _fixture.service.requests();
        QCOMPARE(requests.size(), 2);
        const QString log = QString::fromUtf8(todoORegisto(pasta));
        static const QRegularExpression comIdNoFio(QStringLiteral("<xml ComId=\"([^\"]+)\""));
        for (const RecordedRequest &request : requests) {
            // Reads the ComId from the request the service received, so the log is compared with
            // what was really sent and not with what the client reports.
            const QString comId = comIdNoFio.match(request.bodyText()).captured(1);
            QVERIFY(!comId.isEmpty());
            const QString esperada =
                QStringLiteral("INFO zerna.soap: Pedido Mob Glass.Get WAITING ComId=%1: HTTP 200; ").arg(comId);
            // Exactly one: a request that is not logged and one logged twice both fail.
            QCOMPARE(log.count(esperada), 1);
        }
        QVERIFY(!log.contains(QStringLiteral("SESSAO-77")));
    }

    // A request that fails says its class.
    void failedRequestClass()
    {
        const QString pasta = instalar();
        // The service takes the request and does not answer, so the client's own 300 ms limit ends
        // it. The 20 s given to awaitTask() only bound the test.
        _fixture.service.enqueue(ScriptedReply::stall());
        const SoapMobClient client(AppConfig(AppConfig::Values{.servidorSoap = _fixture.address()}), 300ms);
        QVERIFY_THROWS_EXCEPTION(SoapTimeoutException, awaitTask(client.buscarHistory(1), 20s));
        QVERIFY(todoORegisto(pasta).contains("Pedido Mob Glass.Get HISTORY ComId="));
        QVERIFY(todoORegisto(pasta).contains(": falhou (tempo-esgotado); "));
    }

    // A failed request counts the envelope's bytes that left for the service, not the envelope:
    // nothing when the host was never reached (the same path as a name that does not resolve).
    void failedRequestCountsWhatWasSent_data()
    {
        QTest::addColumn<bool>("alcancado");
        QTest::newRow("host never reached") << false;
        QTest::newRow("sent, closed without an answer") << true;
    }

    void failedRequestCountsWhatWasSent()
    {
        QFETCH(bool, alcancado);
        const QString pasta = instalar();
        QVERIFY(!pasta.isEmpty());
        QString endereco = _fixture.address();
        if (alcancado) {
            _fixture.service.enqueue(ScriptedReply::closeWithoutAnswer());
        } else {
            // Port 1 of loopback: refused at once, nothing leaves.
            QUrl url(endereco);
            url.setPort(1);
            endereco = url.toString();
        }
        const SoapMobClient client(AppConfig(AppConfig::Values{.servidorSoap = endereco}), 10s);
        // Both rows end in the same exception type, so the logged byte count is what tells them
        // apart.
        QVERIFY_THROWS_EXCEPTION(SoapNetworkException, awaitTask(client.buscarHistory(1), 20s));
        // The expected number is the size of the body as the service received it, or 0 when the
        // connection was refused.
        const qsizetype envelope = alcancado ? _fixture.service.requests().constLast().body.size() : 0;
        static const QRegularExpression linha(
            QStringLiteral("Pedido Mob Glass.Get HISTORY ComId=[^:]+: falhou \\(.+\\); (\\d+) bytes enviados; "));
        const QRegularExpressionMatch m = linha.match(QString::fromUtf8(todoORegisto(pasta)));
        QVERIFY2(m.hasMatch(), todoORegisto(pasta).constData());
        QCOMPARE(m.captured(1).toLongLong(), qint64(envelope));
        // Keeps the row that was sent from passing by comparing 0 with 0.
        QVERIFY(!alcancado || envelope > 0);
    }

    // Over a login, a send and its registration (debug lines on), neither the password nor the
    // session token reaches the file.
    void noSecretInTheLog()
    {
        const QString pasta = instalar();
        const QString password = QStringLiteral("Palavra-Muito-Secreta-91");
        const QString token = QStringLiteral("TOKEN-DE-SESSAO-5f3a");
        // The simulator hands out this token at login, so it reaches the client the way a real
        // session would.
        QVERIFY2(_fixture.serveSimulator(token), qPrintable(_fixture.errorString()));
        _fixture.simulator.setLogin(token, QStringLiteral("EMP1"), QStringLiteral("srv-1"));
        _fixture.simulator.setPassword(password);
        // Saves just the address; _carregarConfig() reads it back, and the login adds the rest.
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = _fixture.address()}));

        // A refused login first, then the right one.
        std::optional<AppConfig> entrou;
        LoginScreenState::Options options;
        options.credentialStoreAvailable = false;
        LoginScreenState state([&entrou](AppConfig c) { entrou = std::move(c); }, options);
        QCoro::waitFor(state._carregarConfig());
        state.setUtilizador(QStringLiteral("rui"));
        // The wrong password begins with the right one, so the search for password at the end
        // would also find a logged failed attempt.
        state.setPassword(password + QStringLiteral("-errada"));
        QCoro::waitFor(state._entrar());
        QVERIFY(!entrou);
        state.setPassword(password);
        QCoro::waitFor(state._entrar());
        QVERIFY(entrou);
        QCOMPARE(entrou->sessao(), token);

        // Two sends to table 2 without a printer (they fail at once and are registered): one kept by
        // the journal, one made while there is none. Each writes its own send lines.
        QTemporaryDir journalDir;
        SendJournal journal(journalDir.path());
        QVERIFY(journal.abrir());
        SendOutbox outbox(&journal,
                          {.clientTimeout = 10s, .registrationTimeout = 10s, .retryInterval = 0ms, .roundPeriod = 1h});
        outbox.setSessao(*entrou);
        // The round started by setSessao() finds an empty journal; waiting for its end keeps it
        // apart from the sends below.
        QTRY_VERIFY(!outbox.emCurso());
        // Runs one send to its end and gives back how its registration went. With a null outbox
        // the send has no journal and still has to get registered.
        const auto enviar = [&](SendOutbox *comJournal, qint64 processo) {
            EnvioMesa envio({.processo = ProcessoCorte(ProcessoCorte::Values{.processoId = processo, .mesaId = 2}),
                             .detalhe = ProcessoDetalhe(
                                 ProcessoDetalhe::Values{.processoId = processo,
                                                         .r01Conteudo = QStringLiteral("\x02R01 123456\x03"),
                                                         .r01Nome = QStringLiteral("P%1.R01").arg(processo)}),
                             .mesa = 2,
                             .config = *entrou,
                             .textos = std::make_shared<AppLocalizationsPt>(),
                             .outbox = comJournal});
            QCoro::waitFor(envio.run());
            return envio.registo().value_or(RegistrationOutcome{});
        };
        QVERIFY(enviar(&outbox, 1001).isAccepted());
        QVERIFY(enviar(nullptr, 1002).isAccepted());
        // The journal is new and only the first send goes through it, so its row has id 1.
        const qint64 id = 1; // the journal's first row
        QVERIFY(journal.registado(id));
        // One entry from each path: through the outbox and without it.
        QCOMPARE(_fixture.simulator.registos().size(), 2);

        const QByteArray log = todoORegisto(pasta);
        // Searched only after everything has been written, over the older files as well as
        // zerna.log.
        QVERIFY2(!log.contains(password.toUtf8()), log.constData());
        QVERIFY2(!log.contains(token.toUtf8()), log.constData());
        // What it does say.
        QVERIFY(log.contains("INFO zerna.login: Entrada de rui em "));
        QVERIFY(log.contains(" falhou: recusado."));
        QVERIFY(log.contains(" aceite."));
        QVERIFY(log.contains("INFO zerna.soap: Pedido Access: HTTP 200; "));
        QVERIFY(log.contains("INFO zerna.soap: Pedido Mob Glass.Set REGISTER_LOG ComId="));
        // The 12 bytes are the control byte \x02, the ten characters of "R01 123456" and \x03.
        QVERIFY(log.contains("INFO zerna.send: Envio do processo 1001 para a mesa 2 (não configurada): P1001.R01, 12 "
                             "bytes."));
        QVERIFY(log.contains("INFO zerna.send: Envio " + QByteArray::number(id) + " terminou: ERRO"));
        QVERIFY(log.contains("INFO zerna.send: Envio " + QByteArray::number(id) + " registado no serviço."));
        // Without the journal the send is named by its identity.
        QVERIFY(log.contains("INFO zerna.send: Envio do processo 1002 para a mesa 2 (não configurada): P1002.R01, 12 "
                             "bytes."));
        // The identity joins process, table, file name and size, so 1002, 2, P1002.R01 and 12 give
        // 1002|2|P1002.R01|12.
        QVERIFY(log.contains("INFO zerna.send: Envio 1002|2|P1002.R01|12 terminou: ERRO"));
        QVERIFY(log.contains("INFO zerna.send: Envio 1002|2|P1002.R01|12 registado no serviço."));
        // The line names the settings that changed and not their values, so saving a session does
        // not write its token here.
        QVERIFY(
            log.contains("INFO zerna.settings: Definições guardadas; alterado: empresa, servidorSessao, utilizador."));
    }
};

QTEST_GUILESS_MAIN(TstLogFile)
#include "tst_log_file.moc"
