// The send of an R01 file from the workspace, end to end on real parts: table 1 through the
// virtual null-modem, table 2 through a private cupsd queue, the outcome registered on the
// simulated job service over HTTPS. Also the guards, the send identity, the bounds, the
// interleavings with selection, settings and logout, and an event loop that keeps turning.
// Runs inside with-null-modem.
#include "workspace_test_support.h"

#include "l10n/app_localizations_pt.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/glass_serial_service.h"
#include "support/cups/private_cupsd.h"
#include "support/serial/null_modem.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

using namespace WorkspaceTest;

namespace {

// States from which _enviarMesa must refuse. SemSelecao has no branch in guards(): estado() loads
// the list but opens no process, so that state is there from the start.
enum class Guarda { SemSelecao, SemDetalhe, SemR01, R01Invalido };
// Each value is paired in interleavings_data with the request that is slowed down. The four
// Selecao values share the default branch of interleavings(), because the steps are the same and
// the difference lies in how far the first load got.
enum class Intercalacao {
    SaidaDuranteEnvio,
    SelecaoDuranteDetail,
    SelecaoDuranteR01,
    SelecaoDuranteSvg,
    SelecaoDuranteLog,
    ConfiguracaoDuranteLista
};
// MesmaMesa and AmbasAsMesas select process 1005 and ask for a second send; MesmoEnvio presses
// again for the process already being sent; OutraSelecao and Saida start nothing new and change
// what surrounds the running send.
enum class Simultaneo { MesmaMesa, MesmoEnvio, AmbasAsMesas, OutraSelecao, Saida };
// How a table-1 send ends. resultHeadlines() brings each one about on the line itself: a paced
// line for Parado and TempoLimite, a port held elsewhere for PortaOcupada, a vanishing line for
// Linha, and an untouched line for Sucesso.
enum class Desfecho { Sucesso, Parado, PortaOcupada, Linha, TempoLimite };

// The same name is used to create the queue and as the default printer of configMesas(). Some
// expected texts spell out "Mesa2", so a new name has to be changed there too.
const QString kFila = QStringLiteral("Mesa2");

// The event loop's health while something runs: the longest gap between ticks of a 10 ms timer.
class Pulso final {
public:
    // Ticks arrive while the event loop of the constructing thread turns, so a blocked loop shows
    // up as a long gap. The clock starts before the timer, which makes the wait for the first tick
    // count as a gap as well. The timer is precise because Qt's default coarse type may shift the
    // ticks.
    Pulso()
    {
        _relogio.start();
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            // restart() returns the milliseconds since the last tick and begins the next gap in
            // one step. Ticks at 10, 20 and 520 ms give gaps of 10, 10 and 500, so _maior ends at
            // 500. A gap is recorded by the tick that closes it, which is why some tests also
            // require a minimum of ticks.
            _maior = std::max(_maior, _relogio.restart());
            ++_ticks;
        });
        _timer.start();
    }
    qint64 maiorIntervalo() const { return _maior; }
    int ticks() const { return _ticks; }

private:
    QTimer _timer;
    QElapsedTimer _relogio;
    qint64 _maior = 0;
    int _ticks = 0;
};

} // namespace

// Lets the enums travel as QTest data columns through addColumn and QFETCH. The macro specializes
// a Qt template, so it has to stand at global scope, after the anonymous namespace is closed.
Q_DECLARE_METATYPE(Guarda)
Q_DECLARE_METATYPE(Intercalacao)
Q_DECLARE_METATYPE(Simultaneo)
Q_DECLARE_METATYPE(Desfecho)

class TstHomeStateSend final : public QObject {
    Q_OBJECT

    Ambiente _amb;
    // One server and one queue serve the whole run. A test that changes the queue's state must put
    // it back, as printerRefuses() does, or the table-2 tests after it inherit the change.
    PrivateCupsd _cupsd;
    // The far end of the null-modem, where table 1's bytes are read back. It stays empty when
    // there is no line, so a test checks _linha before it dereferences this.
    std::optional<NullModem::Peer> _peer;
    // Set once in initTestCase(). Tests that need table 1's line skip when it is false; the guards
    // and most table-2 tests still run.
    bool _linha = false;
    QList<std::pair<qint64, AppConfig>> _escolhas; // what the table dialog was asked
    QList<EnvioResultadoDialogo> _dialogos;        // result dialogs shown

    // Starts from the environment's configuration and changes the port, the printer and the speed.
    // Tests pass another printer text to get a failing table 2, or 9600 baud to lengthen the time
    // a file is allowed on the line.
    AppConfig configMesas(qint64 baudRate = 115200, const QString &impressora = kFila) const
    {
        return _amb.config().copyWith(
            _amb.config().utilizador(),
            AppConfig::Changes{.portaCom = NullModem::port(), .impressoraMesa2 = impressora, .baudRate = baudRate});
    }

    // A workspace with the list loaded, the settings of both tables and scripted dialogs.
    std::unique_ptr<HomeScreenState> estado(std::optional<int> mesa, HomeScreenState::Options options = {},
                                            AppConfig config = {})
    {
        // The automatic load is turned off so that the one load is the explicit call further down,
        // run to its end before the state is handed over. Tests can then look up rows with
        // linhaDe() at once.
        options.carregarAoAbrir = false;
        // Whatever wait the state asks for becomes 5 ms, which keeps the tests short. A test that
        // brings its own wait function keeps it.
        if (!options.esperar) {
            options.esperar = [](std::chrono::milliseconds) -> QCoro::Task<> { return QCoro::sleepFor(5ms); };
        }
        // A default-constructed configuration means "none given" and is replaced by configMesas().
        // A test therefore cannot use this parameter to run with a plain AppConfig().
        auto e = std::make_unique<HomeScreenState>(config == AppConfig() ? configMesas() : config, options);
        // Stands in for the table dialog: it records the question and answers without waiting. An
        // empty mesa is the operator cancelling. The parameters are taken by value because a
        // coroutine keeps copies of its parameters, while a reference could outlive what it refers
        // to.
        e->setEscolherMesa([this, mesa](qint64 id, AppConfig c) -> QCoro::Task<std::optional<int>> {
            _escolhas.append({id, c});
            co_return mesa;
        });
        // The result dialog counts as closed as soon as it is recorded. The size of _dialogos thus
        // tells at any moment how many dialogs have been shown, which sendProgress() uses to check
        // the order of events.
        e->setMostrarResultado([this](EnvioResultadoDialogo d) -> QCoro::Task<> {
            _dialogos.append(d);
            co_return;
        });
        // QVERIFY cannot be used in this function, since on failure it returns without a value.
        // qFatal ends the whole run instead, because no test can go on without the list.
        if (!run(e->_carregarPendentes())) {
            qFatal("list load did not end");
        }
        return e;
    }

