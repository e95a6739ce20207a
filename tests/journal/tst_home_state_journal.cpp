// The send workflow with the local journal: a send whose registration the service did not take
// is kept, said so in the result dialog, counted for the settings strip and registered once the
// service answers again; a journal that cannot be opened leaves sends as they were, with one notice.
#include "l10n/app_localizations_pt.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "workspace/workspace_test_support.h"

#include <QFile>

using namespace WorkspaceTest;

// Each test gets a fresh folder, journal and outbox from init(), decides itself whether the
// journal opens, then builds a workspace with estado(). Sends go to table 2, which has no printer,
// so what varies is how the failed send gets registered.
class TestHomeStateJournal : public QObject {
    Q_OBJECT

    Ambiente _amb;
    std::unique_ptr<QTemporaryDir> _pasta;
    std::unique_ptr<SendJournal> _journal;
    // Works on the journal through a plain pointer, so it is declared after it and is destroyed
    // before it.
    std::unique_ptr<SendOutbox> _outbox;
    QList<EnvioResultadoDialogo> _dialogos;
    // Read by the service handler on each request, so a test can take the service down and bring
    // it back between two steps.
    bool _emBaixo = false;
    const AppLocalizationsPt _pt;
    std::unique_ptr<QSignalSpy> _avisos; // notices of the last workspace, from its creation

