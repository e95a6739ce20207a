// Faults through the workspace state, one table: every way the job service can fail, for every
// load and for the registration of a send, and the ways table 1's port and table 2's printer
// fail. For each: what the operator is shown (or silence where the load is optional), every
// flag back to idle, the next attempt working again, and the UI thread never held up.
// Runs inside with-null-modem, beside a private cupsd.
#include "workspace_test_support.h"

#include "l10n/app_localizations_pt.h"
#include "support/cups/private_cupsd.h"
#include "support/pulso_ui.h"
#include "support/serial/null_modem.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

using namespace WorkspaceTest;

namespace {

// Runs the workspace state against a job service, a serial line and a print server that are made
// to fail, one combination per table row. Both tests start from preparado(), which leaves process
// 1001 open with a valid R01, then inject one fault and run the action through executar().
// Afterwards they compare dialogs, notices and debug lines with what that action should show, and
// check that the state is idle. serviceFaults breaks the service's answers, while sendFaults
// leaves the service working and breaks the port or the queue. The print server and the far end of
// the line are shared by the rows, so a row that disturbs them has to restore them.
enum class Carga { Lista, Detalhe, R01, SvgChapa, Log, Historico, Registo };
enum class Falha { Parado, Fault500, Html404, Pausa, Gotejamento, Utf8Invalido, Redirecionamento, CorteAMeio };
// The first four values concern table 1's serial line and the others table 2's queue. sendFaults
// lists the serial ones by name in mesa1, so a new serial fault has to be added there too, or it
// would be sent to table 2.
enum class Envio {
    PortaInexistente,
    PortaRecusada,
    PortaDesaparece,
    LinhaPresa,
    CupsParado,
    CupsCongelado,
    FilaRecusa,
    FilaInexistente
};

// The same name is used to create the queue, to configure table 2's printer and to check the
// destination reported, so these cannot drift apart.
const QString kFila = QStringLiteral("Mesa2");

constexpr qint64 kMaiorPausaMs = 50;

// The UI thread's longest hold-up in a cell. Checked in the normal build; instrumented code runs
// several times slower and unevenly (a TLS handshake of the test's own service on this thread
// took over 150 ms), so there it is only reported.
void verificarPausa(qint64 pausa)
{
#if defined(__SANITIZE_ADDRESS__)
    if (pausa > kMaiorPausaMs) {
        qInfo("UI thread held for %lld ms (instrumented build: not checked)", static_cast<long long>(pausa));
    }
#else
    // A failing QVERIFY2 returns from this helper alone, not from the test that called it. Callers
    // that must not go on ask QTest::currentTestFailed().
    QVERIFY2(pausa <= kMaiorPausaMs, qPrintable(QStringLiteral("UI thread held for %1 ms").arg(pausa)));
#endif
}

// Looks for the operation's name as the whole text of an element, with the brackets either literal
// or escaped. Because the brackets are part of the match, ">LOG<" is not found inside
// ">REGISTER_LOG<".
bool pedidoDe(const RecordedRequest &r, Carga carga)
{
    // Each Carga value needs an entry here. For a missing one value() returns an empty array, and
    // the search for "><" would then match nearly any request with two adjacent tags.
    static const QHash<Carga, QByteArray> palavras{
        {Carga::Lista, "WAITING"},       {Carga::Detalhe, "DETAIL"}, {Carga::R01, "R01"},
        {Carga::SvgChapa, "SVG.CHAPA"},  {Carga::Log, "LOG"},        {Carga::Historico, "HISTORY"},
        {Carga::Registo, "REGISTER_LOG"}};
    const QByteArray p = palavras.value(carga);
    return r.body.contains(">" + p + "<") || r.body.contains("&gt;" + p + "&lt;");
}

} // namespace

// addColumn and QFETCH carry these enums through QVariant, which needs them declared as metatypes.
// The macro has to stand at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Carga)
Q_DECLARE_METATYPE(Falha)
Q_DECLARE_METATYPE(Envio)

class TstHomeStateFaults final : public QObject {
    Q_OBJECT

