// Every operation of the job-service client puts exactly one request on the wire per call (one per
// sheet for the drawings), even when the service drops the connection before its answer is
// complete: a dropped answer is a network failure of that call, never a reason to send again.
#include "services/jobservice/soap_mob_client.h"
#include "support/await_task.h"
#include "support/service_fixture.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

const QString kSessao = QStringLiteral("sessao-simulada-0001");

using Operation = std::function<QCoro::Task<bool>(const SoapMobClient &)>;

QString comIdOf(const RecordedRequest &request)
{
    static const QRegularExpression comId(QStringLiteral("ComId=\"([0-9a-f-]{36})\""));
    return comId.match(request.bodyText()).captured(1);
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(ScriptedReply)

class TstSoapExactlyOnce : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY2(_fixture.start(), qPrintable(_fixture.errorString()));
        // Each case answers through its own handler, which asks the simulator.
        QVERIFY2(_fixture.loadSimulator(kSessao), qPrintable(_fixture.errorString()));
    }

    void cleanup() { _service.stop(); }

    void droppedAnswerIsOneRequestAndANetworkError_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("servedBefore"); // requests answered normally before the dropped one
        QTest::addColumn<bool>("job");         // a Mob job with a ComId (not the login)
        QTest::addColumn<ScriptedReply>("drop");

        const ScriptedReply answer = ScriptedReply::xml(QByteArray("<r><MobResult><Message>") + QByteArray(300, 'x')
                                                        + "</Message></MobResult></r>");
        const QList<std::pair<const char *, ScriptedReply>> drops = {
            {"closed before any byte", ScriptedReply::closeWithoutAnswer()},
            {"reset before any byte", ScriptedReply::resetWithoutAnswer()},
            {"closed mid-headers", ScriptedReply::cutHead(answer, 20)},
            {"closed mid-body", ScriptedReply::cutShort(answer, 100)},
            {"closed mid-chunk", ScriptedReply::cutShort(ScriptedReply::chunked(answer, 64), 100)},
        };
        const QList<std::tuple<const char *, Operation, int, bool>> operations = {
            {"Access", [](const SoapMobClient &c) { return terminou(c.autenticar(u"operador"_qs, u"segredo"_qs)); }, 0,
             false},
            {"WAITING", [](const SoapMobClient &c) { return terminou(c.buscarWaiting(1)); }, 0, true},
            {"DETAIL", [](const SoapMobClient &c) { return terminou(c.buscarDetail(1, 1001)); }, 0, true},
            {"R01", [](const SoapMobClient &c) { return terminou(c.buscarR01(1, 1001)); }, 0, true},
            {"HISTORY", [](const SoapMobClient &c) { return terminou(c.buscarHistory(1)); }, 0, true},
            {"LOG", [](const SoapMobClient &c) { return terminou(c.buscarLog(1, 1001)); }, 0, true},
            // Three sheets, the second one's answer dropped: two requests, the third never asked.
            {"SVG.CHAPA series",
             [](const SoapMobClient &c) {
                 return terminou(c.buscarSvgChapas({1, 2, 3}, 1, 1001));
             },
             1, true},
            {"REGISTER_LOG",
             [](const SoapMobClient &c) {
                 return terminou(c.registrarLog(1, u"Envio"_qs, u"COM3"_qs, 1001, u"SUCESSO"_qs));
             },
             0, true},
        };
        for (const auto &[name, operation, servedBefore, job] : operations) {
            for (const auto &[dropName, drop] : drops) {
                QTest::addRow("%s, %s", name, dropName) << operation << servedBefore << job << drop;
            }
        }
    }

    void droppedAnswerIsOneRequestAndANetworkError()
    {
        QFETCH(Operation, operation);
        QFETCH(int, servedBefore);
        QFETCH(bool, job);
        QFETCH(ScriptedReply, drop);

        // The simulator acts on every request it sees (a REGISTER_LOG is stored), as the real
        // service would before its answer is lost.
        int seen = 0;
        _service.setHandler([&](const RecordedRequest &request) {
            const JobServiceSimulator::Reply r = _simulator.responder(request.body);
            if (seen++ == servedBefore) {
                return drop;
            }
            return ScriptedReply::raw(r.status, r.contentType, r.body);
        });

        AppConfig::Values values;
        values.servidorSoap = _service.url().toString();
        values.sessao = kSessao;
        const SoapMobClient client{AppConfig(values)};
        int networkError = 0;
        try {
            awaitTask(operation(client), 20s);
            QFAIL("the call succeeded");
        } catch (const SoapNetworkException &e) {
            networkError = e.networkError();
        }
        QCOMPARE(networkError, int(QNetworkReply::RemoteHostClosedError));

        // A late second copy would arrive within a few milliseconds; a marker request served after
        // the failure proves the wire was watched past that point.
        _service.setHandler([](const RecordedRequest &) { return ScriptedReply::xml("<marker/>"); });
        QCOMPARE(awaitTask(client.sendJobXml(u"<marker/>"_qs), 20s), u"<marker/>"_qs);

        const QList<RecordedRequest> requests = _service.requests();
        QCOMPARE(requests.size(), servedBefore + 2);
        QVERIFY(requests.constLast().bodyText().contains(u"&lt;marker/&gt;"_qs)
                || requests.constLast().bodyText().contains(u"<marker/>"_qs));
        if (job) {
            QSet<QString> comIds;
            for (const RecordedRequest &request : requests) {
                comIds.insert(comIdOf(request));
            }
            QCOMPARE(comIds.size(), requests.size());
            QVERIFY(!comIds.contains(QString()));
        }
        // The service stored the entry of the dropped answer once, and only once.
        if (QByteArrayView(QTest::currentDataTag()).startsWith("REGISTER_LOG")) {
            QCOMPARE(_simulator.registos().size(), 1);
        }
        _service.setHandler({});
    }

private:
    TestSupport::ServiceFixture _fixture;
    HttpsJobService &_service = _fixture.service;
    JobServiceSimulator &_simulator = _fixture.simulator;
};

QTEST_GUILESS_MAIN(TstSoapExactlyOnce)
#include "tst_soap_exactly_once.moc"