    // The table the next choice gives.
    void escolher(HomeScreenState &e, int mesa)
    {
        // Replaces the handler installed by estado() and records in the same way, so _escolhas
        // goes on counting across the change. A choice already answered is not affected, which
        // lets a second send take another table while the first is running.
        e.setEscolherMesa([this, mesa](qint64 id, AppConfig c) -> QCoro::Task<std::optional<int>> {
            _escolhas.append({id, c});
            co_return mesa;
        });
    }

    // Needs an open process whose detail and R01 are both loaded, as three values are dereferenced
    // unchecked. Process 1006, for example, has no R01 and cannot be used here.
    QString r01De(const HomeScreenState &e) const { return *e.processoAberto()->detalhe()->r01Conteudo(); }

    // The state keeps three separate signs of a send: sending, asking for the table, and the key
    // of the send in progress. All three must be down after each way a send can end, or the next
    // press could be refused.
    bool ocioso(const HomeScreenState &e) const
    {
        return !e.enviando() && !e.confirmandoEnvio() && !e.envioEmCursoChave();
    }

private slots:
    // Runs once before all tests. If a check fails here, QTest runs none of the test functions.
    // Without the null-modem this still succeeds, with _peer left empty and the line tests
    // skipping themselves.
    void initTestCase()
    {
        _linha = NullModem::active();
        if (_linha) {
            _peer.emplace();
            QVERIFY(_peer->isOpen());
        }
        QVERIFY2(_cupsd.start(), qPrintable(_cupsd.errorString()));
        _cupsd.makeCurrent();
        QVERIFY2(_cupsd.addQueue(kFila), qPrintable(_cupsd.errorString()));
    }

    // QTest calls this before each test function and each data row. The recorded choices and
    // dialogs are emptied so that sizes and constFirst() speak of the current row, and bytes left
    // over at the far end are dropped, since they would otherwise be read as the start of the next
    // file.
    void init()
    {
        QVERIFY(_amb.start());
        _escolhas.clear();
        _dialogos.clear();
        if (_peer) {
            _peer->discard();
        }
    }

    // Other tests shorten these limits or pass a margin of their own, so a changed default would
    // go unnoticed there. This pins the values a state gets when nothing is set.
    void defaultLimits()
    {
        const HomeScreenState::Options omissao;
        QCOMPARE(omissao.clientTimeout, 30s);
        QCOMPARE(omissao.limiteEnvio, 15s);
        QCOMPARE(omissao.limiteRegisto, 15s);
    }

    // The expected limit is the margin plus the line time, rounded up to a whole millisecond. A
    // byte costs one start bit, the data bits, one parity bit if there is parity, and the stop
    // bits. For the first row, 20480 × 10 × 1000 / 9600 is 21333.3, hence 21334.
    void serialSendLimit_data()
    {
        QTest::addColumn<qint64>("baud");
        QTest::addColumn<qint64>("dataBits");
        QTest::addColumn<QString>("paridade");
        QTest::addColumn<qint64>("stopBits");
        QTest::addColumn<int>("caracteres");
        QTest::addColumn<qint64>("esperadoMs");

        // 20 KB at 9600 baud, 8N1: 10 bits a byte, 960 bytes a second, 21.334 s on the line.
        QTest::newRow("20 KB 9600 8N1") << qint64(9600) << qint64(8) << QStringLiteral("None") << qint64(1) << 20480
                                        << qint64(15000 + 21334);
        // 1 start + 7 data + 1 parity + 1 stop = 10 bits. 960 characters make 9600 bits, exactly
        // one second at 9600 baud, so 15000 + 1000.
        QTest::newRow("7E1 is also 10 bits")
            << qint64(9600) << qint64(7) << QStringLiteral("Even") << qint64(1) << 960 << qint64(16000);
        // 1 start + 8 data + 1 parity + 2 stop = 12 bits. 960 characters make 11520 bits, 1.2 s at
        // 9600 baud, so 15000 + 1200.
        QTest::newRow("8O2 is 12 bits") << qint64(9600) << qint64(8) << QStringLiteral("Odd") << qint64(2) << 960
                                        << qint64(16200);
        // 204800 bits at 115200 baud take 1777.8 ms, which is rounded up to 1778.
        QTest::newRow("115200 8N1") << qint64(115200) << qint64(8) << QStringLiteral("None") << qint64(1) << 20480
                                    << qint64(15000 + 1778);
        QTest::newRow("empty R01: the margin")
            << qint64(9600) << qint64(8) << QStringLiteral("None") << qint64(1) << 0 << qint64(15000);
        // A speed of zero gives no line time to compute, and dividing by it must not happen. The
        // margin alone is expected, however long the file is.
        QTest::newRow("no speed: the margin")
            << qint64(0) << qint64(8) << QStringLiteral("None") << qint64(1) << 20480 << qint64(15000);
    }

    // The file is a run of plain letters, so characters and bytes are the same number. The margin
    // is passed as 15 s explicitly, which keeps these rows independent of the default in Options.
    void serialSendLimit()
    {
        QFETCH(qint64, baud);
        QFETCH(qint64, dataBits);
        QFETCH(QString, paridade);
        QFETCH(qint64, stopBits);
        QFETCH(int, caracteres);
        QFETCH(qint64, esperadoMs);
        const AppConfig config(
            AppConfig::Values{.baudRate = baud, .dataBits = dataBits, .paridade = paridade, .stopBits = stopBits});
        QCOMPARE(EnvioMesa::limiteEnvioSerial(config, QString(caracteres, QLatin1Char('A')), 15s).count(), esperadoMs);
    }

    // The key is made of process, table, R01 name and the length of the content, joined by bars.
    // With no R01 the name becomes a fixed text and the length 0, so a key exists even then. The
    // same process sent to another table gives another key.
    void sendKey()
    {
        ProcessoDetalhe::Values v;
        v.r01Nome = QStringLiteral("P100.R01");
        v.r01Conteudo = QString(1234, QLatin1Char('A'));
        QCOMPARE(EnvioMesa::chaveDe(57, 1, ProcessoDetalhe(v)), QStringLiteral("57|1|P100.R01|1234"));
        QCOMPARE(EnvioMesa::chaveDe(57, 2, ProcessoDetalhe()), QStringLiteral("57|2|R01 não disponível|0"));
    }

    void guards_data()
    {
        QTest::addColumn<Guarda>("guarda");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("no selection") << Guarda::SemSelecao << QStringLiteral("Selecione um processo antes de enviar.");
        QTest::newRow("no detail") << Guarda::SemDetalhe
                                   << QStringLiteral("Carregue os detalhes do processo antes de enviar.");
        QTest::newRow("no R01") << Guarda::SemR01 << QStringLiteral("Este processo ainda não tem R01 para envio.");
        QTest::newRow("two STX, one ETX")
            << Guarda::R01Invalido << QStringLiteral("R01 inválido: faltam os delimitadores STX/ETX.");
    }