    Ambiente _amb;
    // Started once in initTestCase and used by all rows. sendFaults stops, pauses or reconfigures
    // it and puts it back before its checks.
    PrivateCupsd _cupsd;
    // Whether the virtual serial line is there. Without it sendFaults is skipped, whereas
    // serviceFaults still runs, since its sends go to table 2.
    bool _linha = false;
    std::optional<NullModem::Peer> _peer; // the far end of table 1's line
    // The table the simulated operator picks when asked. It is read at the moment of asking, so a
    // test may change it after the state has been built.
    int _mesa = 2;
    // Result dialogs the state asked to show, in order. init() empties the list, and serviceFaults
    // does so again before its second attempt.
    QList<EnvioResultadoDialogo> _dialogos;
    const AppLocalizationsPt _pt;

    // Keeps the user and the rest of the environment's configuration and replaces just table 1's
    // port and table 2's printer.
    AppConfig configMesas(const QString &porta, const QString &impressora) const
    {
        return _amb.config().copyWith(_amb.config().utilizador(),
                                      AppConfig::Changes{.portaCom = porta, .impressoraMesa2 = impressora});
    }

    // A workspace with the list loaded and process 1001 shown whole. Each service exchange is
    // bounded by 1 s instead of 30 s.
    std::unique_ptr<HomeScreenState> preparado(AppConfig config = {})
    {
        // carregarAoAbrir is off so that the list load happens under the test's control below, not
        // by itself on construction.
        HomeScreenState::Options options{.clientTimeout = 1s, .limiteEnvio = 1500ms, .carregarAoAbrir = false};
        // Whatever wait the state asks for lasts 5 ms here, so an action that tries several times
        // does not add real waiting to every row.
        options.esperar = [](std::chrono::milliseconds) -> QCoro::Task<> { return QCoro::sleepFor(5ms); };
        // A default-constructed config stands for the working setup: the null-modem port for table
        // 1 and the existing queue for table 2.
        auto e = std::make_unique<HomeScreenState>(
            config == AppConfig() ? configMesas(NullModem::port(), kFila) : config, options);
        e->setEscolherMesa([this](qint64, AppConfig) -> QCoro::Task<std::optional<int>> { co_return _mesa; });
        e->setMostrarResultado([this](EnvioResultadoDialogo d) -> QCoro::Task<> {
            _dialogos.append(d);
            co_return;
        });
        // QVERIFY expands to a plain return and cannot be used in a function that returns a value,
        // so a failed preparation aborts the run through qFatal.
        if (!run(e->_carregarPendentes()) || e->processos().isEmpty()) {
            qFatal("list load failed");
        }
        // The three conditions are checked in this order because the detail must exist before its
        // R01 can be asked about. The tests later dereference this detail without checking again.
        if (!run(e->_carregarDetalhe(linhaDe(*e, 1001))) || !e->processoAberto()->detalhe()
            || !e->processoAberto()->detalhe()->r01Valido()) {
            qFatal("detail of 1001 failed");
        }
        return e;
    }

    // Builds the broken answer to one request. The faults that damage a reply start from the
    // simulator's correct one, so the damage is the single thing wrong with it.
    ScriptedReply falhaPara(Falha falha, const RecordedRequest &r)
    {
        // Calling the simulator also makes it process the request. A registration whose reply is
        // then damaged has therefore reached the simulator, although the client cannot read the
        // answer.
        const auto valida = [&] {
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        };
        switch (falha) {
        case Falha::Fault500:
            return ScriptedReply::soapFault(QStringLiteral("Erro interno do serviço."));
        case Falha::Html404:
            return ScriptedReply::html(404, "<html><body><h1>404 Not Found</h1></body></html>");
        case Falha::Pausa:
            return ScriptedReply::stall();
        case Falha::Gotejamento: // far slower than the bound allows for the whole exchange
            return ScriptedReply::trickle(valida(), 100ms, 1);
        case Falha::Utf8Invalido: {
            ScriptedReply reply = valida();
            // Inserted just before the last tag, so the markup stays well formed and the encoding
            // alone is wrong: 0xC3 needs a continuation byte after it, which 0x28 is not, and 0xFF
            // does not occur in UTF-8.
            reply.body.insert(reply.body.lastIndexOf('<'), "\xC3\x28\xFF");
            return reply;
        }
        case Falha::Redirecionamento:
            // The target is the service's own address, so a client that followed the redirect
            // would come back to the same handler and be redirected again.
            return ScriptedReply::redirect(302, _amb.service.url().toString().toUtf8());
        case Falha::CorteAMeio: {
            ScriptedReply reply = valida();
            // The cut is at half the body: for a reply of 900 bytes the limit passed is 450.
            return ScriptedReply::cutShort(reply, reply.body.size() / 2);
        }
        case Falha::Parado:
            // serviceFaults stops the whole service for this value and does not come here. The
            // reset below gives the function a defined result for it all the same.
            break;
        }
        return ScriptedReply::resetWithoutAnswer();
    }

