// The outbox against the simulated job service on loopback HTTPS, with the journal in a real
// SQLite file: a registration the service did not take goes out once the service answers, exactly
// once whatever happened to the request, and only under the user who made the send.
#include "services/send_outbox.h"
#include "services/soap_mob_client.h"
#include "services/soap_mob_client_test_p.h"
#include "support/await_task.h"
#include "support/service_fixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kSessao = QStringLiteral("sessao-simulada-0001");
const QString kUtilizador = QStringLiteral("operador@brakon.pt");
constexpr qint64 kProcesso = 1001;

QString semComId(QString texto)
{
    return texto.replace(QRegularExpression(QStringLiteral("ComId=(&quot;|\")[0-9a-f-]{36}(&quot;|\")")),
                         QStringLiteral("ComId=\"-\""));
}

QCoro::Task<bool> feito(QCoro::Task<> tarefa)
{
    co_await std::move(tarefa);
    co_return true;
}

bool eRegisto(const RecordedRequest &r) { return r.body.contains("REGISTER_LOG"); }

} // namespace

class TestSendOutbox : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture amb_;
    std::unique_ptr<QTemporaryDir> pasta_;
    std::unique_ptr<SendJournal> journal_;
    std::unique_ptr<SendOutbox> outbox_;
    // What the next registration request meets.
    enum class Corte { Nenhum, AntesDeGuardar, DepoisDeGuardar } corte_ = Corte::Nenhum;
    bool servicoEmBaixo_ = false;

    AppConfig sessao(const QString &utilizador = kUtilizador) const
    {
        AppConfig::Values v;
        v.servidorSoap = amb_.service.url().toString();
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
        const std::optional<qint64> id = journal_->iniciar(EnvioIniciado{.processoId = processo,
                                                                         .mesa = 1,
                                                                         .porta = QStringLiteral("/dev/ttyZT0"),
                                                                         .r01Nome = QStringLiteral("P100.R01"),
                                                                         .bytesTotal = 1234,
                                                                         .sha256 = QByteArray(32, '\1'),
                                                                         .utilizador = utilizador,
                                                                         .empresa = QStringLiteral("BRK01"),
                                                                         .servidor = amb_.service.url().toString()});
        if (!id)
            qFatal("journal row not written");
        journal_->concluir(*id, 1234, QStringLiteral("SUCESSO"), observacao);
        return *id;
    }

    int registosPedidos() const
    {
        int n = 0;
        for (const RecordedRequest &r : amb_.service.requests())
            n += eRegisto(r) ? 1 : 0;
        return n;
    }

    QStringList pedidosDeRegisto() const
    {
        QStringList out;
        for (const RecordedRequest &r : amb_.service.requests()) {
            if (eRegisto(r))
                out << semComId(r.bodyText());
        }
        return out;
    }

    void novoOutbox(SendOutbox::Options options) { outbox_ = std::make_unique<SendOutbox>(journal_.get(), options); }