    // Brings the state to the point named by the row, presses send and expects one notice and no
    // other effect. The expected texts are exact, since the operator is told which step is
    // lacking.
    void guards()
    {
        QFETCH(Guarda, guarda);
        QFETCH(QString, aviso);
        auto e = estado(1);
        if (guarda == Guarda::SemDetalhe) {
            // Three failures in a row are enough for the load to end with the row selected but no
            // detail. That is what separates this case from having no selection at all.
            _amb.simulator.falharPrimeiras(QStringLiteral("DETAIL"), 3);
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        } else if (guarda == Guarda::SemR01) {
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1006))));
        } else if (guarda == Guarda::R01Invalido) {
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1004))));
        }
        // Created after the loads, so that a notice from the failed DETAIL request is not counted
        // among those of the send.
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QVERIFY(run(e->_enviarMesa()));
        QCOMPARE(avisos(avisosSpy), QStringList{aviso});
        QVERIFY(ocioso(*e));
        // An empty list here shows that the guards come before the table dialog: the operator is
        // not asked to choose for a send that cannot start.
        QVERIFY(_escolhas.isEmpty());
        QVERIFY(_dialogos.isEmpty());
        QVERIFY(_amb.simulator.registos().isEmpty());
    }

    // Cancelling the table choice is not an error. The operator sees no notice and no dialog,
    // nothing is registered, and podeEnviar() is true again, so the next press can start afresh.
    void choiceCancelled()
    {
        auto e = estado(std::nullopt);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QSignalSpy bandeiras(e.get(), &HomeScreenState::sendFlagsChanged);
        QVERIFY(run(e->_enviarMesa()));
        QCOMPARE(_escolhas.size(), 1);
        QCOMPARE(_escolhas.constFirst().first, 1001);
        QVERIFY(ocioso(*e));
        QVERIFY(e->podeEnviar());
        QVERIFY(avisosSpy.isEmpty());
        QVERIFY(_dialogos.isEmpty());
        QVERIFY(_amb.simulator.registos().isEmpty());
        QVERIFY(bandeiras.size() >= 2); // asking, then idle
    }

    // Checks one successful send at each place it leaves a trace: the bytes at the far end, the
    // entry at the service, the result dialog, and the reloaded send log. The registered byte
    // count equals the number of characters because each one goes out as one byte.
    void table1OverTheLine()
    {
        if (!_linha) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        auto e = estado(1);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        const QString r01 = r01De(*e);
        const QString nome = *e->processoAberto()->detalhe()->r01Nome();
        // Opening the process has already asked for its log, so the reload is recognised by one
        // request more than this count and not by an absolute number.
        const int logsAntes = _amb.jobs(QStringLiteral("LOG")).size();
        QVERIFY(run(e->_enviarMesa()));

        QCOMPARE(_peer->readUntilQuiet(), GlassSerialService::r01ToBytes(r01));
        QCOMPARE(_amb.simulator.registos().size(), 1);
        const JobServiceSimulator::RegistoLog registo = _amb.simulator.registos().constFirst();
        QCOMPARE(registo.processoId, 1001);
        QCOMPARE(registo.mesa, 1);
        QCOMPARE(registo.resultado, QStringLiteral("SUCESSO"));
        QCOMPARE(registo.porta, NullModem::port());
        QCOMPARE(registo.observacao,
                 QStringLiteral("R01 enviado. Arquivo=%1; Bytes=%2; Processo=1001.").arg(nome).arg(r01.size()));
        QCOMPARE(_dialogos.size(), 1);
        QCOMPARE(_dialogos.constFirst(),
                 (EnvioResultadoDialogo{
                     true, QStringLiteral("Envio concluído"),
                     QStringLiteral("R01 enviado para a Mesa 1 através da porta %1.").arg(NullModem::port()),
                     std::nullopt, std::nullopt, QStringLiteral("Processo 1001 — Mesa 1")}));
        QVERIFY(ocioso(*e));
        // The send log is read again and shows the new entry.
        QTRY_COMPARE(_amb.jobs(QStringLiteral("LOG")).size(), logsAntes + 1);
        // The reload may still be running when _enviarMesa() ends. The test first waits for the
        // request to arrive, then for the loading flag to drop, and reads the entries after that;
        // read earlier, the list could still be the old one.
        QTRY_VERIFY(!e->processoAberto()->carregandoLog());
        QCOMPARE(e->processoAberto()->logs().size(), 4);
    }

    // 20 KB at 9600 baud with a margin far below the line time: the bound allows the line time.
    void largeR01At9600()
    {
        if (!_linha) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        auto e = estado(1, HomeScreenState::Options{.limiteEnvio = 300ms}, configMesas(9600));
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
        const QString r01 = r01De(*e);
        // The file must be large for the check to mean anything. 18000 characters at 10 bits and
        // 9600 baud take 18750 ms, more than sixty times the 300 ms margin, so a limit made of the
        // margin alone would be far off.
        QVERIFY(r01.size() > 18000);
        Pulso pulso;
        // Has to exist before the send, because the limit line compared below is written while the
        // send runs. That line shows the limit handed to the worker, where the calculation by
        // itself would prove only the formula.
        DebugLines debug;
        QVERIFY(run(e->_enviarMesa()));
        // The worker was given the line time of the file on top of the margin.
        const qint64 limite = EnvioMesa::limiteEnvioSerial(e->config(), r01, 300ms).count();
        QVERIFY(limite > 300 + r01.size() * 10 * 1000 / 9600);
        QCOMPARE(debug.starting(QStringLiteral("Envio COM do processo 1005: limite de %1 ms.").arg(limite)).size(), 1);
        QCOMPARE(_peer->readUntilQuiet(), GlassSerialService::r01ToBytes(r01));
        QCOMPARE(_amb.simulator.registos().constFirst().resultado, QStringLiteral("SUCESSO"));
        QVERIFY2(pulso.maiorIntervalo() < 1000, qPrintable(QString::number(pulso.maiorIntervalo())));
    }

    void table1TimeLimit()
    {
        if (!_linha) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        // Held until the end of the test, so no byte gets through and the registered count is 0 of
        // the file's size. The send can then end only by its time limit: 1500 ms plus the short
        // line time at 115200 baud.
        const NullModem::HeldLine presa;
        auto e = estado(1, HomeScreenState::Options{.limiteEnvio = 1500ms});
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        const QString r01 = r01De(*e);
        Pulso pulso;
        QVERIFY(run(e->_enviarMesa()));
        // The UI thread went on while the worker waited on the held line.
        QVERIFY(pulso.ticks() > 10);
        QVERIFY2(pulso.maiorIntervalo() < 1000, qPrintable(QString::number(pulso.maiorIntervalo())));
        QCOMPARE(_amb.simulator.registos().size(), 1);
        QCOMPARE(_amb.simulator.registos().constFirst().observacao,
                 QStringLiteral("Falha no envio do R01. Arquivo=%1; BytesEnviados=0/%2; Erro=Tempo limite excedido ao "
                                "enviar pela porta COM.")
                     .arg(*e->processoAberto()->detalhe()->r01Nome())
                     .arg(r01.size()));
        QCOMPARE(_amb.simulator.registos().constFirst().resultado, QStringLiteral("ERRO"));
        QCOMPARE(_dialogos.constFirst().titulo, QStringLiteral("Falha no envio"));
        QCOMPARE(_dialogos.constFirst().mensagem, AppLocalizationsPt().serialTimeLimitHeadline());
        QVERIFY(ocioso(*e));
    }

    // Where table 1's send stands, from its start until it ends, whatever the outcome; table 2
    // has none to show.
    void sendProgress_data()
    {
        // A rate of 0 leaves the line unpaced. In the failing row the limit is 300 ms plus the
        // line time at 115200 baud, about 1.6 s for some 18000 characters. At 3000 bytes a second
        // roughly 5700 bytes pass in that time, well short of the whole file.
        QTest::addColumn<int>("mesa");
        QTest::addColumn<int>("bytesPorSegundo");
        QTest::addColumn<int>("margemMs");
        QTest::addColumn<bool>("sucesso");

        QTest::newRow("mesa 1 até ao fim") << 1 << 20000 << 15000 << true;
        // The bound allows 115200 baud; the line gives far less and the send times out half-way.
        QTest::newRow("mesa 1 falha a meio") << 1 << 3000 << 300 << false;
        QTest::newRow("mesa 2") << 2 << 0 << 15000 << true;
    }

    void sendProgress()
    {
        QFETCH(int, mesa);
        QFETCH(int, bytesPorSegundo);
        QFETCH(int, margemMs);
        QFETCH(bool, sucesso);
        if (!_linha) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }

        // Created when the row asks for a rate and kept to the end of the test, so the pace holds
        // for the whole send.
        std::optional<NullModem::PacedLine> ritmo;
        if (bytesPorSegundo > 0) {
            ritmo.emplace(bytesPorSegundo);
        }
        auto e = estado(mesa, HomeScreenState::Options{.limiteEnvio = std::chrono::milliseconds(margemMs)});
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
        const qint64 total = r01De(*e).size();
        // Each change as the view sees it, with the dialogs shown by then.
        QList<std::pair<std::optional<SendProgressReading>, qsizetype>> vistos;
        // The reading is copied at each signal because the state drops it when the send ends. The
        // number of dialogs stored beside it lets the test tell whether the clearing came before
        // or after the result dialog.
        connect(e.get(), &HomeScreenState::sendProgressChanged, this, [&] {
            vistos.append({e->progressoEnvio(), _dialogos.size()});
        });
        QVERIFY(run(e->_enviarMesa()));

        QCOMPARE(_dialogos.size(), 1);
        QCOMPARE(_dialogos.constFirst().sucesso, sucesso);
        QCOMPARE(_dialogos.constFirst().titulo,
                 sucesso ? QStringLiteral("Envio concluído") : QStringLiteral("Falha no envio"));
        QVERIFY(!e->progressoEnvio());
        if (mesa == 2) {
            QVERIFY(vistos.isEmpty());
            return;
        }
        // Cleared once, when the send ended and before its dialog.
        QVERIFY(vistos.size() >= 3);
        QCOMPARE(vistos.constLast(), (std::pair<std::optional<SendProgressReading>, qsizetype>{std::nullopt, 0}));
        // The clearing is taken off so that the loop can demand a reading in each remaining entry.
        vistos.removeLast();
        qint64 antes = 0;
        bool aMeio = false;
        for (const auto &[leitura, dialogos] : vistos) {
            QVERIFY(leitura);
            QCOMPARE(leitura->total, total);
            // The count of bytes on the line may stand still but must not go back, otherwise the
            // operator would see the progress shrink.
            QVERIFY(leitura->onLine >= antes);
            antes = leitura->onLine;
            // Remembers whether some reading lay strictly between nothing and the whole file.
            // Without this, a display that jumps from 0 to the total would pass.
            aMeio = aMeio || (leitura->onLine > 0 && leitura->onLine < total);
            // Speed and remaining time may be absent, since there is not always something to
            // estimate from. When present they must be usable numbers; a division by zero elapsed
            // time would show up here as an infinite value.
            if (leitura->bytesPerSecond) {
                QVERIFY(std::isfinite(*leitura->bytesPerSecond) && *leitura->bytesPerSecond >= 0);
            }
            if (leitura->secondsLeft) {
                QVERIFY(*leitura->secondsLeft >= 0);
            }
        }
        QVERIFY(aMeio);
        QCOMPARE(vistos.constFirst().first->onLine, 0);
        // Holds in both directions: a completed send must end on the full count, and a failed one
        // must not have claimed it.
        QCOMPARE(vistos.constLast().first->onLine == total, sucesso);
        // The registered observation is that of any send.
        QCOMPARE(_amb.simulator.registos().constFirst().resultado,
                 sucesso ? QStringLiteral("SUCESSO") : QStringLiteral("ERRO"));
    }

    // The send ends once the spooler has accepted the job, and that is what is registered and
    // shown. Printing comes later, so the test waits for the job before comparing the captured
    // bytes, and then waits again for the state to follow the job to its end.
    void table2ThroughTheQueue()
    {
        auto e = estado(2);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        const QString r01 = r01De(*e);
        const QString nome = *e->processoAberto()->detalhe()->r01Nome();
        QVERIFY(run(e->_enviarMesa()));

        QVERIFY(_cupsd.waitForLastJob(kFila, 20000));
        QCOMPARE(_cupsd.captured(kFila), GlassPrinterService::_r01RawBytes(r01));
        const JobServiceSimulator::RegistoLog registo = _amb.simulator.registos().constFirst();
        QCOMPARE(registo.mesa, 2);
        QCOMPARE(registo.resultado, QStringLiteral("SUCESSO"));
        QCOMPARE(registo.porta, kFila);
        QCOMPARE(registo.observacao,
                 QStringLiteral("R01 enviado por impressora. Arquivo=%1; Bytes=%2; Processo=1001; Impressora=Mesa2.")
                     .arg(nome)
                     .arg(r01.size()));
        QCOMPARE(
            _dialogos.constFirst(),
            (EnvioResultadoDialogo{true, QStringLiteral("Envio concluído"),
                                   QStringLiteral("R01 enviado para a fila de impressão da Mesa 2 através de Mesa2."),
                                   std::nullopt, std::nullopt, QStringLiteral("Processo 1001 — Mesa 2"), std::nullopt,
                                   QStringLiteral("Entregue à fila"), 1001}));
        QCOMPARE(_escolhas.constFirst().second.impressoraMesa2(), kFila);
        // The job is then followed to the table; what was registered stays the spooler's acceptance.
        QTRY_VERIFY_WITH_TIMEOUT(e->estadoTrabalho(1001) && e->estadoTrabalho(1001)->terminado(), 20000);
        QCOMPARE(e->textos().jobState(*e->estadoTrabalho(1001)), QStringLiteral("Recebido pela mesa"));
        // Following the job to the table must not register a second entry; the one made at
        // acceptance remains the only one.
        QCOMPARE(_amb.simulator.registos().size(), 1);
    }

    // A printer name of three spaces counts as no printer. The attempt is still registered as an
    // error and shown to the operator, with "não configurada" standing in for the destination. The
    // dialog's details must carry the registered message word for word, which is why the expected
    // value takes it from the entry itself.
    void table2WithoutPrinter()
    {
        auto e = estado(2, {}, configMesas(115200, QStringLiteral("   ")));
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        const QString r01 = r01De(*e);
        QVERIFY(run(e->_enviarMesa()));
        const JobServiceSimulator::RegistoLog registo = _amb.simulator.registos().constFirst();
        QCOMPARE(registo.resultado, QStringLiteral("ERRO"));
        QCOMPARE(registo.porta, QStringLiteral("não configurada"));
        QCOMPARE(registo.observacao,
                 QStringLiteral("Falha no envio do R01 por impressora. Arquivo=%1; BytesEnviados=0/%2; "
                                "Impressora=não configurada; Erro=Impressora da Mesa 2 não configurada.")
                     .arg(*e->processoAberto()->detalhe()->r01Nome())
                     .arg(r01.size()));
        QCOMPARE(_dialogos.constFirst(),
                 (EnvioResultadoDialogo{false, QStringLiteral("Falha no envio"),
                                        AppLocalizationsPt().printerSendFailed(), // names the platform's spooler
                                        std::nullopt, std::nullopt, QStringLiteral("Processo 1001 — Mesa 2"),
                                        DetalhesEnvio{.mesa = 2,
                                                      .destino = QStringLiteral("não configurada"),
                                                      .bytesEnviados = 0,
                                                      .bytesTotal = r01.size(),
                                                      .mensagemRegistada = registo.observacao}}));
    }

    // The queue exists and the server answers, but cupsreject makes it turn new jobs away. The
    // failure therefore comes from the spooler and not from the settings.
    void printerRefuses()
    {
        QVERIFY(_cupsd.run(QStringLiteral("cupsreject"), {kFila}));
        auto e = estado(2);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        QVERIFY(run(e->_enviarMesa()));
        // Put back before the first comparison. A failing QCOMPARE leaves the function at once,
        // and the shared queue would then go on refusing jobs in later tests.
        QVERIFY(_cupsd.run(QStringLiteral("cupsaccept"), {kFila}));
        QCOMPARE(_amb.simulator.registos().constFirst().resultado, QStringLiteral("ERRO"));
        QVERIFY(_amb.simulator.registos().constFirst().observacao.startsWith(
            QStringLiteral("Falha no envio do R01 por impressora. ")));
        QCOMPARE(_dialogos.constFirst().titulo, QStringLiteral("Falha no envio"));
        QCOMPARE(_dialogos.constFirst().mensagem, AppLocalizationsPt().printerSendFailed());
        QVERIFY(ocioso(*e));
    }

    // Sending and registering are separate results. The file is accepted, the registration gets no
    // answer and is given up after 400 ms, and the dialog must report success with a warning about
    // the history, so that the operator does not send the file again.
    void registrationWithoutReply()
    {
        auto e = estado(2, HomeScreenState::Options{.limiteRegisto = 400ms});
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        // Holds back the registration alone. All other requests are passed on to the simulator, so
        // the process and its queue behave as usual around the one missing reply.
        _amb.service.setHandler([this](const RecordedRequest &r) {
            if (r.bodyText().contains(QStringLiteral("REGISTER_LOG"))) {
                return ScriptedReply::stall();
            }
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
        DebugLines debug;
        Pulso pulso;
        QVERIFY(run(e->_enviarMesa()));
        QVERIFY2(pulso.maiorIntervalo() < 1000, qPrintable(QString::number(pulso.maiorIntervalo())));
        QCOMPARE(_dialogos.size(), 1);
        QVERIFY(_dialogos.constFirst().sucesso); // the dispatch went well
        QCOMPARE(_dialogos.constFirst().aviso,
                 QStringLiteral("O envio terminou, mas não foi possível registar o histórico agora."));
        QCOMPARE(debug.starting(QStringLiteral("Falha ao registar o histórico: ")).size(), 1);
        QVERIFY(ocioso(*e));
    }

    // Sends while another runs, on the real line, queue and service. Table 1's line is paced so
    // that its send lasts a few seconds.
    void oneSendPerTable_data()
    {
        QTest::addColumn<Simultaneo>("caso");
        QTest::newRow("same table twice") << Simultaneo::MesmaMesa;
        QTest::newRow("same process and table again") << Simultaneo::MesmoEnvio;
        QTest::newRow("table 1 and table 2 at once") << Simultaneo::AmbasAsMesas;
        QTest::newRow("selection changed during a send") << Simultaneo::OutraSelecao;
        QTest::newRow("logout during a table-1 send") << Simultaneo::Saida;
    }

    void oneSendPerTable()
    {
        QFETCH(Simultaneo, caso);
        if (!_linha) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        auto e = estado(1);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        const QString r01 = r01De(*e);
        // A third of the file per second gives about three seconds: 6000 characters go at 2000
        // bytes a second. The floor of 200 keeps a very small file from being paced too slowly;
        // 300 characters would take 1.5 s.
        const NullModem::PacedLine ritmo(std::max<int>(200, int(r01.size() / 3))); // about three seconds
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QSignalSpy criados(e.get(), &HomeScreenState::envioCriado);
        // Becomes null when the state is destroyed. The logout case uses it to show that the
        // running send does not keep the state alive.
        QPointer<HomeScreenState> vigia(e.get());

        // A QCoro task starts running when it is called and hands control back at its first wait.
        // The send is thus under way while the test goes on, and the task is kept to be run to its
        // end after the switch.
        QCoro::Task<> primeiro = e->_enviarMesa();
        QTRY_VERIFY(e->progressoEnvio());
        // Also a watching pointer: it must be null at the end of the test, when the send object
        // has to be gone along with its send. It is fetched by table and must be the same object
        // that the selected process shows.
        QPointer<EnvioMesa> envio = e->envioDaMesa(1);
        QVERIFY(envio && envio == e->envioDoSelecionado());
        QCOMPARE(envio->processoId(), 1001);
        QVERIFY(!e->podeEnviar());

        // Stays empty in the cases that start no second send, and is emptied again after a
        // refusal, so the common ending runs it only if it is still pending.
        std::optional<QCoro::Task<>> segundo;
        QString r01Segundo;
        switch (caso) {
        case Simultaneo::MesmaMesa:
        case Simultaneo::AmbasAsMesas: {
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
            // The sending flag and the progress belong to the selected process. With 1005 selected
            // the state looks idle and allows a send, although table 1 is still busy with 1001.
            QVERIFY(!e->enviando() && !e->progressoEnvio() && e->podeEnviar());
            r01Segundo = r01De(*e);
            std::optional<std::pair<qint64, int>> feito;
            const QMetaObject::Connection ouvir =
                connect(e.get(), &HomeScreenState::envioCriado, this, [&feito](EnvioMesa *envio) {
                    feito = {envio->processoId(), envio->mesa()};
                });
            escolher(*e, caso == Simultaneo::MesmaMesa ? 1 : 2);
            segundo.emplace(e->_enviarMesa());
            if (caso == Simultaneo::MesmaMesa) {
                // Refused before anything was opened.
                QVERIFY(run(std::move(*segundo), 1s));
                segundo.reset();
                QCOMPARE(avisos(avisosSpy),
                         QStringList{QStringLiteral("A Mesa 1 está a receber outro envio. Aguarde que termine.")});
                QCOMPARE(criados.size(), 1);
                // The table was refused, not the process. The operator may press again and choose
                // the other table.
                QVERIFY(e->podeEnviar());
            } else {
                // The choice opens once table 2's queue has been read, and that send may be over by
                // the time this wait sees it: its table and process were taken when it was made.
                QTRY_COMPARE(criados.size(), 2);
                QCOMPARE(feito, (std::optional<std::pair<qint64, int>>{{1005, 2}}));
            }
            // The handler writes to a local variable of this block, so it must be disconnected
            // before the block ends; a later signal would write to a variable that no longer
            // exists.
            disconnect(ouvir);
            break;
        }
        case Simultaneo::MesmoEnvio:
            // Back to the same process: its send shows, and a press does nothing at all.
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
            QVERIFY(e->enviando() && !e->podeEnviar());
            QVERIFY(run(e->_enviarMesa(), 1s));
            // The count is still the one from the first send: the second press ended before the
            // table dialog.
            QCOMPARE(_escolhas.size(), 1);
            break;
        case Simultaneo::OutraSelecao:
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
            QVERIFY(!e->enviando() && !e->progressoEnvio());
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
            // Its progress comes back with its process.
            QVERIFY(e->enviando() && e->progressoEnvio() && e->mesaEmEnvio() == 1);
            // Leaves 1005 selected, so the send of 1001 finishes while another process is on
            // screen. Its result must still be registered and shown under its own name.
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
            break;
        case Simultaneo::Saida:
            // Destroying the state is the logout. The first task is still pending and is run to
            // its end below: a file already on its way to the machine is finished and registered,
            // with nobody left to show a dialog to.
            e.reset();
            QVERIFY(!vigia);
            break;
        }

        QVERIFY(run(std::move(primeiro)));
        if (segundo) {
            QVERIFY(run(std::move(*segundo)));
        }
        // The first file went out whole and alone.
        QCOMPARE(_peer->readUntilQuiet(), GlassSerialService::r01ToBytes(r01));
        QList<std::pair<qint64, int>> registados;
        for (const JobServiceSimulator::RegistoLog &r : _amb.simulator.registos()) {
            QCOMPARE(r.resultado, QStringLiteral("SUCESSO"));
            registados.append({r.processoId, r.mesa});
        }
        // With two tables at work the order in which the sends finish is not fixed. The entries,
        // and the dialog titles below, are sorted so that the comparison does not depend on it.
        std::sort(registados.begin(), registados.end());
        QStringList envios;
        for (const EnvioResultadoDialogo &d : _dialogos) {
            envios << d.envio.value_or(QString());
        }
        envios.sort();
        switch (caso) {
        case Simultaneo::AmbasAsMesas:
            QVERIFY(_cupsd.waitForLastJob(kFila, 20000));
            QCOMPARE(_cupsd.captured(kFila), GlassPrinterService::_r01RawBytes(r01Segundo));
            QCOMPARE(registados, (QList<std::pair<qint64, int>>{{1001, 1}, {1005, 2}}));
            QCOMPARE(envios,
                     (QStringList{QStringLiteral("Processo 1001 — Mesa 1"), QStringLiteral("Processo 1005 — Mesa 2")}));
            break;
        case Simultaneo::Saida:
            QCOMPARE(registados, (QList<std::pair<qint64, int>>{{1001, 1}}));
            QVERIFY(_dialogos.isEmpty());
            break;
        default:
            QCOMPARE(registados, (QList<std::pair<qint64, int>>{{1001, 1}}));
            QCOMPARE(envios, QStringList{QStringLiteral("Processo 1001 — Mesa 1")});
            break;
        }
        // After the logout case there is no state left to ask.
        if (e) {
            QVERIFY(!e->envioDaMesa(1) && !e->envioDaMesa(2));
            QVERIFY(ocioso(*e));
        }
        QVERIFY(!envio); // gone with its send
    }

    // "Parar envio" half-way on a paced line: the worker lets the port go at once and the send is
    // registered as the operator's stop, with what the port had taken.
    void stopSend()
    {
        if (!_linha) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        auto e = estado(1);
        // Well beyond the virtual line's 4 KB queue.
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
        const QString r01 = r01De(*e);
        QVERIFY(r01.size() > 12000);
        const QString nome = *e->processoAberto()->detalhe()->r01Nome();
        // A quarter of the file per second makes the send last about four seconds, which leaves
        // ample time to stop it half-way.
        const NullModem::PacedLine ritmo(int(r01.size() / 4));
        // Taken before the send as the figure to return to. A higher count during the send shows
        // that the port is open, and the same count afterwards that it has been closed.
        const int ficheiros = NullModem::openFileCount();
        QCoro::Task<> envio = e->_enviarMesa();
        // Waits until bytes have left, so that the stop falls inside the file. Stopped earlier,
        // the sent count could be 0 and the check for a partial send would have nothing to show.
        QTRY_VERIFY(e->progressoEnvio() && e->progressoEnvio()->onLine > 0);
        QPointer<EnvioMesa> emCurso = e->envioDoSelecionado();
        QVERIFY(emCurso && emCurso->podeParar());
        QVERIFY(NullModem::openFileCount() > ficheiros);

        QElapsedTimer relogio;
        relogio.start();
        e->pararEnvio();
        // The stop is visible as soon as the call returns, before the worker has let go of the
        // port, so a second stop is no longer offered in the meantime.
        QVERIFY(emCurso->parado() && !emCurso->podeParar());
        // A hand-written wait, because QTRY polls in coarser steps and would blur the time
        // measured. Events are processed on each round so that the worker's result can arrive, and
        // five seconds bound the loop if the port stays open.
        while (NullModem::openFileCount() != ficheiros && relogio.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(500);
        }
        const qint64 ms = relogio.elapsed();
        QCOMPARE(NullModem::openFileCount(), ficheiros); // the port is closed
        qInfo("stop to port released: %lld ms", static_cast<long long>(ms));
        QVERIFY(run(std::move(envio)));

        QCOMPARE(_amb.simulator.registos().size(), 1);
        const JobServiceSimulator::RegistoLog registo = _amb.simulator.registos().constFirst();
        QCOMPARE(registo.resultado, QStringLiteral("ERRO"));
        // The groups are the file name, the bytes sent and the file's size. The expression covers
        // the whole observation from start to end, so any extra or missing text makes the match
        // fail.
        static const QRegularExpression forma(
            QStringLiteral("^Falha no envio do R01\\. Arquivo=(.+); BytesEnviados=(\\d+)/(\\d+); Erro=Envio "
                           "interrompido pelo operador\\.$"));
        const QRegularExpressionMatch m = forma.match(registo.observacao);
        QVERIFY2(m.hasMatch(), qPrintable(registo.observacao));
        QCOMPARE(m.captured(1), nome);
        QCOMPARE(m.captured(3).toLongLong(), r01.size());
        // What had left the port's queue when it stopped: part of the file, exactly what the far
        // end got.
        const qint64 enviados = m.captured(2).toLongLong();
        const qint64 recebidos = _peer->readUntilQuiet().size();
        QVERIFY2(enviados > 0 && enviados < r01.size() && enviados == recebidos,
                 qPrintable(QStringLiteral("%1 sent, %2 received").arg(enviados).arg(recebidos)));
        QCOMPARE(_dialogos.size(), 1);
        QCOMPARE(_dialogos.constFirst().titulo, QStringLiteral("Envio parado"));
        QCOMPARE(_dialogos.constFirst().mensagem, AppLocalizationsPt().sendStoppedHeadline());
        QVERIFY(ocioso(*e));
    }

    // The result's headline says what happened to a table-1 send; when part of the file reached
    // the port and the send did not complete, the dialog says how much (exactly what the far end
    // got) and what to do.
    void resultHeadlines_data()
    {
        // parcial is true where the send breaks off after some bytes have gone. It is false for a
        // success, where nothing is missing, and for a busy port, where nothing was sent.
        QTest::addColumn<Desfecho>("desfecho");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("parcial");

        const AppLocalizationsPt pt;
        QTest::newRow("success") << Desfecho::Sucesso << pt.sendCompleted() << pt.serialSendSuccess(NullModem::port())
                                 << false;
        QTest::newRow("stopped by the operator")
            << Desfecho::Parado << pt.sendStopped() << pt.sendStoppedHeadline() << true;
        QTest::newRow("port held by another program")
            << Desfecho::PortaOcupada << pt.sendFailed() << pt.portBusyHeadline(NullModem::port()) << false;
        QTest::newRow("line failure") << Desfecho::Linha << pt.sendFailed() << pt.serialSendFailed() << true;
        QTest::newRow("time limit") << Desfecho::TempoLimite << pt.sendFailed() << pt.serialTimeLimitHeadline() << true;
    }

    void resultHeadlines()
    {
        QFETCH(Desfecho, desfecho);
        QFETCH(QString, titulo);
        QFETCH(QString, mensagem);
        QFETCH(bool, parcial);
        if (!_linha) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        HomeScreenState::Options options;
        if (desfecho == Desfecho::TempoLimite) {
            options.limiteEnvio = 1000ms; // and the line time at 115200 baud, about a second
        }
        auto e = estado(1, options);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
        const qint64 total = r01De(*e).size();
        QVERIFY(total > 12000);

        std::optional<NullModem::PacedLine> ritmo;
        // Stopping needs a line that is still busy, so the file is spread over about four seconds.
        // For the time limit, 2000 bytes a second for roughly two and a half seconds is about 5000
        // bytes, less than half of a file of over 12000.
        if (desfecho == Desfecho::Parado || desfecho == Desfecho::TempoLimite) {
            ritmo.emplace(desfecho == Desfecho::Parado ? int(total / 4) : 2000);
        }
        std::optional<NullModem::PortHeldElsewhere> ocupada;
        if (desfecho == Desfecho::PortaOcupada) {
            ocupada.emplace();
            QVERIFY(ocupada->held());
        }
        std::optional<NullModem::VanishingLine> desaparece;
        if (desfecho == Desfecho::Linha) {
            // A missing facility fails the test here and does not skip it, so the line-failure row
            // cannot drop out of the run unnoticed.
            QVERIFY(NullModem::VanishingLine::available());
            desaparece.emplace(700);
        }
        QCoro::Task<> envio = e->_enviarMesa();
        if (desfecho == Desfecho::Parado) {
            QTRY_VERIFY(e->progressoEnvio() && e->progressoEnvio()->onLine > 0);
            e->pararEnvio();
        }
        QVERIFY(run(std::move(envio)));
        // Counted before the three line conditions below are lifted, so the figure belongs to the
        // line as the send met it.
        const qint64 recebidos = _peer->readUntilQuiet().size();
        ritmo.reset();
        ocupada.reset();
        desaparece.reset();

        QCOMPARE(_dialogos.size(), 1);
        const EnvioResultadoDialogo &dialogo = _dialogos.constFirst();
        QCOMPARE(dialogo.titulo, titulo);
        QCOMPARE(dialogo.mensagem, mensagem);
        QCOMPARE(_amb.simulator.registos().size(), 1);
        // Fits both forms of the observation, "Bytes=" after a success and "BytesEnviados=" after
        // a failure, and takes the first number. From "BytesEnviados=5120/20480" it reads 5120,
        // the sent part and not the size.
        static const QRegularExpression contagem(QStringLiteral("Bytes(?:Enviados)?=(\\d+)"));
        const QRegularExpressionMatch m = contagem.match(_amb.simulator.registos().constFirst().observacao);
        QVERIFY(m.hasMatch());
        const qint64 registados = m.captured(1).toLongLong();
        // What was registered is what reached the far end, whatever the outcome.
        QCOMPARE(registados, recebidos);
        if (parcial) {
            QVERIFY2(registados > 0 && registados < total, qPrintable(QString::number(registados)));
            const AppLocalizationsPt pt;
            QCOMPARE(dialogo.parcial,
                     pt.partialSend(registados, total) + QLatin1Char(' ') + pt.partialFileInstruction());
            // "Detalhes" keeps the registered message.
            QVERIFY(dialogo.detalhes);
            QCOMPARE(dialogo.detalhes->mensagemRegistada, _amb.simulator.registos().constFirst().observacao);
        } else {
            QCOMPARE(dialogo.parcial, std::nullopt);
        }
        QVERIFY(ocioso(*e));
    }

    // When a send ends, its process's log is read again, but only if that process is still the
    // open one. Here 1005 has been opened meanwhile, so neither process may get another LOG
    // request.
    void logNotReloadedForAnotherSelection()
    {
        auto e = estado(2, {}, configMesas(115200, QString()));
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        // Holds the send in its last step for half a second, which gives the time to open 1005
        // before the send ends.
        _amb.simulator.setAtraso(QStringLiteral("REGISTER_LOG"), 500ms);
        QCoro::Task<> envio = e->_enviarMesa();
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
        // Counts the LOG requests for one process; each comparison adds 1 when it holds and 0 when
        // it does not.
        auto logsDe = [this](qint64 id) {
            int n = 0;
            for (const JobServiceSimulator::Job &j : _amb.jobs(QStringLiteral("LOG"))) {
                n += j.inteiro(QStringLiteral("ProcessoId")) == id;
            }
            return n;
        };
        // Counted after 1005 is open, because opening it asks for its log once. From here on any
        // increase would come from the end of the send.
        const int logs1001 = logsDe(1001);
        const int logs1005 = logsDe(1005);
        // A reload starts inside the send's last step and shows at once as a send-log change.
        QSignalSpy log(e->processoAberto().get(), &ProcessoAberto::logChanged);
        QVERIFY(run(std::move(envio)));
        QCOMPARE(_amb.simulator.registos().size(), 1);
        QCOMPARE(_dialogos.size(), 1);
        QVERIFY(log.isEmpty());
        QVERIFY(!e->processoAberto()->carregandoLog());
        QCOMPARE(logsDe(1001), logs1001);
        QCOMPARE(logsDe(1005), logs1005);
    }

    void interleavings_data()
    {
        QTest::addColumn<Intercalacao>("caso");
        QTest::addColumn<QString>("operacao"); // the request that is slowed down
        QTest::newRow("logout during a send") << Intercalacao::SaidaDuranteEnvio << QStringLiteral("REGISTER_LOG");
        QTest::newRow("selection during DETAIL") << Intercalacao::SelecaoDuranteDetail << QStringLiteral("DETAIL");
        QTest::newRow("selection during R01") << Intercalacao::SelecaoDuranteR01 << QStringLiteral("R01");
        QTest::newRow("selection during SVG.CHAPA") << Intercalacao::SelecaoDuranteSvg << QStringLiteral("SVG.CHAPA");
        QTest::newRow("selection during LOG") << Intercalacao::SelecaoDuranteLog << QStringLiteral("LOG");
        QTest::newRow("settings saved during a list load")
            << Intercalacao::ConfiguracaoDuranteLista << QStringLiteral("WAITING");
    }

    void interleavings()
    {
        QFETCH(Intercalacao, caso);
        QFETCH(QString, operacao);
        auto e = estado(2, {}, configMesas(115200, QString()));
        _amb.simulator.setAtraso(operacao, 300ms);
        // True once the service has received the slowed request. The tests act at that moment, so
        // the interruption falls while the reply is outstanding and not before the request was
        // made.
        const auto pedidoChegou = [this, &operacao] { return !_amb.jobs(operacao).isEmpty(); };

        switch (caso) {
        case Intercalacao::SaidaDuranteEnvio: {
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
            QPointer<HomeScreenState> vigia(e.get());
            QCoro::Task<> envio = e->_enviarMesa();
            QTRY_VERIFY(pedidoChegou());
            e.reset(); // logout
            QVERIFY(!vigia);
            QVERIFY(run(std::move(envio)));
            // The registration still reached the service; nothing was shown afterwards.
            QCOMPARE(_amb.simulator.registos().size(), 1);
            QVERIFY(_dialogos.isEmpty());
            break;
        }
        case Intercalacao::ConfiguracaoDuranteLista: {
            const AppConfig nova =
                e->config().copyWith(e->config().utilizador(), AppConfig::Changes{.portaCom = QStringLiteral("COM9")});
            e->setAbrirDialogo([nova](AppConfig) -> QCoro::Task<std::optional<AppConfig>> { co_return nova; });
            // estado() has already loaded the list, so the old simulator holds a WAITING request
            // and pedidoChegou would be true at once. A new one starts with none, but it also has
            // no delay, which is why the delay is set again below.
            _amb.simulator = JobServiceSimulator(); // fresh job list
            QVERIFY(_amb.start());
            _amb.simulator.setAtraso(operacao, 300ms);
            QCoro::Task<> lista = e->_carregarPendentes();
            QTRY_VERIFY(pedidoChegou());
            // The settings are saved while the list reply is still on its way. When the load ends
            // it must bring its rows in without putting back the configuration it started with.
            QVERIFY(run(e->_abrirConfiguracao()));
            QVERIFY(run(std::move(lista)));
            QCOMPARE(e->config().portaCom(), QStringLiteral("COM9")); // the saved settings stay in use
            QCOMPARE(e->processos().size(), 6);
            QVERIFY(!e->carregandoPendentes());
            break;
        }
        default: {
            QCoro::Task<> a = e->_carregarDetalhe(linhaDe(*e, 1001));
            QTRY_VERIFY(pedidoChegou());
            // The second selection runs to its end first, then the overtaken load of 1001 is
            // finished as well. Only after both have ended can the checks show that the older one
            // did not overwrite the newer.
            QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
            QVERIFY(run(std::move(a)));
            QCOMPARE(e->processoAberto()->processoId(), 1005);
            QCOMPARE(e->processoAberto()->detalhe()->processoId(), 1005);
            QVERIFY(e->processoAberto()->detalhe()->r01Valido());
            QVERIFY(!e->processoAberto()->erroR01() && !e->processoAberto()->erroLog());
            // The load goes through DETAIL, R01, SVG.CHAPA and LOG in turn, and the cache keeps
            // what had arrived before the change of selection. Interrupted at DETAIL there is
            // nothing; at R01, a detail without content; at SVG.CHAPA, the content but no
            // drawings; at LOG, the drawings but no log.
            const std::optional<ProcessoDetalhe> de1001 = e->detalheEmCache(1001);
            // What arrived for 1001 after 1005 was selected is neither shown nor cached.
            if (caso == Intercalacao::SelecaoDuranteDetail) {
                QVERIFY(!de1001);
            }
            if (caso == Intercalacao::SelecaoDuranteR01) {
                QVERIFY(de1001 && !de1001->r01Conteudo());
            }
            if (caso == Intercalacao::SelecaoDuranteSvg) {
                QVERIFY(de1001 && de1001->r01Conteudo() && de1001->chapaSvgs().isEmpty());
            }
            if (caso == Intercalacao::SelecaoDuranteLog) {
                QVERIFY(de1001 && !de1001->chapaSvgs().isEmpty() && !e->logsEmCache(1001));
            }
            break;
        }
        }
    }

    // A request the service never answers leaves the UI thread free.
    void stoppedServiceDoesNotBlock()
    {
        auto e = estado(1, HomeScreenState::Options{.clientTimeout = 1500ms});
        // Set after estado() has loaded the list, so the silence begins with the history request.
        // The 1500 ms client timeout is then what ends the call.
        _amb.service.setHandler([](const RecordedRequest &) { return ScriptedReply::stall(); });
        Pulso pulso;
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QVERIFY(run(e->_carregarHistorico()));
        QCOMPARE(avisos(avisosSpy), QStringList{QStringLiteral("Não foi possível concluir a operação.")});
        QVERIFY(pulso.ticks() > 10);
        QVERIFY2(pulso.maiorIntervalo() < 1000, qPrintable(QString::number(pulso.maiorIntervalo())));
        // A timeout gives a passing notice and must not put the workspace into its blocked state.
        QVERIFY(!e->mensagemBloqueio());
    }
};

// A core application is enough, as the dialogs are scripted and no window is opened. It is created
// before the test object, whose members rely on a running Qt application, and so is destroyed
// after it. The exit code is the number of failed tests.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstHomeStateSend t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_home_state_send.moc"
