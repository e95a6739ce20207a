// Loading of the workspace against the simulated job service on a real HTTPS connection: the list
// of both tables, a process's detail, R01, drawings and send log with their retries and caches,
// the table history and the settings dialog's result.
#include "workspace_test_support.h"

#include "screens/home/pedidos_filtro.h"
#include "services/workstation/config_storage.h"

#include <QElapsedTimer>

#include <vector>

using namespace WorkspaceTest;

// Drives the load coroutines of HomeScreenState and checks three things afterwards: the state's
// own values, the signals it emitted and the requests the simulator recorded. init() starts the
// environment anew for each case, so request counts begin from zero. Most cases begin with a
// loaded list and then open a process by its row. Where timing matters, a coroutine is started but
// not awaited: it runs up to its first wait, and the test can inspect or change the state before
// the reply arrives. Failures come from the simulator's counters or from a handler placed in front
// of it.
class TstHomeStateLoading final : public QObject {
    Q_OBJECT

    Ambiente _amb;

    // A workspace with the list loaded.
    std::unique_ptr<HomeScreenState> _carregado(HomeScreenState::Options options = {})
    {
        auto e = _amb.estado(std::move(options));
        // A function with a return value cannot use QVERIFY, so a load that does not end aborts
        // the run.
        if (!run(e->_carregarPendentes())) {
            qFatal("list load did not end");
        }
        return e;
    }

private slots:
    void init() { QVERIFY(_amb.start()); }

    // Starts from a state without a list, unlike most cases here, because the first load itself is
    // observed.
    void listMergesBothTables()
    {
        auto e = _amb.estado();
        QSignalSpy lista(e.get(), &HomeScreenState::listChanged);
        QSignalSpy selecao(e.get(), &HomeScreenState::selectionChanged);
        QVERIFY(run(e->_carregarPendentes()));

        // 1002 is in both tables and listed once; newest first, the row without a time last.
        const QList<qint64> listaIds = ids(e->processos());
        // The set shows which processes are present but would hide a repeated one. The size check
        // below catches that: 1002 listed twice would give seven rows for the same six ids.
        QCOMPARE(QSet<qint64>(listaIds.cbegin(), listaIds.cend()), (QSet<qint64>{1001, 1002, 1003, 1004, 1005, 1006}));
        QCOMPARE(e->processos().size(), 6);
        for (qsizetype i = 1; i < e->processos().size(); ++i) {
            // Neighbouring pairs are compared, and equal times are allowed.
            QVERIFY(e->processos().at(i - 1).criadoEm() >= e->processos().at(i).criadoEm());
        }
        QCOMPARE(e->processos().constLast().processoId(), 1004);
        // No filter has been set yet, so the filtered list must be the full one.
        QCOMPARE(e->pedidosFiltrados(), e->processos());
        QCOMPARE(e->materiaisDisponiveis().constFirst(), QStringLiteral("Todos"));
        QVERIFY(e->materiaisDisponiveis().contains(QStringLiteral("FLOAT 4 INCOLOR")));
        QVERIFY(!e->carregandoPendentes());

        // One request per table, table 1 first. This order is what allows the next test to have
        // table 1 answered before table 2 fails.
        const QList<JobServiceSimulator::Job> waiting = _amb.jobs(QStringLiteral("WAITING"));
        QCOMPARE(waiting.size(), 2);
        QCOMPARE(waiting.at(0).inteiro(QStringLiteral("Mesa")), 1);
        QCOMPARE(waiting.at(1).inteiro(QStringLiteral("Mesa")), 2);
        QVERIFY(lista.size() >= 2); // loading shown, then the list
        QVERIFY(!selecao.isEmpty());
    }