    // Runs the load (or the send whose registration is the case) once.
    void executar(HomeScreenState &e, Carga carga)
    {
        switch (carga) {
        case Carga::Lista:
            QVERIFY(run(e._carregarPendentes()));
            break;
        case Carga::Detalhe:
            // preparado() has already loaded 1001, and a failed reload of a process held in the
            // cache is silent. A process not read before is needed for the failure to be shown.
            QVERIFY(run(e._carregarDetalhe(linhaDe(e, 1005)))); // not cached yet
            break;
        case Carga::R01:
            QVERIFY(run(e.processoAberto()->_carregarR01Opcional()));
            break;
        case Carga::SvgChapa:
            // Needs an open process with a detail, since the detail is dereferenced to be passed
            // along. preparado() guarantees both.
            QVERIFY(run(e.processoAberto()->_carregarSvgChapasOpcional(*e.processoAberto()->detalhe())));
            break;
        case Carga::Log:
            QVERIFY(run(e.processoAberto()->_carregarLogOpcional()));
            break;
        case Carga::Historico:
            QVERIFY(run(e._carregarHistorico()));
            break;
        case Carga::Registo:
            // A registration has no action of its own, so the whole send runs: the table is
            // chosen, the R01 dispatched, the outcome registered and the dialog shown.
            QVERIFY(run(e._enviarMesa()));
            // This reading is not covered by the task awaited above. Without the wait,
            // verificarOcioso() could still find carregandoLog() set.
            QTRY_VERIFY(!e.processoAberto()->carregandoLog()); // the send log is read again after a send
            break;
        }
    }

    // The checks return from this helper alone when they fail, so the caller has to ask
    // currentTestFailed() before it relies on the state being idle.
    void verificarOcioso(const HomeScreenState &e)
    {
        QVERIFY(!e.carregandoPendentes());
        if (const ProcessoAberto *a = e.processoAberto().get()) { // none after a list load
            QVERIFY(!a->carregandoDetalhe());
            QVERIFY(!a->carregandoR01());
            QVERIFY(!a->carregandoLog());
        }
        QVERIFY(!e.enviando());
        QVERIFY(!e.confirmandoEnvio());
        QVERIFY(!e.envioEmCursoChave());
        QVERIFY(!e.mensagemBloqueio());
    }

private slots:
    // The serial peer is opened just when the line exists, but the print server is required in
    // either case because registrations in serviceFaults go through table 2's queue.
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

    // Runs before each row. Bytes left on the line by an earlier row are thrown away, since
    // sendFaults compares the number received with the number reported.
    void init()
    {
        QVERIFY(_amb.start());
        _dialogos.clear();
        _mesa = 2;
        if (_peer) {
            _peer->discard();
        }
    }

    // Crosses the seven loads with the eight faults, giving 56 rows with names such as "LOG,
    // redirect".
    void serviceFaults_data()
    {
        QTest::addColumn<Carga>("carga");
        QTest::addColumn<Falha>("falha");
        const QList<std::pair<const char *, Carga>> cargas{
            {"list", Carga::Lista},          {"DETAIL", Carga::Detalhe}, {"R01", Carga::R01},
            {"SVG.CHAPA", Carga::SvgChapa},  {"LOG", Carga::Log},        {"HISTORY", Carga::Historico},
            {"REGISTER_LOG", Carga::Registo}};
        const QList<std::pair<const char *, Falha>> falhas{
            {"service down", Falha::Parado},       {"HTTP 500 fault", Falha::Fault500},
            {"HTML 404", Falha::Html404},          {"stall past the bound", Falha::Pausa},
            {"trickle", Falha::Gotejamento},       {"invalid UTF-8", Falha::Utf8Invalido},
            {"redirect", Falha::Redirecionamento}, {"closed mid-reply", Falha::CorteAMeio}};
        for (const auto &[nomeCarga, carga] : cargas) {
            for (const auto &[nomeFalha, falha] : falhas) {
                QTest::addRow("%s, %s", nomeCarga, nomeFalha) << carga << falha;
            }
        }
    }

