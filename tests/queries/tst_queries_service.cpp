// The job queries and the send-log registration end to end, against the simulated job service
// on a real HTTPS connection.
#include "services/jobservice/soap_mob_client.h"
#include "services/tables/glass_send_log_formatter.h"
#include "support/await_task.h"
#include "support/service_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <ctime>

using namespace std::chrono_literals;

namespace {

// The session the simulator is told to accept in init() and the one client() sends by default. A
// test that wants a refusal passes another value, as serviceErrors() does.
const QString kSessao = QStringLiteral("sessao-simulada-0001");

// Gives a recorded file as text. A missing fixture ends the whole run through qFatal, since an
// empty string returned here would show up later as a misleading mismatch.
QString ficheiro(const QString &relativo)
{
    // Opened without QIODevice::Text, so CR LF pairs are not turned into LF. r01Forms() compares
    // whole files and needs them kept.
    QFile f(QStringLiteral(ZERNA_TEST_DATA "/jobs/") + relativo);
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("fixture %s missing", qPrintable(relativo));
    }
    return QString::fromUtf8(f.readAll());
}

// The job document inside a recorded Mob envelope, indentation removed.
QString jobRecebido(const RecordedRequest &request)
{
    // Cuts from the opening tag to the end of the closing one. The search for "<xml " does not
    // stop at an XML declaration, where a question mark follows the angle bracket.
    const QString body = request.bodyText();
    const qsizetype inicio = body.indexOf(QStringLiteral("<xml "));
    const qsizetype fim = body.indexOf(QStringLiteral("</xml>"));
    // Without both tags the whole body is returned, so the failing comparison prints what was
    // really sent.
    if (inicio < 0 || fim < 0) {
        return body;
    }
    // The 6 is the length of the closing tag. With the start at 100 and the closing tag at 500,
    // 406 characters are taken and the tag is included.
    QStringList linhas = body.mid(inicio, fim + 6 - inicio).split(QLatin1Char('\n'));
    for (QString &l : linhas) {
        // Takes off exactly eight spaces, the depth of the envelope, and leaves shorter
        // indentation alone. A line indented by ten keeps the job's own two, which jobGet()
        // expects.
        l = l.startsWith(QStringLiteral("        ")) ? l.mid(8) : l;
    }
    QString job = linhas.join(QLatin1Char('\n'));
    // Each request carries a fresh identifier, so it is replaced by a fixed word before comparing.
    // Its exact form is checked by the reader tests, here only its length and characters.
    static const QRegularExpression comId(QStringLiteral("ComId=\"[0-9a-f-]{36}\""));
    return job.replace(comId, QStringLiteral("ComId=\"{uuid}\""));
}

// Builds the expected Glass.Get document. The extra lines stand directly under Mesa, each ending
// in a line feed; with an empty extra just one blank line remains before Utilizador.
QString jobGet(const QString &query, qint64 mesa, const QString &extra)
{
    // The four values go in through one arg() call, which replaces the markers in a single pass,
    // so a percent sign inside a value is never taken for a marker. That form needs strings, hence
    // QString::number for the table. Empresa and Utilizador are fixed text because client() leaves
    // both at the defaults of AppConfig.
    return QStringLiteral("<xml ComId=\"{uuid}\">\n\n  <Action>Glass.Get</Action>\n\n  <Empresa>BRK01</Empresa>\n\n"
                          "  <Sessao>%1</Sessao>\n\n  <Version>1.0</Version>\n\n  <Query>%2</Query>\n\n"
                          "  <Mesa>%3</Mesa>\n%4\n  <Utilizador>operador@brakon.pt</Utilizador>\n\n</xml>")
        .arg(kSessao, query, QString::number(mesa), extra);
}

} // namespace