    // A list load is all or nothing: one table's failure discards the other's rows too.
    void table2FailureKeepsTheList()
    {
        auto e = _carregado();
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        QVERIFY(e->processoAberto());
        const QList<ProcessoCorte> antes = e->processos();

        // Table 1 answers, table 2 fails.
        _amb.service.setHandler([this](const RecordedRequest &r) {
            // Both tables are asked with the same operation, so the table number in the body is
            // what singles out the second request.
            if (r.bodyText().contains(QStringLiteral("WAITING"))
                && r.bodyText().contains(QStringLiteral("<Mesa>2</Mesa>"))) {
                return ScriptedReply::soapFault(QStringLiteral("Mesa 2 indisponível"));
            }
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        DebugLines debug;
        QVERIFY(run(e->_carregarPendentes()));

        // Table 1's rows alone would have made a shorter list, so an unchanged one shows that they
        // were not applied on their own.
        QCOMPARE(e->processos(), antes);
        QCOMPARE(avisos(avisosSpy), QStringList{QStringLiteral("Não foi possível atualizar.")});
        // The open process is closed by a reload even when the reload fails.
        QVERIFY(!e->processoAberto());
        QCOMPARE(debug.starting(QStringLiteral("Falha ao atualizar os processos: ")).size(), 1);
        QVERIFY(!e->carregandoPendentes());
    }

    // Replies that cannot be read end like any other failure: notice, flags back, nothing changed.
    void unreadableReply()
    {
        auto e = _carregado();
        const QList<ProcessoCorte> antes = e->processos();
        _amb.service.setHandler([this](const RecordedRequest &r) {
            if (r.bodyText().contains(QStringLiteral("WAITING")) || r.bodyText().contains(QStringLiteral("DETAIL"))) {
                // The elements are left unclosed, so the failure arises while the reply is being
                // read and not from a fault the service declares.
                return ScriptedReply::xml("<soap:Envelope><soap:Body><MobResponse>sem fim");
            }
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QVERIFY(run(e->_carregarPendentes()));
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        // One notice for each action, in the order they were run. The detail warns because 1001
        // has not been loaded before and there is no cached copy to show.
        QCOMPARE(avisos(avisosSpy),
                 (QStringList{QStringLiteral("Não foi possível atualizar."),
                              QStringLiteral("Não foi possível carregar agora. Tente recarregar o processo.")}));
        QCOMPARE(e->processos(), antes);
        QVERIFY(!e->carregandoPendentes() && !e->processoAberto()->carregandoDetalhe()
                && !e->processoAberto()->detalhe());
    }

    void reloadRefusedWhileRunning()
    {
        auto e = _amb.estado();
        _amb.simulator.setAtraso(QStringLiteral("WAITING"), 300ms);
        // A QCoro task starts running when it is called and not when it is awaited, so the loading
        // flag is already set on the next line.
        QCoro::Task<> primeira = e->_carregarPendentes();
        QVERIFY(e->carregandoPendentes());
        QVERIFY(run(e->_carregarPendentes(), 1s)); // refused at once
        QVERIFY(run(std::move(primeira)));
        // Two requests are one load's worth, one per table. Had the second call been accepted
        // there would be four.
        QCOMPARE(_amb.jobs(QStringLiteral("WAITING")).size(), 2);
    }

    // A reload drops selected materials that the new list does not offer and keeps the rest of the
    // filters.
    void materialsPruned()
    {
        auto e = _carregado();
        e->_alternarMaterial(QStringLiteral("FLOAT 4 INCOLOR"));
        // No row of the reloaded list has this material, so the reload is expected to remove it
        // from the selection.
        e->_alternarMaterial(QStringLiteral("FLOAT 9 AZUL"));
        e->setFiltroEstado(QStringLiteral("Erro"));
        QVERIFY(run(e->_carregarPendentes()));
        QCOMPARE(e->materiaisSelecionados(), QSet<QString>{QStringLiteral("FLOAT 4 INCOLOR")});
        QCOMPARE(e->filtroEstado(), QStringLiteral("Erro")); // filters stay
        for (const ProcessoCorte &p : e->pedidosFiltrados()) {
            QCOMPARE(p.material(), QStringLiteral("FLOAT 4 INCOLOR"));
        }
    }

    // The list is read and filtered away from the UI thread with the filters of the load's start;
    // filters changed meanwhile are the ones the list is shown with.
    void filtersChangedWhileTheListLoads()
    {
        auto e = _carregado();
        // The delay leaves room to change the filters after the load has begun and before its rows
        // arrive.
        _amb.simulator.setAtraso(QStringLiteral("WAITING"), 300ms);
        QCoro::Task<> carga = e->_carregarPendentes();
        QVERIFY(e->carregandoPendentes());
        e->setFiltroEstado(QStringLiteral("Erro"));
        e->_alternarMaterial(QStringLiteral("FLOAT 4 INCOLOR"));
        e->setApenasProntos(true);
        QVERIFY(run(std::move(carga)));

        QCOMPARE(e->filtroEstado(), QStringLiteral("Erro"));
        QCOMPARE(e->materiaisSelecionados(), QSet<QString>{QStringLiteral("FLOAT 4 INCOLOR")});
        // The expected rows are worked out from the new list with the filters as they stand now. A
        // result filtered with the ones from the load's start would differ.
        QCOMPARE(e->pedidosFiltrados(),
                 PedidosFiltro::filtrar(e->processos(), {QStringLiteral("Erro"), e->materiaisSelecionados(), true}));
        // Makes sure the filters really removed something, since otherwise an unfiltered list
        // could pass the comparison above.
        QVERIFY(e->pedidosFiltrados().size() < e->processos().size());
    }

    // "Apenas prontos com R01/SVG" shows rows known to be ready and counts those it hides only
    // because they were never read; reading one makes its row a fact, shown or not.
    void readinessFilterCountsTheUnverified()
    {
        auto e = _carregado();
        const int todos = int(e->processos().size());
        // At least two rows are needed so that something is still hidden after one has been read.
        QVERIFY(todos > 1);
        QCOMPARE(e->ocultosPorVerificar(), 0); // the filter is off
        e->setApenasProntos(true);
        QVERIFY(e->pedidosFiltrados().isEmpty());
        // With the simulator's six rows all six are hidden as unread at first. Once 1001 has been
        // read, one is shown and five are counted.
        QCOMPARE(e->ocultosPorVerificar(), todos);
        // Created after the filter was switched on, so that it records just what the detail load
        // causes.
        QSignalSpy lista(e.get(), &HomeScreenState::listChanged);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        QVERIFY(linhaDe(*e, 1001).arquivosVerificados());
        QCOMPARE(e->pedidosFiltrados().size(), 1);
        QCOMPARE(e->pedidosFiltrados().constFirst().processoId(), 1001);
        QCOMPARE(e->ocultosPorVerificar(), todos - 1);
        // Here a row enters the filtered list, so the list does change. Without the filter,
        // reading a detail changes row flags and emits no listChanged, as detailLoadsInSequence
        // checks.
        QVERIFY(!lista.isEmpty());
        e->setApenasProntos(false);
        QCOMPARE(e->ocultosPorVerificar(), 0);
    }

    void detailLoadsInSequence()
    {
        auto e = _carregado();
        QSignalSpy lista(e.get(), &HomeScreenState::listChanged);
        // The call opens the process before its first wait, so processoAberto() can be used on the
        // next lines and the spies are in place before any reply.
        QCoro::Task<> carga = e->_carregarDetalhe(linhaDe(*e, 1001));
        // Opened at once; its changes come from it.
        QSignalSpy r01(e->processoAberto().get(), &ProcessoAberto::r01Changed);
        QSignalSpy desenhos(e->processoAberto().get(), &ProcessoAberto::drawingsChanged);
        QSignalSpy log(e->processoAberto().get(), &ProcessoAberto::logChanged);
        QVERIFY(run(std::move(carga)));

        QCOMPARE(e->processoAberto()->processoId(), 1001);
        QVERIFY(e->processoAberto()->detalhe());
        QVERIFY(e->processoAberto()->detalhe()->r01Valido());
        QCOMPARE(e->processoAberto()->detalhe()->chapaSvgs().size(), 2); // sheets 1 and 3 have drawings
        QCOMPARE(e->processoAberto()->logs().size(), 3);
        QVERIFY(e->podeEnviar());
        QVERIFY(!e->processoAberto()->carregandoDetalhe() && !e->processoAberto()->carregandoR01()
                && !e->processoAberto()->carregandoLog());
        QVERIFY(linhaDe(*e, 1001).temR01());
        QVERIFY(linhaDe(*e, 1001).temSvg());
        QVERIFY(lista.isEmpty()); // a row's flags are not a new list
        QVERIFY(!r01.isEmpty() && !desenhos.isEmpty() && !log.isEmpty());

        QStringList ordem;
        for (const JobServiceSimulator::Job &j : _amb.simulator.jobs()) {
            ordem << j.operacao;
        }
        // The list load's requests are not part of the sequence. Drawings may be asked for once
        // per sheet, so repeats are dropped with the first occurrence kept: DETAIL, R01,
        // SVG.CHAPA, SVG.CHAPA, LOG becomes the four names expected.
        ordem.removeAll(QStringLiteral("WAITING"));
        ordem.removeDuplicates();
        QCOMPARE(ordem, (QStringList{QStringLiteral("DETAIL"), QStringLiteral("R01"), QStringLiteral("SVG.CHAPA"),
                                     QStringLiteral("LOG")}));
        // The cached copy equals the finished detail, with R01 and drawings, and not just what the
        // first reply brought.
        QCOMPARE(*e->detalheEmCache(1001), *e->processoAberto()->detalhe());
        QCOMPARE(e->logsEmCache(1001)->size(), 3);
    }

    void detailFailsTwice()
    {
        auto e = _carregado();
        // Two failures leave the third and last attempt to succeed.
        _amb.simulator.falharPrimeiras(QStringLiteral("DETAIL"), 2);
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        DebugLines debug;
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));

        QVERIFY(e->processoAberto()->detalhe());
        QCOMPARE(_amb.simulator.tentativas(QStringLiteral("DETAIL")), 3);
        // These are the waits the state asked for, as recorded by the environment. The test does
        // not sit through them.
        QCOMPARE(_amb.esperas, (QList<std::chrono::milliseconds>{800ms, 1100ms}));
        const QStringList linhas = debug.starting(QStringLiteral("DETAIL processo 1001 falhou na tentativa "));
        QCOMPARE(linhas.size(), 2);
        QVERIFY(linhas.at(0).startsWith(QStringLiteral("DETAIL processo 1001 falhou na tentativa 1/3: ")));
        QVERIFY(linhas.at(1).startsWith(QStringLiteral("DETAIL processo 1001 falhou na tentativa 2/3: ")));
        // Failed attempts go to the debug output. The operator is told nothing, because the load
        // succeeded in the end.
        QVERIFY(avisosSpy.isEmpty());
    }

    // The real waits, measured once between the requests as the service saw them.
    void realWaitsBetweenAttempts()
    {
        // This state just supplies the row to open. The one being measured is created below and
        // has no list of its own.
        auto e = _carregado();
        // No recorder: the state's own timer waits.
        auto proprio =
            std::make_unique<HomeScreenState>(_amb.config(), HomeScreenState::Options{.carregarAoAbrir = false});
        QList<qint64> momentos;
        QElapsedTimer relogio;
        relogio.start();
        // Notes the time of each DETAIL request as it arrives, then answers through the simulator
        // so that its failure counter still applies.
        _amb.service.setHandler([this, &momentos, &relogio](const RecordedRequest &r) {
            if (r.bodyText().contains(QStringLiteral("DETAIL"))) {
                momentos << relogio.elapsed();
            }
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
        _amb.simulator.falharPrimeiras(QStringLiteral("DETAIL"), 2);
        QVERIFY(run(proprio->_carregarDetalhe(linhaDe(*e, 1001))));
        QCOMPARE(momentos.size(), 3);
        // The gap between two arrivals also contains the failed reply and the client's own work,
        // so it can be longer than the wait. That is why just a lower limit is checked.
        QVERIFY2(momentos.at(1) - momentos.at(0) >= 800, qPrintable(QString::number(momentos.at(1) - momentos.at(0))));
        QVERIFY2(momentos.at(2) - momentos.at(1) >= 1100, qPrintable(QString::number(momentos.at(2) - momentos.at(1))));
        QVERIFY(proprio->processoAberto()->detalhe());
    }

    void detailFailureWithoutCacheWarns()
    {
        auto e = _carregado();
        // Three failures use up all the attempts.
        _amb.simulator.falharPrimeiras(QStringLiteral("DETAIL"), 3);
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        QVERIFY(!e->processoAberto()->detalhe());
        QVERIFY(!e->processoAberto()->carregandoDetalhe());
        QCOMPARE(avisos(avisosSpy),
                 QStringList{QStringLiteral("Não foi possível carregar agora. Tente recarregar o processo.")});
        // R01, drawings and log depend on the detail, so its failure ends the sequence before R01
        // is asked for.
        QCOMPARE(_amb.jobs(QStringLiteral("R01")).size(), 0); // nothing else loaded
    }

    void cacheShownAtOnceFailureQuiet()
    {
        auto e = _carregado();
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        const ProcessoDetalhe completo = *e->processoAberto()->detalhe();
        // Opening another process replaces 1001, so that what is shown for it next has to come
        // from the cache.
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));

        _amb.simulator.falharPrimeiras(QStringLiteral("DETAIL"), 3);
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        // Started but not awaited: the checks that follow see the state before any reply can have
        // been handled.
        QCoro::Task<> tarefa = e->_carregarDetalhe(linhaDe(*e, 1001));
        // Shown at once, before any reply: detail with R01 and drawings, and the send log.
        QCOMPARE(*e->processoAberto()->detalhe(), completo);
        QVERIFY(!e->processoAberto()->carregandoDetalhe());
        QCOMPARE(e->processoAberto()->logs().size(), 3);
        QVERIFY(run(std::move(tarefa)));
        // All three attempts fail here as well, but with the cached content on screen there is no
        // notice, in contrast to detailFailureWithoutCacheWarns.
        QVERIFY(avisosSpy.isEmpty());
        QCOMPARE(*e->processoAberto()->detalhe(), completo);
    }

    void otherSelectedBeforeTheReply()
    {
        auto e = _carregado();
        // The delay ensures that 1005 is opened while the reply for 1001 is still outstanding.
        _amb.simulator.setAtraso(QStringLiteral("DETAIL"), 200ms);
        QCoro::Task<> a = e->_carregarDetalhe(linhaDe(*e, 1001));
        QCoro::Task<> b = e->_carregarDetalhe(linhaDe(*e, 1005));
        QVERIFY(run(std::move(a)));
        QVERIFY(run(std::move(b)));
        QCOMPARE(e->processoAberto()->processoId(), 1005);
        QCOMPARE(e->processoAberto()->detalhe()->processoId(), 1005);
        // The late reply is dropped entirely: it is neither shown nor kept in the cache, and no
        // R01 is asked for on its behalf.
        QVERIFY(!e->detalheEmCache(1001));
        QVERIFY(!e->logsEmCache(1001));
        QCOMPARE(_amb.jobs(QStringLiteral("R01")).size(), 1); // only 1005's
    }

    // A → B → A while one load of the first A is held back: once its reply (a failure) arrives,
    // the A opened last neither changes nor announces anything, the row and caches stay, and the
    // first A neither asks again nor goes on to its next load.
    void replyForAReplacedProcess_data()
    {
        QTest::addColumn<QString>("operacao"); // the request of the first A held back
        QTest::newRow("detail") << QStringLiteral("DETAIL");
        QTest::newRow("R01") << QStringLiteral("R01");
        QTest::newRow("drawings") << QStringLiteral("SVG.CHAPA");
        QTest::newRow("send log") << QStringLiteral("LOG");
    }

    void replyForAReplacedProcess()
    {
        QFETCH(QString, operacao);
        auto e = _carregado();
        bool retido = false;
        _amb.service.setHandler([this, operacao, &retido](const RecordedRequest &r) {
            // The simulator is asked first because its record of the latest job is what tells
            // which operation this request was.
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            ScriptedReply reply = ScriptedReply::raw(s.status, s.contentType, s.body);
            const QList<JobServiceSimulator::Job> jobs = _amb.simulator.jobs();
            // Just the first matching request is held. The same operation for 1005 and for the
            // second opening of 1001 is answered normally.
            if (!retido && !jobs.isEmpty() && jobs.constLast().operacao == operacao) {
                // A failure, so a load that still took it for its own would ask again.
                retido = true;
                reply = ScriptedReply::soapFault(QStringLiteral("Serviço ocupado"));
                reply.delay = 2s; // far longer than B and the second A take on loopback
            }
            return reply;
        });

        QCoro::Task<> primeiro = e->_carregarDetalhe(linhaDe(*e, 1001));
        // Waits until the request to be held has reached the service. Opening 1005 earlier could
        // replace the process before that request was ever made.
        QTRY_VERIFY(retido);
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1005))));
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        // If the first task had already ended, the late reply would have arrived too soon and the
        // checks below would prove nothing.
        QVERIFY2(!primeiro.isReady(), "the held reply came before the second A had loaded");

        // Holding the pointer allows the later check that the same object is still open, not
        // merely another one for process 1001.
        const std::shared_ptr<ProcessoAberto> atual = e->processoAberto();
        const std::optional<ProcessoDetalhe> detalhe = atual->detalhe();
        const QList<ProcessoLog> logs = atual->logs();
        // The second opening has to be complete, since a piece still missing could not show
        // whether the late reply overwrites it.
        QVERIFY(detalhe && detalhe->r01Valido() && !detalhe->chapaSvgs().isEmpty() && !logs.isEmpty());
        const ProcessoCorte linha = linhaDe(*e, 1001);
        const qsizetype consultas = _amb.simulator.jobs().size();
        // QSignalSpy can be neither copied nor moved, so the vector holds pointers. The loop below
        // works because the four signals share one member-pointer type.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const auto sinal : {&ProcessoAberto::detailChanged, &ProcessoAberto::r01Changed,
                                 &ProcessoAberto::drawingsChanged, &ProcessoAberto::logChanged}) {
            spies.push_back(std::make_unique<QSignalSpy>(atual.get(), sinal));
        }
        QSignalSpy linhas(e.get(), &HomeScreenState::rowChanged);
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QSignalSpy selecao(e.get(), &HomeScreenState::selectionChanged);

        QVERIFY(run(std::move(primeiro))); // ends once the held reply has been read

        QCOMPARE(e->processoAberto(), atual);
        QCOMPARE(atual->detalhe(), detalhe);
        QCOMPARE(atual->logs(), logs);
        QVERIFY(!atual->carregandoDetalhe() && !atual->carregandoR01() && !atual->carregandoDesenhos()
                && !atual->carregandoLog());
        QVERIFY(!atual->detalheFalhou() && !atual->desenhosFalharam() && !atual->erroR01() && !atual->erroLog());
        for (const std::unique_ptr<QSignalSpy> &spy : spies) {
            QVERIFY2(spy->isEmpty(), spy->signal().constData());
        }
        QVERIFY(linhas.isEmpty() && avisosSpy.isEmpty() && selecao.isEmpty());
        QCOMPARE(linhaDe(*e, 1001), linha);
        QCOMPARE(*e->detalheEmCache(1001), *detalhe);
        QCOMPARE(*e->logsEmCache(1001), logs);
        // A retry by the first opening, or a step on to its next load, would each add a request to
        // this count.
        QCOMPARE(_amb.simulator.jobs().size(), consultas); // the first A neither retried nor went on
    }

    void queriesAskTheirTable_data()
    {
        QTest::addColumn<qint64>("processoId");
        QTest::addColumn<qint64>("mesa");
        QTest::newRow("MesaId 2") << qint64(1004) << qint64(2);
        // The row carries no usable table, and its queries fall back to table 1.
        QTest::newRow("MesaId 0 uses 1") << qint64(1003) << qint64(1);
        QTest::newRow("MesaId 1") << qint64(1005) << qint64(1);
    }

    void queriesAskTheirTable()
    {
        QFETCH(qint64, processoId);
        QFETCH(qint64, mesa);
        auto e = _carregado();
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, processoId))));
        for (const QString &q : {QStringLiteral("DETAIL"), QStringLiteral("R01"), QStringLiteral("LOG")}) {
            QCOMPARE(_amb.jobs(q).size(), 1);
            QCOMPARE(_amb.jobs(q).constFirst().inteiro(QStringLiteral("Mesa")), mesa);
        }
        // Kept apart from the loop above because the number of drawing requests depends on the
        // sheets, while each of the other operations is asked once.
        for (const JobServiceSimulator::Job &j : _amb.jobs(QStringLiteral("SVG.CHAPA"))) {
            QCOMPARE(j.inteiro(QStringLiteral("Mesa")), mesa);
        }
    }

    void r01WithoutFile_data()
    {
        QTest::addColumn<qint64>("processoId");
        QTest::newRow("blank content") << qint64(1003);
        QTest::newRow("no R01 at all") << qint64(1006);
    }

    // A process without a usable R01 is a normal answer and not a failure: no error is shown on
    // the tab, but sending is not possible.
    void r01WithoutFile()
    {
        QFETCH(qint64, processoId);
        auto e = _carregado();
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, processoId))));
        QVERIFY(!linhaDe(*e, processoId).temR01());
        QVERIFY(!e->processoAberto()->erroR01());
        QVERIFY(!e->podeEnviar());
    }

    void r01AndLogFail()
    {
        auto e = _carregado();
        _amb.simulator.falharPrimeiras(QStringLiteral("R01"), 3);
        // The log is set to fail on its own account. That its error appears too shows that it is
        // still asked for after R01 has failed.
        _amb.simulator.falharPrimeiras(QStringLiteral("LOG"), 3);
        DebugLines debug;
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        const QString separador = QStringLiteral("Não foi possível carregar agora. Tente recarregar este separador.");
        QCOMPARE(e->processoAberto()->erroR01(), separador);
        QCOMPARE(e->processoAberto()->erroLog(), separador);
        // One line per load once its attempts are used up, besides whatever is written for the
        // single attempts.
        QCOMPARE(debug.starting(QStringLiteral("R01 indisponível para o processo 1001: ")).size(), 1);
        QCOMPARE(debug.starting(QStringLiteral("LOG indisponível para o processo 1001: ")).size(), 1);
        QVERIFY(!e->processoAberto()->carregandoR01() && !e->processoAberto()->carregandoLog());
    }

    void history_data()
    {
        QTest::addColumn<bool>("falha");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }

    void history()
    {
        QFETCH(bool, falha);
        auto e = _carregado();
        if (falha) {
            // One failure is enough to end in the notice, so the history, unlike the detail, is
            // not asked for again.
            _amb.simulator.falharPrimeiras(QStringLiteral("HISTORY"), 1);
        }
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QSignalSpy historia(e.get(), &HomeScreenState::historyChanged);
        QList<std::optional<QString>> bloqueios;
        // Records the overlay's message at each change. The comparison below then demands exactly
        // two changes: shown with its text, then removed, on success and on failure alike.
        connect(e.get(), &HomeScreenState::overlayChanged, this, [&] { bloqueios << e->mensagemBloqueio(); });
        QVERIFY(run(e->_carregarHistorico()));

        QCOMPARE(bloqueios, (QList<std::optional<QString>>{QStringLiteral("A processar o histórico…"), std::nullopt}));
        QVERIFY(!e->mensagemBloqueio());
        if (falha) {
            QCOMPARE(avisos(avisosSpy), QStringList{QStringLiteral("Não foi possível concluir a operação.")});
            QVERIFY(historia.isEmpty());
        } else {
            QCOMPARE(avisos(avisosSpy), QStringList{QStringLiteral("Histórico atualizado.")});
            QCOMPARE(historia.size(), 1);
            QVERIFY(!e->historico().isEmpty());
            // Emitted again for the same events.
            QVERIFY(run(e->_carregarHistorico()));
            // The second load brings the same events and must still emit the signal, so listeners
            // cannot take it as proof of new data.
            QCOMPARE(historia.size(), 2);
        }
        // The history is requested for the table in the configuration and not for that of an open
        // process, of which there is none here.
        QCOMPARE(_amb.jobs(QStringLiteral("HISTORY")).constLast().inteiro(QStringLiteral("Mesa")), e->config().mesa());
    }

    void settingsSaved()
    {
        auto e = _carregado();
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        const QList<ProcessoCorte> lista = e->processos();
        const AppConfig nova =
            e->config().copyWith(e->config().utilizador(), AppConfig::Changes{.portaCom = QStringLiteral("COM7")});
        // Stands in for the settings dialog and returns the changed configuration at once, as if
        // the operator had confirmed it.
        e->setAbrirDialogo([nova](AppConfig) -> QCoro::Task<std::optional<AppConfig>> { co_return nova; });
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QVERIFY(run(e->_abrirConfiguracao()));

        // Saving closes the open process but leaves the list alone, as the next line checks.
        QVERIFY(!e->processoAberto());
        QCOMPARE(e->processos(), lista);
        QCOMPARE(e->config().portaCom(), QStringLiteral("COM7"));
        // A new ConfigStorage object reads the value back, which shows that it was stored and not
        // just taken over by the running state.
        QCOMPARE(ConfigStorage().load().portaCom(), QStringLiteral("COM7"));
        QCOMPARE(avisos(avisosSpy), QStringList{QStringLiteral("Configuração guardada.")});
        QVERIFY(e->detalheEmCache(1001)); // caches stay
    }

    void settingsCancelled()
    {
        auto e = _carregado();
        QVERIFY(run(e->_carregarDetalhe(linhaDe(*e, 1001))));
        // An empty result means the dialog was cancelled. The process must then stay open and no
        // notice appear.
        e->setAbrirDialogo([](AppConfig) -> QCoro::Task<std::optional<AppConfig>> { co_return std::nullopt; });
        QSignalSpy avisosSpy(e.get(), &HomeScreenState::noticeQueued);
        QVERIFY(run(e->_abrirConfiguracao()));
        QVERIFY(e->processoAberto());
        QVERIFY(avisosSpy.isEmpty());
    }
};

// Written out by hand with a QCoreApplication, so the tests have an event loop for network and
// timers but need no display.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstHomeStateLoading t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_home_state_loading.moc"