    // Builds a workspace with process 1001 already open, ready for _enviarMesa(). The table
    // chooser and the result dialog are replaced by functions: one answers 2, the other keeps the
    // dialog's data in _dialogos.
    std::unique_ptr<HomeScreenState> estado()
    {
        HomeScreenState::Options options{
            .clientTimeout = 2s, .limiteEnvio = 1500ms, .limiteRegisto = 3s, .carregarAoAbrir = false};
        // Whatever wait the workspace asks for becomes 5 ms, so its pauses do not slow the tests.
        options.esperar = [](std::chrono::milliseconds) -> QCoro::Task<> { return QCoro::sleepFor(5ms); };
        options.outbox = _outbox.get();
        AppConfig::Values v;
        v.servidorSoap = _amb.service.url().toString();
        v.sessao = kSessao;
        v.empresa = QStringLiteral("BRK01");
        v.utilizador = QStringLiteral("operador@brakon.pt");
        v.impressoraMesa2 = QString(); // table 2 fails at once, and is still registered
        auto e = std::make_unique<HomeScreenState>(AppConfig(v), options);
        // Attached before the loads below, so notices queued while they run are counted too.
        _avisos = std::make_unique<QSignalSpy>(e.get(), &HomeScreenState::noticeQueued);
        e->setEscolherMesa([](qint64, AppConfig) -> QCoro::Task<std::optional<int>> { co_return 2; });
        e->setMostrarResultado([this](EnvioResultadoDialogo d) -> QCoro::Task<> {
            _dialogos.append(d);
            co_return;
        });
        // The order matters: the row for 1001 is looked up only after the pending list has loaded,
        // since || evaluates its right side last.
        if (!run(e->_carregarPendentes()) || !run(e->_carregarDetalhe(linhaDe(*e, 1001)))
            || !e->processoAberto()->detalhe()) {
            // QVERIFY returns without a value and cannot be used in a function that returns a
            // pointer, so a failed load ends the program here.
            qFatal("workspace not loaded");
        }
        return e;
    }

private slots:
    void init()
    {
        QVERIFY(_amb.start());
        _emBaixo = false;
        // While _emBaixo is set the connection is reset before the simulator sees the request, so
        // a registration attempted then leaves no trace in registos().
        _amb.service.setHandler([this](const RecordedRequest &r) {
            if (_emBaixo) {
                return ScriptedReply::resetWithoutAnswer();
            }
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
        _dialogos.clear();
        _pasta = std::make_unique<QTemporaryDir>();
        _journal = std::make_unique<SendJournal>(_pasta->path());
        // With one hour between rounds, no periodic round falls inside a test; with a retry
        // interval of zero, a failed registration does not have to wait before it is tried again.
        _outbox = std::make_unique<SendOutbox>(_journal.get(), SendOutbox::Options{.clientTimeout = 2s,
                                                                                   .registrationTimeout = 3s,
                                                                                   .retryInterval = 0ms,
                                                                                   .roundPeriod = 1h});
    }

    // The outbox goes before the journal it points to.
    void cleanup()
    {
        _avisos.reset();
        _outbox.reset();
        _journal.reset();
    }

    void serviceDownAtRegistration()
    {
        QVERIFY(_journal->abrir());
        std::unique_ptr<HomeScreenState> e = estado();
        QSignalSpy contagem(e.get(), &HomeScreenState::journalChanged);
        // Later checks compare against this count, so they measure only what the send adds.
        const int registosAntes = _amb.simulator.registos().size();
        // Set only after estado(), whose loads need the service. The send itself fails locally for
        // want of a printer, so the registration is what the outage hits.
        _emBaixo = true;
        QVERIFY(run(e->_enviarMesa()));
        QCOMPARE(_dialogos.size(), 1);
        QCOMPARE(_dialogos[0].aviso, _pt.sendLogNotRegistered());
        QCOMPARE(_dialogos[0].guardadoNoPosto, _pt.sendKeptOnStation());
        QCOMPARE(e->enviosPorRegistar(), 1);
        QVERIFY(!contagem.isEmpty());

        // The service answers again: the next reply it gives starts the outbox.
        _emBaixo = false;
        QVERIFY(run(e->_carregarPendentes()));
        // The outbox works in the background after the reply, so the count is polled until it
        // drops from 1 to 0.
        QTRY_COMPARE(e->enviosPorRegistar(), 0);
        const QList<JobServiceSimulator::RegistoLog> registos = _amb.simulator.registos();
        // Exactly one more: the attempt made during the outage was not recorded, and the retry did
        // not register the send twice.
        QCOMPARE(registos.size(), registosAntes + 1);
        const JobServiceSimulator::RegistoLog &r = registos.constLast();
        QCOMPARE(r.resultado, QStringLiteral("ERRO"));
        QCOMPARE(r.porta, QStringLiteral("não configurada"));
        // Only the start and the end are compared; the file name between them is left free.
        QVERIFY2(r.observacao.startsWith(QStringLiteral("Falha no envio do R01 por impressora. Arquivo=")),
                 qPrintable(r.observacao));
        QVERIFY(r.observacao.endsWith(
            QStringLiteral("; Impressora=não configurada; Erro=Impressora da Mesa 2 não configurada.")));
    }

    // The counterpart of the outage: the registration succeeds during the send, so both optional
    // dialog texts stay empty and nothing is left pending, neither in the workspace's count nor in
    // the journal's own.
    void registeredAtOnceShowsNoRow()
    {
        QVERIFY(_journal->abrir());
        std::unique_ptr<HomeScreenState> e = estado();
        QVERIFY(run(e->_enviarMesa()));
        QCOMPARE(_dialogos.size(), 1);
        QVERIFY(!_dialogos[0].aviso);
        QVERIFY(!_dialogos[0].guardadoNoPosto);
        QCOMPARE(e->enviosPorRegistar(), 0);
        QCOMPARE(_journal->contarPendentes(), 0);
    }

    void journalUnavailable()
    {
        // Where the folder should be there is a file.
        _pasta = std::make_unique<QTemporaryDir>();
        QFile ficheiro(_pasta->filePath(QStringLiteral("Zerna")));
        QVERIFY(ficheiro.open(QIODevice::WriteOnly));
        ficheiro.close();
        _journal = std::make_unique<SendJournal>(ficheiro.fileName());
        _outbox = std::make_unique<SendOutbox>(_journal.get());
        QVERIFY(!_journal->abrir());
        std::unique_ptr<HomeScreenState> e = estado();
        const QStringList dados = avisos(*_avisos);
        QCOMPARE(dados.size(), 1);
        QVERIFY2(dados[0].startsWith(QStringLiteral("O registo local de envios não está disponível: ")),
                 qPrintable(dados[0]));
        // The send goes as before: registered directly, nothing said of the journal.
        const int registosAntes = _amb.simulator.registos().size();
        QVERIFY(run(e->_enviarMesa()));
        QCOMPARE(_amb.simulator.registos().size(), registosAntes + 1);
        QCOMPARE(_dialogos.size(), 1);
        QVERIFY(!_dialogos[0].aviso);
        QVERIFY(!_dialogos[0].guardadoNoPosto);
        // Still the one notice from opening the workspace: the send did not queue another.
        QCOMPARE(avisos(*_avisos).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHomeStateJournal)
#include "tst_home_state_journal.moc"
