// Writes the seed corpus of every fuzz target: the replies the simulated job service gives for
// the fixture data set (every query, both tables, every process, login and registration, and
// its failure replies), the single replies of the reader tests, and seeds for the settings
// text, the send-log observation and the R01 conversion.
//   fuzz_seeds <fixture folder (tests/data/jobs)> <output folder>
#include "job_service_sim/job_service_simulator.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_mob_client_test_p.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Turns simulator replies, fixture files and literals into single input files, one folder per fuzz
// target. write() is the one way to disk, and the writeReply overloads put a reply into the text
// form that fuzz::replyOf takes apart again. main asks the simulator first, then adds the
// hand-written replies, the fixture files and the literals for the other targets. `out` is shared
// by all of this and must be set before the first write.
QString out;

void write(const QString &target, const QByteArray &input)
{
    QDir().mkpath(out + QLatin1Char('/') + target);
    // Named by the SHA-1 of its content, so an input produced twice for one target lands on the
    // same file and a second run gives the same names.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex());
    QFile file(out + QLatin1Char('/') + target + QLatin1Char('/') + name);
    // A short write ends the run just as a failed open does. The result of mkpath is not looked
    // at, since a folder that could not be made shows here.
    if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size()) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// The input form of the reply targets: "<status> <Content-Type>" on the first line, then the body.
void writeReply(const QString &target, int status, const QByteArray &contentType, const QByteArray &body)
{
    // The reader splits at the first line feed, then at the first blank. A Content-Type may
    // therefore hold blanks, as "text/xml; charset=utf-8" does, but no line feed; the body may
    // hold both.
    write(target, QByteArray::number(status) + ' ' + contentType + '\n' + body);
}