// Each test builds clients against the service that init() starts, then checks both the values
// returned and the requests recorded. Expected counts of requests assume that the record is empty
// when a row begins.
class TstQueriesService : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row, not once per function. The service must be started
    // before the simulator is attached to it.
    void init()
    {
        QVERIFY2(_fixture.start(), qPrintable(_fixture.errorString()));
        QVERIFY2(_fixture.serveSimulator(kSessao), qPrintable(_fixture.errorString()));
    }

    // Also runs after a failed check, because QCOMPARE and QVERIFY merely return from the test
    // function. The next init() therefore finds the service stopped.
    void cleanup() { _service.stop(); }

    // Process 1002 is expected at both tables, so a process may be listed more than once across
    // tables. The lists are compared in order, not as sets.
    void waitingPerTable_data()
    {
        QTest::addColumn<qint64>("mesa");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("mesa 1") << qint64(1) << QList<qint64>{1001, 1002, 1005};
        QTest::newRow("mesa 2") << qint64(2) << QList<qint64>{1002, 1003, 1004, 1006};
        QTest::newRow("mesa sem processos") << qint64(3) << QList<qint64>{};
    }

    void waitingPerTable()
    {
        QFETCH(qint64, mesa);
        QFETCH(QList<qint64>, ids);
        const QList<ProcessoCorte> rows = awaitTask(client().buscarWaiting(mesa));
        QList<qint64> obtidos;
        for (const ProcessoCorte &r : rows) {
            obtidos.append(r.processoId());
        }
        QCOMPARE(obtidos, ids);

        // One request per call: the client neither repeats the query nor splits it.
        QCOMPARE(_service.requests().size(), 1);
        QCOMPARE(jobRecebido(_service.requests().constFirst()), jobGet(u"WAITING"_qs, mesa, QString()));
    }

    void waitingRowsFromFixtures()
    {
        // Keyed by id so that the checks don't depend on the order of the rows. An id that is
        // missing gives a default row and a readable mismatch.
        QHash<qint64, ProcessoCorte> porId;
        for (const ProcessoCorte &r : awaitTask(client().buscarWaiting(2))) {
            porId.insert(r.processoId(), r);
        }
        QCOMPARE(porId.value(1002).cliente(), u"jsilva"_qs);                    // empty customer: the service user
        QCOMPARE(porId.value(1002).dataFormatada(), u"2026-12-14 10:02:00"_qs); // zone Z: shown in UTC
        QCOMPARE(porId.value(1003).mesaId(), 0);
        QCOMPARE(porId.value(1003).maxChapas(), 0);
        // Without a date the row holds the epoch, 1970-01-01 00:00 UTC. Three hours earlier, in
        // the zone main() sets, that is 21:00 on the last day of 1969.
        QCOMPARE(porId.value(1004).dataFormatada(), u"1969-12-31 21:00:00"_qs); // no CriadoEm
        QCOMPARE(porId.value(1004).pecasNaoColocadas(),
                 porId.value(1004).pecasSelecionadas() - porId.value(1004).pecasColocadas());
        QCOMPARE(porId.value(1006).ultimoErro(), u"Material sem stock"_qs);
        QCOMPARE(porId.value(1006).cliente(), u"Sousa & Filhos"_qs);
    }

    // The limit of sheets and the sheets present are separate: 1006 has one sheet but a limit of
    // 3. For 1003 neither exists and the limit reads as 0.
    void detailSheets_data()
    {
        QTest::addColumn<qint64>("processoId");
        QTest::addColumn<QList<qint64>>("chapas");
        QTest::addColumn<qint64>("maxChapas");
        QTest::addColumn<bool>("comDesenho");
        QTest::newRow("três chapas") << qint64(1001) << QList<qint64>{1, 2, 3} << qint64(3) << true;
        QTest::newRow("uma chapa") << qint64(1002) << QList<qint64>{1} << qint64(1) << true;
        QTest::newRow("sem chapas, sem MaxChapas") << qint64(1003) << QList<qint64>{} << qint64(0) << false;
        QTest::newRow("sem desenho") << qint64(1006) << QList<qint64>{1} << qint64(3) << false;
    }

    void detailSheets()
    {
        QFETCH(qint64, processoId);
        QFETCH(QList<qint64>, chapas);
        QFETCH(qint64, maxChapas);
        QFETCH(bool, comDesenho);
        const ProcessoDetalhe d = awaitTask(client().buscarDetail(2, processoId));
        QCOMPARE(d.processoId(), processoId);
        QList<qint64> obtidas;
        for (const ProcessoChapa &c : d.chapas()) {
            obtidas.append(c.chapaNo());
        }
        QCOMPARE(obtidas, chapas);
        QCOMPARE(d.maxChapas(), maxChapas);
        // Only the presence of a drawing is compared here; detailPieces() compares one drawing in
        // full.
        QCOMPARE(!d.previewSvg().isEmpty(), comDesenho);
        QCOMPARE(jobRecebido(_service.requests().constFirst()),
                 jobGet(u"DETAIL"_qs, 2, u"  <ProcessoId>%1</ProcessoId>\n"_qs.arg(processoId)));
    }

    // Checks the rule between the fields of a piece: a placed one has a sheet and a position and
    // no reason, one left out has a reason and no sheet. Of the 17 pieces, 16 are placed.
    void detailPieces()
    {
        const ProcessoDetalhe d = awaitTask(client().buscarDetail(1, 1001));
        QCOMPARE(d.pecas().size(), 17);
        qsizetype naoColocadas = 0;
        for (const ProcessoPeca &p : d.pecas()) {
            if (p.colocada()) {
                // These are optionals, so the check asks whether a value is there, not whether it
                // differs from zero.
                QVERIFY(p.chapaNo() && p.posNo());
                QVERIFY(!p.motivoNaoColocada());
            } else {
                ++naoColocadas;
                QVERIFY(!p.chapaNo());
                QCOMPARE(p.motivoNaoColocada(),
                         std::optional<QString>(QStringLiteral(u"Peça maior que a chapa disponível")));
            }
        }
        QCOMPARE(naoColocadas, 1);
        QVERIFY(d.completarComDisponiveis());
        QVERIFY(d.desperdicioPerc() > 0);
        QCOMPARE(d.previewSvg(), ficheiro(u"svg/p1001-preview.svg"_qs).trimmed());
    }

    // The rows differ in how the reply writes the file's characters. Finding a file and its being
    // valid are separate outcomes: 1004 yields content that is not valid, while 1003, with blank
    // content, yields no result at all.
    void r01Forms_data()
    {
        QTest::addColumn<qint64>("processoId");
        QTest::addColumn<QString>("ficheiroR01"); // empty: no file
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("valido");
        QTest::newRow("referências hexadecimais") << qint64(1001) << "r01/p1001.R01"
                                                  << "P1001.R01" << true;
        QTest::newRow("CDATA com cedilha")
            << qint64(1002) << "r01/p1002.R01" << QStringLiteral(u"P1002_PAÇO.R01") << true;
        QTest::newRow("conteúdo em branco") << qint64(1003) << ""
                                            << "" << false;
        QTest::newRow("referências decimais, inválido") << qint64(1004) << "r01/p1004.R01"
                                                        << "P1004.R01" << false;
        QTest::newRow("caracteres crus, 20 KB") << qint64(1005) << "r01/p1005.R01"
                                                << "P1005.R01" << true;
        QTest::newRow("sem ficheiro") << qint64(1006) << ""
                                      << "" << false;
    }

    void r01Forms()
    {
        QFETCH(qint64, processoId);
        QFETCH(QString, ficheiroR01);
        QFETCH(QString, nome);
        QFETCH(bool, valido);
        const std::optional<R01Resultado> r = awaitTask(client().buscarR01(1, processoId));
        QCOMPARE(r.has_value(), !ficheiroR01.isEmpty());
        // For rows without a file the comparison above is the whole test.
        if (!r) {
            return;
        }
        // Byte for byte the file, STX/ETX and CR LF included, only its ends trimmed.
        QCOMPARE(r->ficheiroConteudo().toUtf8(), ficheiro(ficheiroR01).trimmed().toUtf8());
        QCOMPARE(r->ficheiroNome(), nome);
        // Validity is asked of a ProcessoDetalhe, so the three parts of the result are first put
        // into an otherwise empty one.
        const ProcessoDetalhe d = ProcessoDetalhe().copyWith(
            {.r01Conteudo = r->ficheiroConteudo(), .r01Nome = r->ficheiroNome(), .r01ChapaNo = r->chapaNo()});
        QCOMPARE(d.r01Valido(), valido);
    }

    // Three sheets are asked for and three requests go out, but sheet 2 brings no drawing and is
    // left out of the result without an error. The two others keep the order asked.
    void svgSheetsInOrder()
    {
        const QList<ProcessoChapaSvg> svgs = awaitTask(client().buscarSvgChapas({1, 2, 3}, 1, 1001));
        QCOMPARE(svgs.size(), 2);
        QCOMPARE(svgs[0].chapaNo(), 1);
        QCOMPARE(svgs[0].svg(), ficheiro(u"svg/p1001-chapa1.svg"_qs).trimmed());
        QCOMPARE(svgs[1].chapaNo(), 3);
        QCOMPARE(svgs[1].svg(), ficheiro(u"svg/p1001-chapa3.svg"_qs).trimmed());

        const QList<RecordedRequest> pedidos = _service.requests();
        QCOMPARE(pedidos.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(jobRecebido(pedidos[i]),
                     jobGet(u"SVG.CHAPA"_qs, 1,
                            u"  <ProcessoId>1001</ProcessoId>\n  <ChapaNo>%1</ChapaNo>\n"_qs.arg(i + 1)));
        }
    }

    // The scripted reply answers the first request, for sheet 4, and its drawing row has no
    // number, so the client fills in the sheet it asked for. Asking for 4 before 3 also shows that
    // the result is not sorted by number.
    void svgReplyWithoutSheetNumberKeepsTheAskedSheet()
    {
        _service.enqueue(ScriptedReply::xml(ficheiro(u"replies/svg_linhas.xml"_qs).toUtf8()));
        const QList<ProcessoChapaSvg> svgs = awaitTask(client().buscarSvgChapas({4, 3}, 1, 1001));
        QCOMPARE(svgs.size(), 2);
        QCOMPARE(svgs[0].chapaNo(), 4);
        QVERIFY(svgs[0].svg().startsWith(u"<svg"_qs));
        QCOMPARE(svgs[1].chapaNo(), 3);
    }

    // An empty list of sheets ends the call before any connection is used.
    void svgWithoutSheetsSendsNothing()
    {
        QVERIFY(awaitTask(client().buscarSvgChapas({}, 1, 1001)).isEmpty());
        QVERIFY(_service.requests().isEmpty());
    }

    void svgFailureFailsTheWholeCall()
    {
        int pedido = 0;
        // This takes the place of the handler set in init(), so it has to pass the other requests
        // on to the simulator itself. It refers to the local counter and may run only while this
        // function does.
        _service.setHandler([this, &pedido](const RecordedRequest &request) {
            if (++pedido == 2) {
                return ScriptedReply::soapFault(QStringLiteral(u"Desenho indisponível"));
            }
            const JobServiceSimulator::Reply r = _simulator.responder(request.body);
            return ScriptedReply::raw(r.status, r.contentType, r.body);
        });
        QCOMPARE(raisedMessage<SoapMobException>(client().buscarSvgChapas({1, 2, 3}, 1, 1005)),
                 QStringLiteral(u"Desenho indisponível"));
        // Sheet 3 is never asked for, which also shows that the sheets are fetched one after the
        // other.
        QCOMPARE(_service.requests().size(), 2); // no request after the failure
    }

    // An HTTP failure and an error given by the service must reach the caller with the same text.
    void failingFirstAttempts_data()
    {
        QTest::addColumn<JobServiceSimulator::Falha>("falha");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("HTTP 500") << JobServiceSimulator::Falha::Http500
                                  << QStringLiteral(u"Serviço temporariamente indisponível. Tente novamente.");
        QTest::newRow("erro do serviço") << JobServiceSimulator::Falha::ErroServico
                                         << QStringLiteral(u"Serviço temporariamente indisponível. Tente novamente.");
    }

    void failingFirstAttempts()
    {
        QFETCH(JobServiceSimulator::Falha, falha);
        QFETCH(QString, mensagem);
        // Two failures are set up and two calls fail, one each. The third succeeds at attempt 3,
        // so buscarDetail() makes a single attempt per call and leaves repeating to its caller.
        _simulator.falharPrimeiras(u"DETAIL"_qs, 2, falha);
        QCOMPARE(raisedMessage<SoapMobException>(client().buscarDetail(1, 1001)), mensagem);
        QCOMPARE(raisedMessage<SoapMobException>(client().buscarDetail(1, 1001)), mensagem);
        QCOMPARE(awaitTask(client().buscarDetail(1, 1001)).processoId(), 1001);
        QCOMPARE(_simulator.tentativas(u"DETAIL"_qs), 3);
        // Other queries are not affected.
        QCOMPARE(awaitTask(client().buscarWaiting(1)).size(), 3);
    }

    void delayedAnswers()
    {
        _simulator.setAtraso(u"LOG"_qs, 300ms);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(awaitTask(client().buscarLog(1, 1001)).size(), 3);
        // Only a lower bound is checked, as a busy machine can make the call longer but not
        // shorter.
        QVERIFY(timer.elapsed() >= 300);
    }

    // Both texts come from the service and must arrive unchanged in the exception, one for an
    // unknown process, the other for a session the simulator does not know.
    void serviceErrors()
    {
        QCOMPARE(raisedMessage<SoapMobException>(client().buscarDetail(1, 4242)),
                 QStringLiteral(u"Processo 4242 não encontrado."));
        QCOMPARE(raisedMessage<SoapMobException>(client(u"outra"_qs).buscarWaiting(1)),
                 QStringLiteral(u"Sessão inválida ou expirada."));
    }

    // The second event comes with alternative element names, and each must fill the same field as
    // the usual one.
    void history()
    {
        const QList<EventoHistorico> ev = awaitTask(client().buscarHistory(1));
        QCOMPARE(ev.size(), 2);
        QCOMPARE(ev[1].acao(), u"ENVIO_R01"_qs);                                     // from Action
        QCOMPARE(ev[1].destino(), u"COM3"_qs);                                       // from PortaCOM
        QCOMPARE(ev[1].dataHora(), QDateTime(QDate(2026, 12, 14), QTime(9, 2, 11))); // from CriadoEm
        QCOMPARE(jobRecebido(_service.requests().constFirst()), jobGet(u"HISTORY"_qs, 1, QString()));
    }

    void registeredEntryComesBackInTheLog()
    {
        // The count before registering gives the baseline: 3 entries become 4, with the new one
        // last.
        QCOMPARE(awaitTask(client().buscarLog(1, 1001)).size(), 3);

        const QString observacao = QStringLiteral("R01 enviado. Arquivo=P1001.R01; Bytes=1520; Processo=1001.");
        QVERIFY(awaitTask(terminou(client().registrarLog(1, observacao, u"COM3"_qs, 1001, u"SUCESSO"_qs))));

        const QList<ProcessoLog> logs = awaitTask(client().buscarLog(1, 1001));
        QCOMPARE(logs.size(), 4);
        const ProcessoLog &novo = logs.last();
        QCOMPARE(novo.processoId(), 1001);
        QCOMPARE(novo.resultado(), u"SUCESSO"_qs);
        QCOMPARE(novo.mesa(), u"1"_qs);
        QCOMPARE(novo.porta(), u"COM3"_qs);
        QCOMPARE(novo.mensagemExibicao(), observacao);
        QVERIFY(novo.dataTime());

        const QList<RecordedRequest> pedidos = _service.requests();
        QCOMPARE(pedidos.size(), 3);
        QCOMPARE(jobRecebido(pedidos[0]), jobGet(u"LOG"_qs, 1, u"  <ProcessoId>1001</ProcessoId>\n"_qs));
        // Here the process stands before the table, and a blank line follows each element, unlike
        // the extra lines of a Glass.Get document.
        QCOMPARE(jobRecebido(pedidos[1]),
                 u"<xml ComId=\"{uuid}\">\n\n  <Action>Glass.Set</Action>\n\n  <Empresa>BRK01</Empresa>\n\n"
                 "  <Sessao>%1</Sessao>\n\n  <Version>1.0</Version>\n\n  <Command>REGISTER_LOG</Command>\n\n"
                 "  <ProcessoId>1001</ProcessoId>\n\n  <Mesa>1</Mesa>\n\n  <Resultado>SUCESSO</Resultado>\n\n"
                 "  <Porta>COM3</Porta>\n\n  <Observacao>%2</Observacao>\n\n"
                 "  <Utilizador>operador@brakon.pt</Utilizador>\n\n</xml>"_qs.arg(kSessao, observacao));

        // The send shows up in the table's history too.
        QCOMPARE(awaitTask(client().buscarHistory(1)).size(), 3);
    }

    // Quotes, ampersand, angle brackets and a cedilla must survive being escaped by the client and
    // decoded by the simulator, so what is stored equals the entry.
    void registrationKeepsEveryCharacter()
    {
        const GlassSendLogEntry entrada({
            .resultado = u"ERRO"_qs,
            .porta = QStringLiteral(u"HP \"Sala\" & <Mesa 2>'"),
            .observacao =
                QStringLiteral(u"Falha ao enviar R01. Arquivo=P1002_PAÇO.R01; Bytes=0/341; Erro=<sem papel> & 'x'."),
        });
        // This overload takes the table, then the process, then the entry. The other one has the
        // process fourth, after two texts, so the numbers are easy to swap.
        QVERIFY(awaitTask(terminou(client().registrarLog(2, 1002, entrada))));
        QCOMPARE(_simulator.registos().size(), 1);
        const JobServiceSimulator::RegistoLog r = _simulator.registos().constFirst();
        QCOMPARE(r.processoId, 1002);
        QCOMPARE(r.mesa, 2);
        QCOMPARE(r.resultado, entrada.resultado());
        QCOMPARE(r.porta, entrada.porta());
        QCOMPARE(r.observacao, entrada.observacao());
        // The raw body is checked too, since equal stored values alone would not show how the
        // characters were written.
        QVERIFY(_service.requests().constFirst().bodyText().contains(
            u"<Porta>HP &quot;Sala&quot; &amp; &lt;Mesa 2&gt;&apos;</Porta>"_qs));
    }

    void registrationRefused()
    {
        QCOMPARE(raisedMessage<SoapMobException>(
                     terminou(client().registrarLog(1, u"x"_qs, u"COM1"_qs, 4242, u"SUCESSO"_qs))),
                 QStringLiteral(u"Processo 4242 não existe."));
        // Set after the first refusal, so that it meets the second call, whose process does exist
        // and would otherwise be accepted.
        _simulator.falharPrimeiras(u"REGISTER_LOG"_qs, 1);
        QCOMPARE(raisedMessage<SoapMobException>(
                     terminou(client().registrarLog(1, u"x"_qs, u"COM1"_qs, 1001, u"SUCESSO"_qs))),
                 QStringLiteral(u"Serviço temporariamente indisponível. Tente novamente."));
        // One request each: registration never retries.
        QCOMPARE(_service.requests().size(), 2);
        QVERIFY(_simulator.registos().isEmpty());
    }

private:
    // Makes a new client for each call. The address is read from the running service, so this can
    // be used only after init().
    SoapMobClient client(const QString &sessao = kSessao) const
    {
        AppConfig::Values v;
        v.servidorSoap = _service.url().toString();
        v.sessao = sessao;
        return SoapMobClient(AppConfig(v));
    }

    // Members are initialised in the order declared, and the two references below bind to parts of
    // this one, so it must stay before them.
    TestSupport::ServiceFixture _fixture;
    HttpsJobService &_service = _fixture.service;
    JobServiceSimulator &_simulator = _fixture.simulator;
};

int main(int argc, char **argv)
{
    // The zone is set before the application object and before any date is read, so expected local
    // times hold on every machine. That is why main() is written out instead of using a Qt Test
    // macro.
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    QCoreApplication app(argc, argv);
    TstQueriesService t;
    // The result is the number of failed tests, so the process ends with 0 only when none failed.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_queries_service.moc"