    // Two attempts in one row: the first under the fault, with its exact visible result, and the
    // second against a working service on the same state object, to show that nothing was left
    // stuck.
    void serviceFaults()
    {
        QFETCH(Carga, carga);
        QFETCH(Falha, falha);
        auto e = preparado();
        // Copies taken before the fault, to tell later whether a failed load altered what was
        // already on screen.
        const std::optional<ProcessoDetalhe> antes = e->processoAberto()->detalhe();
        const int processos = int(e->processos().size());

        // The service is stopped after preparado(), which needed it to load the list and the
        // detail.
        if (falha == Falha::Parado) {
            _amb.service.stop();
        } else {
            // Requests of other operations are still answered properly. This lets a send run
            // normally up to its registration and keeps the effect of the fault confined to the
            // load under test.
            _amb.service.setHandler([this, carga, falha](const RecordedRequest &r) {
                if (pedidoDe(r, carga)) {
                    return falhaPara(falha, r);
                }
                const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
                return ScriptedReply::raw(s.status, s.contentType, s.body);
            });
        }
        DebugLines debug;
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        // Held in an optional so that it can be ended right after the load. The longest pause is
        // read first, and the comparisons below are not measured.
        std::optional<Pulso> pulso{std::in_place};
        executar(*e, carga);
        const qint64 pausa = pulso->maiorPausa();
        pulso.reset();

        // What each load shows when it fails.
        QStringList esperados;
        switch (carga) {
        case Carga::Lista:
            esperados << _pt.refreshFailed();
            QCOMPARE(e->processos().size(), processos); // the list shown stays
            break;
        case Carga::Detalhe:
            esperados << _pt.detailLoadFailed();
            // The open process has already moved on to 1005, so the detail must be empty and not
            // the one left over from 1001.
            QVERIFY(!e->processoAberto()->detalhe());
            QCOMPARE(e->processoAberto()->processoId(), 1005);
            break;
        case Carga::R01:
            QCOMPARE(e->processoAberto()->erroR01(), _pt.tabLoadFailed());
            QCOMPARE(e->processoAberto()->detalhe(), antes); // the R01 already shown stays
            break;
        case Carga::SvgChapa: // optional drawings: a debug line only
            // Exactly one line is expected for the process, not one for each sheet whose drawing
            // could not be read.
            QCOMPARE(debug.starting(QStringLiteral("SVG.CHAPA indisponível para o processo 1001: ")).size(), 1);
            QCOMPARE(e->processoAberto()->detalhe(), antes);
            break;
        case Carga::Log:
            QCOMPARE(e->processoAberto()->erroLog(), _pt.tabLoadFailed());
            break;
        case Carga::Historico:
            esperados << _pt.operationFailed();
            break;
        case Carga::Registo: {
            // The R01 itself was printed, so the dialog reports success and carries the failed
            // registration as a warning.
            QCOMPARE(_dialogos.size(), 1);
            EnvioResultadoDialogo dialogo = _dialogos.constFirst();
            const QString prefixo = QStringLiteral("Falha ao registar o histórico: ");
            const QStringList linhas = debug.starting(prefixo);
            QCOMPARE(linhas.size(), 1);
            // "Detalhes" holds the registration's error as the log has it, beside what was sent.
            QVERIFY(dialogo.detalhes.has_value());
            // Cutting the prefix off the debug line leaves the bare error text, which must be the
            // same text the dialog's details hold.
            QCOMPARE(dialogo.detalhes->erroRegisto, std::optional<QString>(linhas.constFirst().mid(prefixo.size())));
            QCOMPARE(dialogo.detalhes->mesa, 2);
            QCOMPARE(dialogo.detalhes->destino, kFila);
            QCOMPARE(dialogo.detalhes->bytesEnviados, std::optional<qint64>(dialogo.detalhes->bytesTotal));
            QVERIFY(dialogo.detalhes->mensagemRegistada.startsWith(QStringLiteral("R01 enviado por impressora. ")));
            // The details were checked field by field above. They and the two fields below are
            // cleared so that the rest of the dialog can be compared as one value.
            dialogo.detalhes.reset();
            // Where the job then stands is followed elsewhere; here only the registration's fault.
            dialogo.estadoTrabalho.reset();
            dialogo.processoId = 0;
            // The additional parentheses keep the commas inside the braces from being taken as
            // separators of the macro's arguments.
            QCOMPARE(dialogo,
                     (EnvioResultadoDialogo{true, _pt.sendCompleted(), _pt.printerSendSuccess(kFila),
                                            _pt.sendLogNotRegistered(), std::nullopt, _pt.sendOfProcess(1001, 2)}));
            break;
        }
        }
        // For R01, drawings, send log and registration esperados is still empty, so this also
        // proves that those failures queue no notice.
        QCOMPARE(avisos(avisosSpy), esperados);
        verificarOcioso(*e);
        verificarPausa(pausa);
        // verificarOcioso() and verificarPausa() cannot end this function when they fail. Stopping
        // here keeps the second attempt from piling further errors on the first.
        if (QTest::currentTestFailed()) {
            return;
        }

        // Once the service answers again, the same action works and shows no failure.
        if (falha == Falha::Parado) {
            return; // a stopped service comes back on another address
        }
        servirSimulador(_amb.service, _amb.simulator);
        // Emptied so that the checks below see the second attempt's dialogs and notices and not
        // those of the failure.
        _dialogos.clear();
        avisosSpy.clear();
        executar(*e, carga);
        verificarOcioso(*e);
        if (const ProcessoAberto *a = e->processoAberto().get()) {
            QVERIFY(!a->erroR01());
            QVERIFY(!a->erroLog());
        }
        switch (carga) {
        case Carga::Detalhe:
            QVERIFY(e->processoAberto()->detalhe() && e->processoAberto()->detalhe()->r01Valido());
            break;
        case Carga::SvgChapa:
            QVERIFY(!e->processoAberto()->detalhe()->chapaSvgs().isEmpty());
            break;
        case Carga::Historico:
            QCOMPARE(avisos(avisosSpy), QStringList{_pt.historyUpdated()});
            break;
        case Carga::Registo:
            QCOMPARE(_dialogos.size(), 1);
            // Success without a warning means that this time the registration went through as
            // well.
            QVERIFY(_dialogos.constFirst().sucesso && !_dialogos.constFirst().aviso);
            break;
        default:
            break;
        }
        // The history load announces its success, checked above. The other actions must stay
        // silent when they work.
        if (carga != Carga::Historico) {
            QVERIFY(avisosSpy.isEmpty());
        }
    }