private slots:
    void initTestCase() { QVERIFY2(amb_.start(), qPrintable(amb_.errorString())); }

    void init()
    {
        QVERIFY(amb_.serveSimulator(kSessao));
        amb_.service.clearRequests();
        corte_ = Corte::Nenhum;
        servicoEmBaixo_ = false;
        amb_.service.setHandler([this](const RecordedRequest &r) {
            if (servicoEmBaixo_)
                return ScriptedReply::resetWithoutAnswer();
            if (eRegisto(r) && corte_ == Corte::AntesDeGuardar) {
                corte_ = Corte::Nenhum;
                return ScriptedReply::closeWithoutAnswer();
            }
            const JobServiceSimulator::Reply s = amb_.simulator.responder(r.body);
            if (eRegisto(r) && corte_ == Corte::DepoisDeGuardar) {
                corte_ = Corte::Nenhum;
                return ScriptedReply::closeWithoutAnswer();
            }
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
        pasta_ = std::make_unique<QTemporaryDir>();
        journal_ = std::make_unique<SendJournal>(pasta_->path());
        QVERIFY(journal_->abrir());
        // No minute between attempts here; the rounds run when the test asks.
        novoOutbox({.clientTimeout = 5s, .limiteRegisto = 5s, .intervalo = 0ms, .periodo = 1h});
    }

    void cleanup()
    {
        outbox_.reset();
        journal_.reset();
    }

    void servicoEmBaixoDepoisDeVolta()
    {
        novoOutbox({.clientTimeout = 5s, .limiteRegisto = 5s, .intervalo = 1h, .periodo = 1h});
        outbox_->setSessao(sessao());
        QTRY_VERIFY(!outbox_->emCurso());
        const qint64 id = envio();
        servicoEmBaixo_ = true;
        const std::optional<QString> erro = awaitTask(outbox_->registarEnvio(id));
        QVERIFY(erro);
        QCOMPARE(journal_->contarPendentes(), 1);
        servicoEmBaixo_ = false;
        // Within the minute after a failure nothing goes out, whatever asks.
        amb_.service.clearRequests();
        QVERIFY(awaitTask(feito(outbox_->registarPendentes(false))));
        QCOMPARE(amb_.service.requests().size(), 0);
        // The operator's "now" does not wait.
        QVERIFY(awaitTask(feito(outbox_->registarPendentes(true))));
        QVERIFY(journal_->registado(id));
        QCOMPARE(registosPedidos(), 1);
        QCOMPARE(amb_.simulator.registos().size(), 1);
        // The same job the send would have sent, but for its ComId.
        const SoapMobClient cliente(sessao());
        const QString esperado = SoapMobClientTest::buildEnvelope(
            cliente, cliente.buildGlassSetRegisterLogXml(
                         1, QStringLiteral("R01 enviado. Arquivo=P100.R01; Bytes=1234; Processo=1001."),
                         QStringLiteral("/dev/ttyZT0"), kProcesso, QStringLiteral("SUCESSO")));
        QCOMPARE(pedidosDeRegisto().constFirst(), semComId(esperado));
        QVERIFY(!amb_.service.requests().constLast().bodyText().contains(QStringLiteral("ComId=\"-\"")));
    }

    void desfechoDesconhecido_data()
    {
        QTest::addColumn<bool>("guardouAntesDoCorte");
        QTest::newRow("guardado, depois cortado") << true;
        QTest::newRow("cortado antes de guardar") << false;
    }

    void desfechoDesconhecido()
    {
        QFETCH(bool, guardouAntesDoCorte);
        outbox_->setSessao(sessao());
        QTRY_VERIFY(!outbox_->emCurso());
        // An equal entry is in the log already: the count before the attempt must see it.
        const qint64 anterior = envio();
        QCOMPARE(awaitTask(outbox_->registarEnvio(anterior)), std::nullopt);
        const qint64 id = envio();
        corte_ = guardouAntesDoCorte ? Corte::DepoisDeGuardar : Corte::AntesDeGuardar;
        QVERIFY(awaitTask(outbox_->registarEnvio(id)));
        QVERIFY(journal_->pendente(id)->desfechoIncerto);
        QCOMPARE(amb_.simulator.registos().size(), guardouAntesDoCorte ? 2 : 1);

        QVERIFY(awaitTask(feito(outbox_->registarPendentes(false))));
        QVERIFY(journal_->registado(id));
        QCOMPARE(amb_.simulator.registos().size(), 2);
        QCOMPARE(registosPedidos(), guardouAntesDoCorte ? 2 : 3);
    }

    void recusaERepeticaoTalComoEra()
    {
        outbox_->setSessao(sessao());
        QTRY_VERIFY(!outbox_->emCurso());
        const qint64 id = envio();
        amb_.simulator.falharPrimeiras(QStringLiteral("REGISTER_LOG"), 1, JobServiceSimulator::Falha::ErroServico);
        QVERIFY(awaitTask(outbox_->registarEnvio(id)));
        QVERIFY(!journal_->pendente(id)->desfechoIncerto);
        QVERIFY(awaitTask(feito(outbox_->registarPendentes(false))));
        QVERIFY(journal_->registado(id));
        const QStringList pedidos = pedidosDeRegisto();
        QCOMPARE(pedidos.size(), 2);
        QCOMPARE(pedidos[0], pedidos[1]);
        QCOMPARE(amb_.simulator.registos().size(), 1);
    }

    void soOUtilizadorQueFezOEnvio()
    {
        const qint64 id = envio(QStringLiteral("R01 enviado. Arquivo=P100.R01; Bytes=1234; Processo=1001."),
                                QStringLiteral("ana@brakon.pt"));
        outbox_->setSessao(sessao(QStringLiteral("rui@brakon.pt")));
        QTRY_VERIFY(!outbox_->emCurso());
        QVERIFY(awaitTask(feito(outbox_->registarPendentes(true))));
        QCOMPARE(amb_.service.requests().size(), 0);
        QVERIFY(!journal_->registado(id));

        outbox_->setSessao(sessao(QStringLiteral("ana@brakon.pt"))); // a login starts a round
        QTRY_VERIFY(journal_->registado(id));
        QCOMPARE(amb_.simulator.registos().size(), 1);
        QCOMPARE(amb_.simulator.registos()[0].utilizador, QStringLiteral("ana@brakon.pt"));
    }

    void ordemDeCadaProcesso()
    {
        const qint64 a = envio(QStringLiteral("primeiro"));
        const qint64 b = envio(QStringLiteral("segundo"));
        const qint64 c = envio(QStringLiteral("terceiro"), kUtilizador, 1002);
        // The first of 1001 is refused: the second waits behind it, 1002 goes on.
        amb_.simulator.falharPrimeiras(QStringLiteral("REGISTER_LOG"), 1, JobServiceSimulator::Falha::ErroServico);
        outbox_->setSessao(sessao());
        QTRY_VERIFY(journal_->registado(c));
        QTRY_VERIFY(!outbox_->emCurso());
        QVERIFY(!journal_->registado(a));
        QVERIFY(!journal_->registado(b));
        QVERIFY(awaitTask(feito(outbox_->registarPendentes(false))));
        QVERIFY(journal_->registado(a) && journal_->registado(b));
        QStringList ordem;
        for (const JobServiceSimulator::RegistoLog &r : amb_.simulator.registos())
            ordem << r.observacao;
        QCOMPARE(ordem,
                 (QStringList{QStringLiteral("terceiro"), QStringLiteral("primeiro"), QStringLiteral("segundo")}));
        // Nothing of the session's secret is kept on disk.
        QFile f(journal_->ficheiro());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains(kSessao.toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestSendOutbox)
#include "tst_send_outbox.moc"