void writeReply(const QString &target, const JobServiceSimulator::Reply &reply)
{
    writeReply(target, reply.status, reply.contentType, reply.body);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds <fixture folder> <output folder>\n");
        return 2;
    }
    const QString fixtures = QString::fromLocal8Bit(argv[1]);
    out = QString::fromLocal8Bit(argv[2]);

    JobServiceSimulator sim;
    if (!sim.carregar(fixtures)) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", qPrintable(sim.erro()));
        return 1;
    }
    const SoapMobClient client{AppConfig()};
    // Wraps the job XML in the client's own envelope, so a change in how the client builds
    // requests reaches the seeds too.
    const auto ask = [&](const QString &job) {
        return sim.responder(
            SoapMobClientTest::buildEnvelope(client, SoapMobClientTest::normalizeXmlNode(job)).toUtf8());
    };
    const auto get = [&](qint64 mesa, const char *query, std::optional<qint64> processo = {},
                         std::optional<qint64> chapa = {}) {
        return ask(SoapMobClientTest::buildGlassGetJobXml(client, mesa, QString::fromLatin1(query), processo, chapa));
    };

    for (const qint64 mesa : {1, 2}) {
        writeReply(QStringLiteral("reply_waiting"), get(mesa, "WAITING"));
        writeReply(QStringLiteral("reply_history"), get(mesa, "HISTORY"));
    }
    // Six processes with one DETAIL, R01 and LOG each and three drawings make 36 replies. Equal
    // replies for one target share a file, so the folders may hold fewer.
    for (qint64 processo = 1001; processo <= 1006; ++processo) {
        writeReply(QStringLiteral("reply_detail"), get(1, "DETAIL", processo));
        writeReply(QStringLiteral("reply_r01"), get(1, "R01", processo));
        writeReply(QStringLiteral("reply_log"), get(1, "LOG", processo));
        for (qint64 chapa = 1; chapa <= 3; ++chapa) {
            writeReply(QStringLiteral("reply_svg"), get(1, "SVG.CHAPA", processo, chapa));
        }
    }
    writeReply(QStringLiteral("reply_register_log"),
               ask(client.buildGlassSetRegisterLogXml(1, QStringLiteral("Enviado"), QStringLiteral("COM1"), 1001,
                                                      QStringLiteral("OK"))));
    writeReply(QStringLiteral("reply_register_log"),
               ask(client.buildGlassSetRegisterLogXml(1, QStringLiteral("Sem resposta"), QStringLiteral("COM1"), 9999,
                                                      QStringLiteral("ERRO"))));
    writeReply(QStringLiteral("reply_access"),
               sim.responder(
                   SoapMobClientTest::buildAccessEnvelope(QStringLiteral("operador"), QStringLiteral("x")).toUtf8()));
    // The login request is the same before and after this line; just the simulator's user differs.
    // Moved up, this call would have both answered under the second user.
    sim.setUtilizador(QStringLiteral("outro"));
    writeReply(QStringLiteral("reply_access"),
               sim.responder(
                   SoapMobClientTest::buildAccessEnvelope(QStringLiteral("operador"), QStringLiteral("x")).toUtf8()));
    // Failures as the service gives them, and the charsets and statuses the transport tells apart.
    for (const char *target : {"reply_waiting", "reply_detail", "reply_r01", "reply_svg", "reply_history", "reply_log",
                               "reply_access", "reply_register_log"}) {
        const QString t = QString::fromLatin1(target);
        writeReply(t, 500, "text/xml; charset=utf-8", JobServiceSimulator::envelopeFault(QStringLiteral("Falha")));
        writeReply(t, 200, "text/xml; charset=utf-8",
                   JobServiceSimulator::envelopeErro(QStringLiteral("Sessão inválida")));
        // The byte E7 is ç in ISO-8859-1 but not valid UTF-8 on its own, so the body reads
        // properly only if the quoted charset is honoured.
        writeReply(t, 200, "text/xml; charset=\"ISO-8859-1\"", "<a>\xe7</a>");
        writeReply(t, 200, "text/xml; charset=us-ascii", "<a>b</a>");
        writeReply(t, 404, "text/html", "<html><body>Not found</body></html>");
    }

    // The single replies of the reader tests, by the reader their name begins with.
    const QList<QPair<QString, QString>> prefixes = {
        {QStringLiteral("waiting"), QStringLiteral("reply_waiting")},
        {QStringLiteral("detail"), QStringLiteral("reply_detail")},
        {QStringLiteral("r01"), QStringLiteral("reply_r01")},
        {QStringLiteral("svg"), QStringLiteral("reply_svg")},
        {QStringLiteral("history"), QStringLiteral("reply_history")},
        {QStringLiteral("log"), QStringLiteral("reply_log")},
        {QStringLiteral("glass_set"), QStringLiteral("reply_register_log")},
    };
    const QDir replies(fixtures + QStringLiteral("/replies"));
    for (const QString &name : replies.entryList(QDir::Files)) {
        QFile file(replies.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            return 1;
        }
        const QByteArray body = file.readAll();
        for (const auto &[prefix, target] : prefixes) {
            // No prefix in the list begins another, so a name matches one at most. A name matching
            // none gives no reply seed here but still reaches utf8_body below.
            if (name.startsWith(prefix)) {
                writeReply(target, 200, "text/xml; charset=utf-8", body);
            }
        }
    }

    // Settings as the store writes them, and a few hand-written ones.
    write(QStringLiteral("app_config"), AppConfig().toJsonText());
    write(QStringLiteral("app_config"),
          R"({"mesa":"1","servidorSoap":"zerna.example.pt/service.asmx","baudRate":19200.0,"stopBits":2,)"
          R"("paridade":"Even","portaCom":"/dev/ttyUSB0","sessao":"abc","utilizador":"jo\u00e3o"})");
    write(QStringLiteral("app_config"), R"({"mesa":1e3,"dataBits":[7,8],"intervaloAtualizacao":{"a":1}})");

    // Between them these hold blanks around the separators, keys in another case or with an
    // accent, empty values, empty parts, and Resultado given twice with different values.
    for (const char *observacao :
         {"Resultado=OK;Mesa=1;Porta=COM1;Observacao=Enviado com sucesso",
          "resultado = ERRO ; mesa=2; porta=Mesa2-Corte; Observação= Falhou; a seguir=1", "Texto livre sem chaves",
          "Observacao=;Resultado=;Porta=", ";;Resultado=OK;Resultado=ERRO"}) {
        write(QStringLiteral("send_log_observation"), QByteArray(observacao));
    }

    const QDir r01s(fixtures + QStringLiteral("/r01"));
    for (const QString &name : r01s.entryList(QDir::Files)) {
        QFile file(r01s.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            return 1;
        }
        // Latin-1 makes one UTF-16 unit of each byte, and the seed holds those units in the
        // machine's own byte order, as the target copies them back: a 100-byte file gives a
        // 200-byte seed.
        const QString text = QString::fromLatin1(file.readAll());
        write(QStringLiteral("r01_bytes"),
              QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
    }
    // Bodies for the UTF-8 check: the replies above, and the forms a decoder treats apart.
    for (const QString &name : replies.entryList(QDir::Files)) {
        QFile file(replies.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            write(QStringLiteral("utf8_body"), file.readAll());
        }
    }
    // In turn: a byte order mark before valid text, an encoded surrogate (D800), a value just past
    // the last code point (110000), an overlong slash, a sequence cut short, and valid text that
    // itself holds U+FFFD, which must not be taken for a decoding error.
    for (const char *body : {"\xEF\xBB\xBF<a>\xC3\xA7</a>", "<a>\xED\xA0\x80</a>", "<a>\xF4\x90\x80\x80</a>",
                             "<a>\xC0\xAF</a>", "<a>\xE2\x82</a>", "\xEF\xBF\xBD\xEF\xBF\xBE\xF0\x9F\x98\x80"}) {
        write(QStringLiteral("utf8_body"), QByteArray(body));
    }
    // Raw replies for the framing reader; the first byte picks the cut and the close.
    for (const char *reply :
         {"\x83HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 4\r\n\r\nabcd",
          "\x01HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
          "4;x=1\r\nabcd\r\n000A\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n",
          "\x8fHTTP/1.0 500 Internal Server Error\r\nContent-Type: text/html\r\n\r\n<html>erro</html>",
          "\x05HTTP/1.1 204 No Content\r\n\r\n",
          "\x02HTTP/1.1 200 OK\r\nContent-Length: +4\r\nTransfer-Encoding: chunked\r\n\r\n0x4\r\nabcd\r\n"}) {
        // For 0x83 the low four bits give 3, so the target cuts pieces of 4 bytes, and the high
        // bit says TLS closed properly. The array ends at the first zero byte, so a control byte
        // of zero would leave the seed empty.
        write(QStringLiteral("http_framing"), QByteArray(reply));
    }
    return 0;
}
