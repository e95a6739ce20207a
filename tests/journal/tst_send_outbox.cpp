// The outbox against the simulated job service on loopback HTTPS, with the journal in a real
// SQLite file: a registration the service did not take goes out once the service answers, exactly
// once whatever happened to the request, and only under the user who made the send.
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_mob_client_test_p.h"
#include "services/journal/send_outbox.h"
#include "support/await_task.h"
#include "support/service_fixture.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The token the simulator is served with in init(). orderWithinEachProcess() searches the
// journal's file for it, so it has to be a text that nothing else in a row contains.
const QString kSessao = QStringLiteral("sessao-simulada-0001");
const QString kUtilizador = QStringLiteral("operador@brakon.pt");
constexpr qint64 kProcesso = 1001;

// Blanks the 36-character ComId, the one part that differs between two requests for the same job,
// so envelopes can be compared as text. It accepts plain or escaped quotes but writes back plain
// ones, so both sides of a comparison must go through it.
QString semComId(QString texto)
{
    return texto.replace(QRegularExpression(QStringLiteral("ComId=(&quot;|\")[0-9a-f-]{36}(&quot;|\")")),
                         QStringLiteral("ComId=\"-\""));
}

// Gives a task without a result the value true, so it can stand inside QVERIFY(awaitTask(...)).
// The task is taken by value and lives in the coroutine's frame while it is awaited; an exception
// from it passes on before the true is reached.
QCoro::Task<bool> feito(QCoro::Task<> tarefa)
{
    co_await std::move(tarefa);
    co_return true;
}

bool eRegisto(const RecordedRequest &r) { return r.body.contains("REGISTER_LOG"); }

} // namespace

// The service runs for the whole class, while the folder, the journal and the outbox are made anew
// for each test. Two tallies are compared: registosPedidos() counts the registrations that
// arrived, the simulator's registos() the entries it kept. Together they show whether an entry was
// lost or sent twice.
class TestSendOutbox : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _amb;
    std::unique_ptr<QTemporaryDir> _pasta;
    std::unique_ptr<SendJournal> _journal;
    // Gets the journal as a raw pointer, so it is declared after _journal and destroyed before it.
    std::unique_ptr<SendOutbox> _outbox;
    // What the next registration request meets.
    enum class Corte { Nenhum, AntesDeGuardar, DepoisDeGuardar } _corte = Corte::Nenhum;
    // While true, any request is reset, reads included. _corte instead hits a single registration
    // and then clears itself.
    bool _servicoEmBaixo = false;

    // Server and company match what envio() writes in its rows, so the user is the one thing that
    // can differ between a session and a row.
    AppConfig sessao(const QString &utilizador = kUtilizador) const
    {
        AppConfig::Values v;
        v.servidorSoap = _amb.service.url().toString();
        v.sessao = kSessao;
        v.empresa = QStringLiteral("BRK01");
        v.utilizador = utilizador;
        return AppConfig(v);
    }

    // A send that reached its table and waits for registration.
    qint64
    envio(const QString &observacao = QStringLiteral("R01 enviado. Arquivo=P100.R01; Bytes=1234; Processo=1001."),
          const QString &utilizador = kUtilizador, qint64 processo = kProcesso)
    {
        const std::optional<qint64> id = _journal->iniciar(EnvioIniciado{.processoId = processo,
                                                                         .mesa = 1,
                                                                         .porta = QStringLiteral("/dev/ttyZT0"),
                                                                         .r01Nome = QStringLiteral("P100.R01"),
                                                                         .bytesTotal = 1234,
                                                                         .sha256 = QByteArray(32, '\1'),
                                                                         .utilizador = utilizador,
                                                                         .empresa = QStringLiteral("BRK01"),
                                                                         .servidor = _amb.service.url().toString()});
        // QVERIFY returns without a value and cannot be used in a function that returns one, so a
        // missing row stops the whole run here.
        if (!id) {
            qFatal("journal row not written");
        }
        // Ends the send with all 1234 bytes written. The row is still unregistered, which is what
        // registarEnvio() and registarPendentes() work on.
        _journal->concluir(*id, 1234, QStringLiteral("SUCESSO"), observacao);
        return *id;
    }

    int registosPedidos() const
    {
        // Requests cut without an answer count too: an attempt cut before saving and then its
        // retry give 2 here but 1 in the simulator's registos().
        int n = 0;
        for (const RecordedRequest &r : _amb.service.requests()) {
            n += eRegisto(r) ? 1 : 0;
        }
        return n;
    }

    QStringList pedidosDeRegisto() const
    {
        QStringList out;
        for (const RecordedRequest &r : _amb.service.requests()) {
            if (eRegisto(r)) {
                out << semComId(r.bodyText());
            }
        }
        return out;
    }

    // The new outbox is built before the old one goes, both on the same journal. A session set on
    // the old one does not carry over, so setSessao() has to follow.
    void novoOutbox(SendOutbox::Options options) { _outbox = std::make_unique<SendOutbox>(_journal.get(), options); }