    void sendFaults_data()
    {
        QTest::addColumn<Envio>("envio");
        QTest::newRow("table 1, port missing") << Envio::PortaInexistente;
        QTest::newRow("table 1, port refused") << Envio::PortaRecusada;
        QTest::newRow("table 1, port vanished mid-write") << Envio::PortaDesaparece;
        QTest::newRow("table 1, line stalled") << Envio::LinhaPresa;
        QTest::newRow("table 2, queue rejecting") << Envio::FilaRecusa;
        QTest::newRow("table 2, queue missing") << Envio::FilaInexistente;
        QTest::newRow("table 2, cupsd down") << Envio::CupsParado;
        QTest::newRow("table 2, cupsd not answering") << Envio::CupsCongelado;
    }

    // A dispatch that fails: the failure dialog, the failure registered, nothing left running.
    void sendFaults()
    {
        // The faults are injected at three moments: through the configuration before preparado(),
        // on the line or print server just before the send, and all of them are undone before the
        // first comparison.
        QFETCH(Envio, envio);
        if (!_linha) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        QString porta = NullModem::port();
        QString fila = kFila;
        if (envio == Envio::PortaInexistente) {
            porta = QStringLiteral("/dev/ttyZT9");
        }
        if (envio == Envio::PortaRecusada) {
            porta = NullModem::refusedPort();
        }
        if (envio == Envio::FilaInexistente) {
            fila = QStringLiteral("MesaInexistente");
        }
        // The two bad ports and the unknown queue are part of the configuration. Loading the list
        // and the detail does not touch them, so the preparation still succeeds.
        auto e = preparado(configMesas(porta, fila));
        const bool mesa1 = envio == Envio::PortaInexistente || envio == Envio::PortaRecusada
                           || envio == Envio::PortaDesaparece || envio == Envio::LinhaPresa;
        // The length of the R01, against which the reported total and the partial counts are
        // compared.
        const qsizetype total = e->processoAberto()->detalhe()->r01Conteudo()->size();
        // The table chooser installed by preparado() reads this member when the send asks for a
        // table, so setting it now is early enough.
        _mesa = mesa1 ? 1 : 2;

        // The line is held for as long as this object exists, hence the optional: it is filled
        // after the preparation and reset once the send has ended.
        std::optional<NullModem::HeldLine> presa;
        if (envio == Envio::LinhaPresa) {
            presa.emplace();
        }
        std::optional<NullModem::VanishingLine> desaparece;
        if (envio == Envio::PortaDesaparece) {
            QVERIFY(NullModem::VanishingLine::available());
            // The port goes away after 512 bytes. A file no longer than that could get through
            // whole, and there would be no partial send to observe.
            QVERIFY(total > 512);
            desaparece.emplace(512);
        }
        if (envio == Envio::FilaRecusa) {
            // The queue still exists but takes no jobs, which is a different failure from the
            // missing queue configured above.
            QVERIFY(_cupsd.run(QStringLiteral("cupsreject"), {kFila}));
        }
        if (envio == Envio::CupsParado) {
            _cupsd.stop();
        }
        if (envio == Envio::CupsCongelado) {
            // A paused server does not reply, unlike the stopped one, so the send has to end by a
            // time limit or by the spooler giving up.
            QVERIFY(_cupsd.pause());
        }
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        std::optional<Pulso> pulso{std::in_place};
        // Registo means a complete send. The job service works here, so it is the dispatch that
        // fails and the failure that gets registered.
        executar(*e, Carga::Registo);
        const qint64 pausa = pulso->maiorPausa();
        pulso.reset();
        // Everything is put back before the comparisons because a failing QCOMPARE leaves the
        // function at once, and the next rows would then inherit a held line or a crippled print
        // server.
        presa.reset();
        desaparece.reset();
        if (envio == Envio::FilaRecusa) {
            QVERIFY(_cupsd.run(QStringLiteral("cupsaccept"), {kFila}));
        }
        if (envio == Envio::CupsCongelado) {
            QVERIFY(_cupsd.resume());
        }
        if (envio == Envio::CupsParado) {
            QVERIFY2(_cupsd.start(), qPrintable(_cupsd.errorString()));
            // A restarted server needs the same steps as in initTestCase: it is made current again
            // and gets its queue again.
            _cupsd.makeCurrent();
            QVERIFY2(_cupsd.addQueue(kFila), qPrintable(_cupsd.errorString()));
        }

        // One send must leave one registration and one dialog. With the simulator renewed by
        // init(), these counts belong to this row alone.
        QCOMPARE(_amb.simulator.registos().size(), 1);
        const JobServiceSimulator::RegistoLog registo = _amb.simulator.registos().constFirst();
        QCOMPARE(_dialogos.size(), 1);
        // "Detalhes": the message byte for byte as the service received it, the port or printer
        // and the count it names.
        EnvioResultadoDialogo dialogo = _dialogos.constFirst();
        // Checked first because the details are dereferenced on the next line.
        QVERIFY(dialogo.detalhes.has_value());
        const DetalhesEnvio detalhes = *dialogo.detalhes;
        QCOMPARE(detalhes.mensagemRegistada.toUtf8(), registo.observacao.toUtf8());
        QCOMPARE(detalhes.destino, registo.porta);
        QCOMPARE(detalhes.mesa, _mesa);
        QCOMPARE(detalhes.bytesTotal, total);
        QVERIFY(detalhes.bytesEnviados.has_value());
        // The count in the details and the one in the registered text must agree: 512 bytes sent
        // of a 2000-byte file would read "BytesEnviados=512/2000".
        QVERIFY2(
            registo.observacao.contains(QStringLiteral("BytesEnviados=%1/%2").arg(*detalhes.bytesEnviados).arg(total)),
            qPrintable(registo.observacao));
        QCOMPARE(detalhes.erroRegisto, std::nullopt);
        dialogo.detalhes.reset();
        // The headline names a time limit as such; a line failure keeps the table's own text.
        QString titular = mesa1 ? _pt.serialSendFailed() : _pt.printerSendFailed();
        if (envio == Envio::LinhaPresa) {
            titular = _pt.serialTimeLimitHeadline();
        }
        // With the server paused either of two headlines may appear. The time-limit text is
        // accepted if it is the one shown, otherwise the ordinary printer failure is required.
        if (envio == Envio::CupsCongelado && dialogo.mensagem == _pt.printerTimeLimitHeadline()) {
            titular = _pt.printerTimeLimitHeadline(); // or the spooler's own failure, whichever comes first
        }
        // Part of the file reached the port before it vanished.
        std::optional<QString> parcial;
        // The other faults, the stalled line included, leave parcial empty, so the dialog must not
        // speak of a partial file for them.
        if (envio == Envio::PortaDesaparece) {
            parcial = _pt.partialSend(512, total) + QLatin1Char(' ') + _pt.partialFileInstruction();
        }
        EnvioResultadoDialogo esperado{false,        _pt.sendFailed(), titular,
                                       std::nullopt, std::nullopt,     _pt.sendOfProcess(1001, _mesa)};
        esperado.parcial = parcial;
        // estadoTrabalho and processoId are copied from the actual dialog, which leaves them out
        // of the comparison that follows.
        esperado.estadoTrabalho = dialogo.estadoTrabalho;
        esperado.processoId = dialogo.processoId;
        QCOMPARE(dialogo, esperado);
        QCOMPARE(registo.resultado, QStringLiteral("ERRO"));
        QCOMPARE(registo.mesa, _mesa);
        QCOMPARE(registo.porta, mesa1 ? porta : fila);
        QVERIFY2(registo.observacao.startsWith(mesa1 ? QStringLiteral("Falha no envio do R01. ")
                                                     : QStringLiteral("Falha no envio do R01 por impressora. ")),
                 qPrintable(registo.observacao));
        // The slash after the number matters: it pins the sent count, while the total after the
        // slash is allowed to be there.
        QVERIFY2(!registo.observacao.contains(QStringLiteral("BytesEnviados=%1/").arg(total)),
                 qPrintable(registo.observacao)); // never the whole file
        if (envio == Envio::PortaDesaparece || envio == Envio::LinhaPresa) {
            // Exactly what reached the far end before the port vanished or the time ran out.
            static const QRegularExpression enviados(QStringLiteral("BytesEnviados=(\\d+)/"));
            const QRegularExpressionMatch m = enviados.match(registo.observacao);
            // Reading takes the bytes off the line, so the count is kept in a variable. It is
            // compared with the number captured from the registered text.
            const qint64 recebidos = _peer->readUntilQuiet().size();
            QVERIFY2(m.hasMatch() && m.captured(1).toLongLong() == recebidos,
                     qPrintable(registo.observacao + QStringLiteral(" / ") + QString::number(recebidos)));
            if (envio == Envio::PortaDesaparece) {
                QVERIFY(m.captured(1).toLongLong() == 512 && recebidos == 512);
            }
        }
        // A failed dispatch is reported by the dialog alone, with no notice beside it.
        QVERIFY(avisosSpy.isEmpty());
        verificarOcioso(*e);
        // The process stays open and sendable, so the operator can try again without reloading it.
        QVERIFY(e->podeEnviar());
        verificarPausa(pausa);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
};

// The test object is created after the application and destroyed before it, so its members live
// wholly within the application's lifetime. The value returned by qExec becomes the exit status.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstHomeStateFaults t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_home_state_faults.moc"