private slots:
    void initTestCase() { QVERIFY2(_amb.start(), qPrintable(_amb.errorString())); }

    void init()
    {
        QVERIFY(_amb.serveSimulator(kSessao));
        _amb.service.clearRequests();
        _corte = Corte::Nenhum;
        _servicoEmBaixo = false;
        // The order of the checks decides what the service remembers. AntesDeGuardar returns
        // before the simulator sees the body, so nothing is kept; DepoisDeGuardar lets it process
        // the entry and then drops the answer. The client meets the same closed connection in both
        // cases. Each cut resets _corte first, so the next registration gets through.
        _amb.service.setHandler([this](const RecordedRequest &r) {
            if (_servicoEmBaixo) {
                return ScriptedReply::resetWithoutAnswer();
            }
            if (eRegisto(r) && _corte == Corte::AntesDeGuardar) {
                _corte = Corte::Nenhum;
                return ScriptedReply::closeWithoutAnswer();
            }
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            if (eRegisto(r) && _corte == Corte::DepoisDeGuardar) {
                _corte = Corte::Nenhum;
                return ScriptedReply::closeWithoutAnswer();
            }
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
        // Replacing the folder deletes the one of the previous test; cleanup() has already
        // released the journal that lived in it.
        _pasta = std::make_unique<QTemporaryDir>();
        _journal = std::make_unique<SendJournal>(_pasta->path());
        QVERIFY(_journal->abrir());
        // No minute between attempts here; the rounds run when the test asks.
        novoOutbox({.clientTimeout = 5s, .registrationTimeout = 5s, .retryInterval = 0ms, .roundPeriod = 1h});
    }

    void cleanup()
    {
        // The outbox goes before the journal it points to. Qt Test calls cleanup() after a failed
        // test too, so the order holds there as well.
        _outbox.reset();
        _journal.reset();
    }

    void serviceDownThenBack()
    {
        // One hour instead of the zero from init(), so the wait after a failure cannot run out
        // while the test is going.
        novoOutbox({.clientTimeout = 5s, .registrationTimeout = 5s, .retryInterval = 1h, .roundPeriod = 1h});
        _outbox->setSessao(sessao());
        // setSessao() starts a round. Waiting for its end keeps it from picking up the row written
        // next or from running into the outage.
        QTRY_VERIFY(!_outbox->emCurso());
        const qint64 id = envio();
        _servicoEmBaixo = true;
        const RegistrationOutcome registo = awaitTask(_outbox->registarEnvio(id));
        QCOMPARE(registo.kind, RegistrationOutcome::Kind::NoReply);
        QCOMPARE(_journal->contarPendentes(), 1);
        _servicoEmBaixo = false;
        // Within the minute after a failure nothing goes out, whatever asks.
        _amb.service.clearRequests();
        // With false the round respects retryInterval. The check below covers requests of any
        // kind, so not even a read of the service's log may go out.
        QVERIFY(awaitTask(feito(_outbox->registarPendentes(false))));
        QCOMPARE(_amb.service.requests().size(), 0);
        // The operator's "now" does not wait.
        QVERIFY(awaitTask(feito(_outbox->registarPendentes(true))));
        QVERIFY(_journal->registado(id));
        QCOMPARE(registosPedidos(), 1);
        QCOMPARE(_amb.simulator.registos().size(), 1);
        // The same job the send would have sent, but for its ComId.
        const SoapMobClient cliente(sessao());
        // Built by the client straight from the values envio() stored. The outbox makes its
        // request from the journal row, and the two must match character for character once the
        // ComIds are blanked.
        const QString esperado = SoapMobClientTest::buildEnvelope(
            cliente, cliente.buildGlassSetRegisterLogXml(
                         1, QStringLiteral("R01 enviado. Arquivo=P100.R01; Bytes=1234; Processo=1001."),
                         QStringLiteral("/dev/ttyZT0"), kProcesso, QStringLiteral("SUCESSO")));
        QCOMPARE(pedidosDeRegisto().constFirst(), semComId(esperado));
        // A body that already held the dash would pass the comparison above, so this looks at the
        // request as it arrived.
        QVERIFY(!_amb.service.requests().constLast().bodyText().contains(QStringLiteral("ComId=\"-\"")));
    }

    void unknownOutcome_data()
    {
        QTest::addColumn<bool>("guardouAntesDoCorte");
        QTest::newRow("guardado, depois cortado") << true;
        QTest::newRow("cortado antes de guardar") << false;
    }

    // Both rows look alike to the client: no reply. Whether the entry was kept can only be learned
    // from the service, and either way the log must end with two entries.
    void unknownOutcome()
    {
        QFETCH(bool, guardouAntesDoCorte);
        _outbox->setSessao(sessao());
        QTRY_VERIFY(!_outbox->emCurso());
        // An equal entry is in the log already: the count before the attempt must see it.
        const qint64 anterior = envio();
        QVERIFY(awaitTask(_outbox->registarEnvio(anterior)).isAccepted());
        const qint64 id = envio();
        _corte = guardouAntesDoCorte ? Corte::DepoisDeGuardar : Corte::AntesDeGuardar;
        QCOMPARE(awaitTask(_outbox->registarEnvio(id)).kind, RegistrationOutcome::Kind::NoReply);
        // A missing answer leaves the outcome open, and the row remembers that for the next round.
        QVERIFY(_journal->pendente(id)->desfechoIncerto);
        QCOMPARE(_amb.simulator.registos().size(), guardouAntesDoCorte ? 2 : 1);

        QVERIFY(awaitTask(feito(_outbox->registarPendentes(false))));
        QVERIFY(_journal->registado(id));
        QCOMPARE(_amb.simulator.registos().size(), 2);
        // Kept before the cut: the earlier send and the cut one make 2 requests, and the round
        // settles the row without a third. Lost: the same two and a retry make 3.
        QCOMPARE(registosPedidos(), guardouAntesDoCorte ? 2 : 3);
    }

    void refusalAndRetryAsBefore()
    {
        _outbox->setSessao(sessao());
        QTRY_VERIFY(!_outbox->emCurso());
        const qint64 id = envio();
        _amb.simulator.falharPrimeiras(QStringLiteral("REGISTER_LOG"), 1, JobServiceSimulator::Falha::ErroServico);
        QCOMPARE(awaitTask(_outbox->registarEnvio(id)).kind, RegistrationOutcome::Kind::Refused);
        // A refusal is an answer, so nothing is uncertain and the next round sends the same
        // request again.
        QVERIFY(!_journal->pendente(id)->desfechoIncerto);
        QVERIFY(awaitTask(feito(_outbox->registarPendentes(false))));
        QVERIFY(_journal->registado(id));
        const QStringList pedidos = pedidosDeRegisto();
        QCOMPARE(pedidos.size(), 2);
        QCOMPARE(pedidos[0], pedidos[1]);
        QCOMPARE(_amb.simulator.registos().size(), 1);
    }

    // Two equal sends pending, both counted before any attempt; the second has an attempt whose
    // request was lost before the service kept it. When the first lands, the second's read-back
    // must not take the first's entry for its own.
    void equalPendingSendsAreEachRegistered()
    {
        _outbox->setSessao(sessao());
        QTRY_VERIFY(!_outbox->emCurso());
        const qint64 a = envio();
        const qint64 b = envio();
        awaitTask(feito(_outbox->prepararContagem(a)));
        awaitTask(feito(_outbox->prepararContagem(b)));
        // Neither send is registered yet, so the count taken beforehand is zero.
        QCOMPARE(_journal->pendente(b)->contagemBase, 0);
        QVERIFY(_journal->marcarTentativa(b)); // its request never reached the service
        QVERIFY(awaitTask(feito(_outbox->registarPendentes(false))));
        QVERIFY(_journal->registado(a) && _journal->registado(b));
        QCOMPARE(_amb.simulator.registos().size(), 2);
        // Once a lands, the log holds 1 equal entry against b's base of 0. Taking it for b's would
        // end with 1 request and 1 entry; two of each show that b was really sent.
        QCOMPARE(registosPedidos(), 2);
    }

    // The clock was set back after an attempt: its time lies a day ahead. The minute between
    // attempts runs from now, and the operator's "now" registers at once.
    void clockSetBackAfterAnAttempt()
    {
        novoOutbox({.clientTimeout = 5s, .registrationTimeout = 5s, .retryInterval = 1h, .roundPeriod = 1h});
        _outbox->setSessao(sessao());
        QTRY_VERIFY(!_outbox->emCurso());
        const qint64 id = envio();
        _journal->marcarFalha(id, QStringLiteral("Sessão expirada"), false);
        const QString amanha = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs);
        {
            // A second connection under its own name, apart from the journal's. The inner block
            // destroys db and q before removeDatabase(), which must not run while they still use
            // the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("relogio"));
            db.setDatabaseName(_journal->ficheiro());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Needs no WHERE, as the journal is new for this test and holds one row.
            QVERIFY(q.exec(QStringLiteral("UPDATE envios SET tentativas = 1, ultima_tentativa = '%1'").arg(amanha)));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("relogio"));
        QVERIFY(awaitTask(feito(_outbox->registarPendentes(false))));
        QCOMPARE(registosPedidos(), 0);
        // The stored time has been brought back to the present. Left a day ahead, it would hold
        // the row for 24 hours plus the one of retryInterval.
        QVERIFY(_journal->pendente(id)->ultimaTentativa <= QDateTime::currentDateTimeUtc());
        QVERIFY(awaitTask(feito(_outbox->registarPendentes(true))));
        QVERIFY(_journal->registado(id));
        QCOMPARE(_amb.simulator.registos().size(), 1);
    }

    void onlyTheUserWhoSent()
    {
        const qint64 id = envio(QStringLiteral("R01 enviado. Arquivo=P100.R01; Bytes=1234; Processo=1001."),
                                QStringLiteral("ana@brakon.pt"));
        _outbox->setSessao(sessao(QStringLiteral("rui@brakon.pt")));
        QTRY_VERIFY(!_outbox->emCurso());
        // Even a forced round sends nothing for another user, and the row stays pending for its
        // owner.
        QVERIFY(awaitTask(feito(_outbox->registarPendentes(true))));
        QCOMPARE(_amb.service.requests().size(), 0);
        QVERIFY(!_journal->registado(id));

        _outbox->setSessao(sessao(QStringLiteral("ana@brakon.pt"))); // a login starts a round
        QTRY_VERIFY(_journal->registado(id));
        QCOMPARE(_amb.simulator.registos().size(), 1);
        QCOMPARE(_amb.simulator.registos()[0].utilizador, QStringLiteral("ana@brakon.pt"));
    }

    void orderWithinEachProcess()
    {
        // The rows are written before a session is set, so the round that setSessao() starts meets
        // all three.
        const qint64 a = envio(QStringLiteral("primeiro"));
        const qint64 b = envio(QStringLiteral("segundo"));
        const qint64 c = envio(QStringLiteral("terceiro"), kUtilizador, 1002);
        // The first of 1001 is refused: the second waits behind it, 1002 goes on.
        _amb.simulator.falharPrimeiras(QStringLiteral("REGISTER_LOG"), 1, JobServiceSimulator::Falha::ErroServico);
        _outbox->setSessao(sessao());
        QTRY_VERIFY(_journal->registado(c));
        QTRY_VERIFY(!_outbox->emCurso());
        QVERIFY(!_journal->registado(a));
        // Just one refusal is set up, so b would have been accepted if tried; still pending, it
        // shows that it waited behind a.
        QVERIFY(!_journal->registado(b));
        QVERIFY(awaitTask(feito(_outbox->registarPendentes(false))));
        QVERIFY(_journal->registado(a) && _journal->registado(b));
        QStringList ordem;
        for (const JobServiceSimulator::RegistoLog &r : _amb.simulator.registos()) {
            ordem << r.observacao;
        }
        // The first round kept only terceiro; the second took the two of process 1001 in the order
        // they were sent.
        QCOMPARE(ordem,
                 (QStringList{QStringLiteral("terceiro"), QStringLiteral("primeiro"), QStringLiteral("segundo")}));
        // Nothing of the session's secret is kept on disk.
        QFile f(_journal->ficheiro());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains(kSessao.toUtf8()));
    }
};

// Runs on a QCoreApplication: sockets, timers and the QTRY_ waits need an event loop, but no
// display.
QTEST_GUILESS_MAIN(TestSendOutbox)
#include "tst_send_outbox.moc"
