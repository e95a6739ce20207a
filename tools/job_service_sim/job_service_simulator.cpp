/*
 * Answers SOAP requests from a folder of JSON and drawing files, standing in for a job service.
 * carregar fills the processes, history and file texts in memory, and guardarRegistosEm can attach
 * a log file whose records survive a restart. responder parses each envelope and sends it either
 * to the login path or to the job path, where planned failures and the session check come before
 * the query itself. The query methods build XML rows, and an envelope function wraps them. Records
 * added by registerLog show up in later HISTORY and LOG replies through the shared _registos list.
 */
#include "job_service_sim/job_service_simulator.h"

#include "build_settings.h"
#include "job_service_sim/sim_data_folder.h"
#include "job_service_sim/sim_state_folder.h"

#include <QDir>
#include <QJsonDocument>

#include <pugixml.hpp>

#include <string_view>
#include <unistd.h>

namespace {

// Escapes for element content only: quotes pass through unchanged, so the result does not belong
// in an attribute value. Working character by character keeps inserted ampersands from being
// escaped again, so "a<b&c" gives "a&lt;b&amp;c".
QString escapar(const QString &texto)
{
    QString out;
    out.reserve(texto.size() + 16);
    for (const QChar c : texto) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// How an R01 file travels inside the reply: the service has been seen to use each of these.
QString conteudoR01(const QString &texto, const QString &forma)
{
    // A CDATA section ends at the first "]]>", so one inside the text is split over two sections.
    // "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>", which a parser reads back as "a]]" followed
    // by ">b".
    if (forma == QLatin1String("cdata")) {
        QString t = texto;
        t.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
        return QLatin1String("<![CDATA[") + t + QLatin1String("]]>");
    }
    // This form leaves control characters as they are, so a carriage return reaches the client raw
    // and its XML parser may normalise it to a line feed.
    if (forma == QLatin1String("bruto")) {
        return escapar(texto);
    }
    // Every other value of forma, an absent one included, ends up as hexadecimal references.
    const bool decimal = forma == QLatin1String("decimal");
    QString out;
    out.reserve(texto.size() + 64);
    for (const QChar c : texto) {
        // Line feed and tab stay literal while other characters below 0x20 become references. A
        // carriage return (13) is written "&#13;" in decimal and "&#xd;" in hexadecimal, and so
        // survives the line-end normalisation of XML parsers.
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
            out +=
                decimal ? QStringLiteral("&#%1;").arg(c.unicode()) : QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
        } else if (c == QLatin1Char('&')) {
            out += QLatin1String("&amp;");
        } else if (c == QLatin1Char('<')) {
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QLatin1String("&gt;");
        } else {
            out += c;
        }
    }
    return out;
}

QString valorTexto(const QJsonValue &v)
{
    if (v.isString()) {
        return v.toString();
    }
    // Seventeen significant digits are enough to read back the same double. Whole numbers stay
    // plain, so 12 gives "12", but 0.1 gives "0.10000000000000001"; a value that must look exact
    // belongs in the data as a string.
    if (v.isDouble()) {
        return QString::number(v.toDouble(), 'g', 17);
    }
    if (v.isBool()) {
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return {};
}

// Inserts conteudoXml as it stands, so callers must escape plain text first. This is what lets
// content that is already encoded pass through.
QString elemento(const QString &nome, const QString &conteudoXml)
{
    return QLatin1Char('<') + nome + QLatin1Char('>') + conteudoXml + QLatin1String("</") + nome + QLatin1Char('>');
}

// A result row: one child element per field of the object, text escaped.
QString linha(const QString &nome, const QJsonObject &campos, const QString &extraXml = {})
{
    // QJsonObject iterates in key order, so the fields come out sorted by name and not in the
    // order of the data file.
    QString out = QLatin1String("\n          <") + nome + QLatin1Char('>');
    for (auto it = campos.begin(); it != campos.end(); ++it) {
        // A null field produces no element at all, while an empty string produces an empty
        // element. Nested objects and arrays have no text form here and are left out too.
        if (it.value().isNull() || it.value().isObject() || it.value().isArray()) {
            continue;
        }
        out += QLatin1String("\n            ") + elemento(it.key(), escapar(valorTexto(it.value())));
    }
    // Extra XML goes in after the fields without escaping; the caller must have encoded it
    // already.
    out += extraXml;
    out += QLatin1String("\n          </") + nome + QLatin1Char('>');
    return out;
}

// Drops the namespace prefix, so "soap:Body" and "Body" both give "Body" and clients may choose
// their own prefixes. The view points into the node's name and must not outlive the document.
std::string_view localName(const pugi::xml_node &node)
{
    const std::string_view full = node.name();
    const auto colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// Searches all descendants depth first and returns a null node when nothing matches. Searching
// from a null node also gives a null node, so calls can be nested without a check between them.
pugi::xml_node primeiro(const pugi::xml_node &raiz, std::string_view nome)
{
    return raiz.find_node(
        [nome](const pugi::xml_node &n) { return n.type() == pugi::node_element && localName(n) == nome; });
}

// A null node reads as an empty string, so a missing element and an empty one look the same to
// callers. Trimming lets indented request values compare equal to the plain names.
QString textoDe(const pugi::xml_node &no) { return QString::fromUtf8(no.text().get()).trimmed(); }

const QString kFalhaTemporaria = QStringLiteral("Serviço temporariamente indisponível. Tente novamente.");

} // namespace

// Puts mensagem inside the Message element without escaping, since it normally holds rows built by
// linha. Plain text has to go through escapar first, as envelopeErro does.
QByteArray JobServiceSimulator::envelopeMob(const QString &mensagem)
{
    const QString ns = QString::fromUtf8(BuildSettings::soapNamespace);
    return (QLatin1String("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
                          "  <soap:Body>\n"
                          "    <MobResponse xmlns=\"")
            + ns
            + QLatin1String("\">\n"
                            "      <MobResult>\n"
                            "        <Message>")
            + mensagem
            + QLatin1String("\n        </Message>\n"
                            "      </MobResult>\n"
                            "    </MobResponse>\n"
                            "  </soap:Body>\n"
                            "</soap:Envelope>\n"))
        .toUtf8();
}

// Reports a service error inside an ordinary Mob reply, which callers send with status 200. A
// client therefore has to look for the Error element and cannot rely on the HTTP status.
QByteArray JobServiceSimulator::envelopeErro(const QString &texto)
{
    return envelopeMob(QLatin1String("\n          ") + elemento(QStringLiteral("Error"), escapar(texto)));
}

// Builds a SOAP fault for requests that cannot be handled as a job and for planned failures other
// than ErroServico. Callers pair it with status 400 or 500, in contrast to envelopeErro.
QByteArray JobServiceSimulator::envelopeFault(const QString &texto)
{
    return (QLatin1String("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                          "  <soap:Body>\n"
                          "    <soap:Fault>\n"
                          "      <faultcode>soap:Server</faultcode>\n"
                          "      <faultstring>")
            + escapar(texto)
            + QLatin1String("</faultstring>\n"
                            "    </soap:Fault>\n"
                            "  </soap:Body>\n"
                            "</soap:Envelope>\n"))
        .toUtf8();
}

// Loads everything the replies need up front, so later requests read only from memory. It opens
// the folder, reads processos.json, gathers the file names it mentions and then reads each of
// those files. A false return means a step failed, and _erro is the place for its message.
bool JobServiceSimulator::carregar(const QString &pasta, bool pastasProtegidas)
{
    _pasta = pasta;
    SimDataFolder dados;
    if (!dados.abrir(pasta, pastasProtegidas, _erro)) {
        return false;
    }
    QByteArray json;
    switch (dados.ler(QStringLiteral("processos.json"), json, _erro)) {
    case SimDataFolder::Leitura::Lido:
        break;
    case SimDataFolder::Leitura::Ausente:
        // A missing file gets its message here, while a refused one returns with whatever ler left
        // in _erro.
        _erro =
            QStringLiteral("Não foi possível abrir %1.").arg(QDir(pasta).filePath(QStringLiteral("processos.json")));
        return false;
    case SimDataFolder::Leitura::Recusado:
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // Failed parsing leaves a null document, so this one test rejects broken JSON as well as a top
    // level that is not an object.
    if (!doc.isObject()) {
        _erro = QStringLiteral("%1: %2").arg(QDir(pasta).filePath(QStringLiteral("processos.json")), pe.errorString());
        return false;
    }
    _processos.clear();
    // A missing "processos" key reads as an empty array, so the load succeeds with no processes.
    for (const QJsonValue &p : doc.object().value(QStringLiteral("processos")).toArray()) {
        _processos.append(p.toObject());
    }
    _historico = doc.object().value(QStringLiteral("historico")).toObject();

    // Every file named by the data must exist: a broken fixture should fail loudly, not as a blank drawing.
    QStringList nomes;
    // Names come from three places: the preview of the detail, the drawing of each sheet and the
    // R01 file. A new kind of file reference must be gathered here as well, or ficheiro will
    // return an empty text for it.
    for (const QJsonObject &p : std::as_const(_processos)) {
        const QJsonObject det = p.value(QStringLiteral("detalhe")).toObject();
        if (det.contains(QStringLiteral("previewSvg"))) {
            nomes << det.value(QStringLiteral("previewSvg")).toString();
        }
        const QJsonObject svgs = p.value(QStringLiteral("svgChapas")).toObject();
        for (const QJsonValue &v : svgs) {
            nomes << v.toString();
        }
        if (p.contains(QStringLiteral("r01"))) {
            nomes << p.value(QStringLiteral("r01")).toObject().value(QStringLiteral("ficheiro")).toString();
        }
    }
    _ficheiros.clear();
    for (const QString &nome : std::as_const(nomes)) {
        QByteArray conteudo;
        switch (dados.ler(nome, conteudo, _erro)) {
        case SimDataFolder::Leitura::Lido:
            break;
        case SimDataFolder::Leitura::Ausente:
            _erro = QStringLiteral("Falta o ficheiro %1.").arg(QDir(pasta).filePath(nome));
            return false;
        case SimDataFolder::Leitura::Recusado:
            return false;
        }
        // The key is the name exactly as the data spells it, and ficheiro looks it up with that
        // same spelling.
        _ficheiros.insert(nome, QString::fromUtf8(conteudo));
    }
    return true;
}

// Takes ownership of the descriptor, loads the records already in the file and keeps the
// descriptor for registerLog to append to. The list is replaced only after every line has been
// read, so a failure leaves the earlier records and the earlier descriptor in place.
bool JobServiceSimulator::guardarRegistosEm(int descritor, const QString &ficheiro)
{
    // The deleter closes the descriptor on the failing returns below as well, so the caller must
    // not close it after this call, whatever the result.
    const auto registos = std::shared_ptr<int>(new int(descritor), [](int *fd) {
        ::close(*fd);
        delete fd;
    });
    {
        QByteArray conteudo;
        if (!lerDescritor(descritor, ficheiro, conteudo, _erro)) {
            return false;
        }
        QList<RegistoLog> lidos;
        int numero = 0;
        for (const QByteArray &texto : conteudo.split('\n')) {
            // Blank lines are counted before they are skipped, so the number in the error message
            // matches the file. The final newline of a file also yields one empty piece, which is
            // skipped the same way.
            ++numero;
            if (texto.trimmed().isEmpty()) {
                continue;
            }
            const QJsonObject o = QJsonDocument::fromJson(texto).object();
            // Text that is not JSON, an array and an empty object all end up as an empty object
            // here, and one such line rejects the whole file.
            if (o.isEmpty()) {
                _erro = QStringLiteral("%1, linha %2: não é um registo.").arg(ficheiro).arg(numero);
                return false;
            }
            RegistoLog r;
            // The keys must match those written by registerLog. A missing number reads as 0 and a
            // missing text as empty, without an error.
            r.logId = o.value(QStringLiteral("logId")).toInteger();
            r.processoId = o.value(QStringLiteral("processoId")).toInteger();
            r.mesa = o.value(QStringLiteral("mesa")).toInteger();
            r.resultado = o.value(QStringLiteral("resultado")).toString();
            r.porta = o.value(QStringLiteral("porta")).toString();
            r.observacao = o.value(QStringLiteral("observacao")).toString();
            r.utilizador = o.value(QStringLiteral("utilizador")).toString();
            r.quando = QDateTime::fromString(o.value(QStringLiteral("quando")).toString(), Qt::ISODate);
            lidos.append(r);
        }
        _registos = lidos;
    }
    _ficheiroRegistos = ficheiro;
    // Assigning the member releases this object's hold on a descriptor from an earlier call. It
    // comes last, when nothing can fail any more.
    _registosFd = registos;
    return true;
}

// Sets only what a successful login reply reports. The session that jobs are checked against is
// _sessaoEsperada, which stays as it was.
void JobServiceSimulator::setLogin(QString sessao, QString empresa, QString servidor)
{
    _loginSessao = std::move(sessao);
    _loginEmpresa = std::move(empresa);
    _loginServidor = std::move(servidor);
}

// Plans failures for one operation, named as in the request, such as "WAITING" or "REGISTER_LOG".
// With vezes at 2 the next two such jobs fail and the third is answered normally;
// responderJobOuFalha does the counting down.
void JobServiceSimulator::falharPrimeiras(const QString &operacao, int vezes, Falha falha)
{
    _falhas.insert(operacao, {vezes, falha});
}

// An unknown name gives an empty string and no error, which is why carregar checks the names
// beforehand.
QString JobServiceSimulator::ficheiro(const QString &relativo) const { return _ficheiros.value(relativo); }

// Returns a pointer into _processos, valid only until that list changes, or null when no process
// has the id. The id has to be a JSON string in the data, because toString gives an empty text for
// a JSON number. If an id occurs twice, the first entry wins.
const QJsonObject *JobServiceSimulator::processo(qint64 processoId) const
{
    for (const QJsonObject &p : _processos) {
        const QJsonObject l = p.value(QStringLiteral("linha")).toObject();
        if (l.value(QStringLiteral("ProcessoId")).toString().toLongLong() == processoId) {
            return &p;
        }
    }
    return nullptr;
}

// Entry point for each request. Unparsable XML gives 400 and a request without a job gives 500,
// both as faults; a login goes to responderAccess, and anything else becomes a Job that is
// recorded and answered.
JobServiceSimulator::Reply JobServiceSimulator::responder(const QByteArray &envelope)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(envelope.constData(), size_t(envelope.size()), pugi::parse_default, pugi::encoding_utf8)) {
        return {400, "text/xml; charset=utf-8", envelopeFault(QStringLiteral("Pedido SOAP inválido."))};
    }

    if (primeiro(doc, "Access")) {
        return responderAccess(envelope);
    }

    const pugi::xml_node mob = primeiro(doc, "Mob");
    // The xml element must lie below job, which must lie below Mob. If any of them is missing the
    // result is a null node, and the test that follows covers all the cases.
    const pugi::xml_node xml = mob ? primeiro(primeiro(mob, "job"), "xml") : pugi::xml_node();
    if (!xml) {
        return {500, "text/xml; charset=utf-8", envelopeFault(QStringLiteral("Pedido sem job."))};
    }

    Job job;
    for (const pugi::xml_node &c : xml.children()) {
        // Only direct child elements become fields; comments and loose text between them are
        // passed over.
        if (c.type() == pugi::node_element) {
            job.campos.insert(QString::fromUtf8(localName(c).data(), qsizetype(localName(c).size())), textoDe(c));
        }
    }
    job.action = job.campos.value(QStringLiteral("Action"));
    // Commands and queries carry their name in different fields. An unknown action is read as a
    // query, so it still gets an operation name for the records below.
    job.operacao = job.action == QLatin1String("Glass.Set") ? job.campos.value(QStringLiteral("Command"))
                                                            : job.campos.value(QStringLiteral("Query"));
    // Recording comes before the planned failures and the session check, so refused jobs are
    // listed and counted too. Logins and malformed requests never get this far.
    _jobs.append(job);
    _tentativas[job.operacao] += 1;
    Reply reply = responderJobOuFalha(job, primeiro(mob, "Session"));
    // The delay is only noted in the reply, not waited for here, and it applies to failed replies
    // as well.
    reply.atraso = _atrasos.value(job.operacao, std::chrono::milliseconds(0));
    return reply;
}

JobServiceSimulator::Reply JobServiceSimulator::responderJobOuFalha(const Job &job, const pugi::xml_node &session)
{

    // A planned failure comes before the session check, so it is used up even by a job with a
    // wrong session. The iterator lets the count go down in place, and at 0 the entry no longer
    // has any effect.
    auto pendente = _falhas.find(job.operacao);
    if (pendente != _falhas.end() && pendente->vezes > 0) {
        pendente->vezes -= 1;
        if (pendente->falha == Falha::ErroServico) {
            return {200, "text/xml; charset=utf-8", envelopeErro(kFalhaTemporaria)};
        }
        return {500, "text/xml; charset=utf-8", envelopeFault(kFalhaTemporaria)};
    }

    const QString sessao = textoDe(session);
    // The session travels twice, in the Session element beside the job and in the job's own Sessao
    // field, and both must match. An empty expected session turns the check off.
    if (!_sessaoEsperada.isEmpty()
        && (sessao != _sessaoEsperada || job.campos.value(QStringLiteral("Sessao")) != _sessaoEsperada)) {
        return {200, "text/xml; charset=utf-8", envelopeErro(QStringLiteral("Sessão inválida ou expirada."))};
    }

    return responderJob(job);
}

// Checks a login against the configured user and password. Where one of them is not configured,
// any value that is not empty will do, so an empty user name or an empty password with none
// configured is refused. Refusal is a normal 200 reply with an Error element in place of the
// session fields.
JobServiceSimulator::Reply JobServiceSimulator::responderAccess(const QByteArray &envelope)
{
    pugi::xml_document doc;
    doc.load_buffer(envelope.constData(), size_t(envelope.size()));
    const QString user = textoDe(primeiro(doc, "Username"));
    // Read without textoDe, since trimming would drop spaces that belong to the password.
    const QString password = QString::fromUtf8(primeiro(doc, "Password").text().get());
    const bool aceite = !user.isEmpty() && (_utilizador.isEmpty() || user == _utilizador)
                        && (_password.isEmpty() ? !password.isEmpty() : password == _password);
    QString resultado;
    if (aceite) {
        resultado = QLatin1String("\n        ") + elemento(QStringLiteral("Sessao"), escapar(_loginSessao))
                    + QLatin1String("\n        ") + elemento(QStringLiteral("Empresa"), escapar(_loginEmpresa))
                    + QLatin1String("\n        ") + elemento(QStringLiteral("Utilizador"), escapar(user))
                    + QLatin1String("\n        ") + elemento(QStringLiteral("Servidor"), escapar(_loginServidor));
    } else {
        resultado = QLatin1String("\n        ")
                    + elemento(QStringLiteral("Error"), QStringLiteral("Utilizador ou palavra-passe inválidos."));
    }
    const QString ns = QString::fromUtf8(BuildSettings::soapNamespace);
    const QString corpo =
        QLatin1String("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                      "  <soap:Body>\n    <AccessResponse xmlns=\"")
        + ns + QLatin1String("\">\n      <AccessResult>") + resultado
        + QLatin1String("\n      </AccessResult>\n    </AccessResponse>\n  </soap:Body>\n</soap:Envelope>\n");
    return {200, "text/xml; charset=utf-8", corpo.toUtf8()};
}

// Chooses the handler by action and then by operation. Failures at this level, such as an unknown
// command, are 200 replies with an Error element, never faults.
JobServiceSimulator::Reply JobServiceSimulator::responderJob(const Job &job)
{
    const qint64 mesa = job.inteiro(QStringLiteral("Mesa"));
    if (job.action == QLatin1String("Glass.Set")) {
        if (job.operacao == QLatin1String("REGISTER_LOG")) {
            return registerLog(job);
        }
        return {200, "text/xml; charset=utf-8", envelopeErro(QStringLiteral("Comando desconhecido: ") + job.operacao)};
    }
    if (job.action != QLatin1String("Glass.Get")) {
        return {200, "text/xml; charset=utf-8", envelopeErro(QStringLiteral("Ação desconhecida: ") + job.action)};
    }

    // WAITING and HISTORY go by table number alone, so they are answered before a process is
    // required.
    if (job.operacao == QLatin1String("WAITING")) {
        return {200, "text/xml; charset=utf-8", envelopeMob(waiting(mesa))};
    }
    if (job.operacao == QLatin1String("HISTORY")) {
        return {200, "text/xml; charset=utf-8", envelopeMob(history(mesa))};
    }

    // The remaining queries need an existing process. An unknown query name with an unknown
    // process therefore reports the process, and the query error appears only once the process is
    // found.
    const qint64 processoId = job.inteiro(QStringLiteral("ProcessoId"));
    const QJsonObject *p = processo(processoId);
    if (!p) {
        return {200, "text/xml; charset=utf-8",
                envelopeErro(QStringLiteral("Processo %1 não encontrado.").arg(processoId))};
    }
    if (job.operacao == QLatin1String("DETAIL")) {
        return {200, "text/xml; charset=utf-8", envelopeMob(detail(*p))};
    }
    if (job.operacao == QLatin1String("R01")) {
        return {200, "text/xml; charset=utf-8", envelopeMob(r01(*p))};
    }
    if (job.operacao == QLatin1String("SVG.CHAPA")) {
        return {200, "text/xml; charset=utf-8", envelopeMob(svgChapa(*p, job.inteiro(QStringLiteral("ChapaNo"))))};
    }
    if (job.operacao == QLatin1String("LOG")) {
        return {200, "text/xml; charset=utf-8", envelopeMob(log(*p))};
    }
    return {200, "text/xml; charset=utf-8", envelopeErro(QStringLiteral("Query desconhecida: ") + job.operacao)};
}

QString JobServiceSimulator::waiting(qint64 mesa) const
{
    QString out;
    for (const QJsonObject &p : _processos) {
        // The comparison is between JSON numbers: with "mesas": [1, 3] a request for table 3
        // matches, but the string "3" in the data would not.
        if (p.value(QStringLiteral("mesas")).toArray().contains(QJsonValue(double(mesa)))) {
            out += linha(QStringLiteral("Empresa"), p.value(QStringLiteral("linha")).toObject());
        }
    }
    return out;
}

// The row name tells the client what a row holds: Empresa for the header, Empresa1 for sheets,
// Empresa2 for pieces and Empresa4 for the preview. Without a previewSvg in the data the last row
// is left out altogether.
QString JobServiceSimulator::detail(const QJsonObject &processo) const
{
    const QJsonObject det = processo.value(QStringLiteral("detalhe")).toObject();
    QString out = linha(QStringLiteral("Empresa"), det.value(QStringLiteral("cabecalho")).toObject());
    for (const QJsonValue &c : det.value(QStringLiteral("chapas")).toArray()) {
        out += linha(QStringLiteral("Empresa1"), c.toObject());
    }
    for (const QJsonValue &c : det.value(QStringLiteral("pecas")).toArray()) {
        out += linha(QStringLiteral("Empresa2"), c.toObject());
    }
    if (det.contains(QStringLiteral("previewSvg"))) {
        out += QLatin1String("\n          <Empresa4>\n            ")
               + elemento(QStringLiteral("PreviewSvg"),
                          escapar(ficheiro(det.value(QStringLiteral("previewSvg")).toString())))
               + QLatin1String("\n          </Empresa4>");
    }
    return out;
}

QString JobServiceSimulator::r01(const QJsonObject &processo) const
{
    // A process without an R01 gives an empty message, which is neither an error nor an empty row.
    if (!processo.contains(QStringLiteral("r01"))) {
        return {};
    }
    const QJsonObject r = processo.value(QStringLiteral("r01")).toObject();
    QJsonObject campos;
    campos.insert(QStringLiteral("ProcessoId"),
                  processo.value(QStringLiteral("linha")).toObject().value(QStringLiteral("ProcessoId")));
    campos.insert(QStringLiteral("FicheiroNome"), r.value(QStringLiteral("FicheiroNome")));
    if (r.contains(QStringLiteral("ChapaNo"))) {
        campos.insert(QStringLiteral("ChapaNo"), r.value(QStringLiteral("ChapaNo")));
    }
    const QString conteudo = conteudoR01(ficheiro(r.value(QStringLiteral("ficheiro")).toString()),
                                         r.value(QStringLiteral("forma")).toString());
    // The content goes in as extra XML because conteudoR01 has already encoded it. As an ordinary
    // field it would be escaped twice, turning "&#xd;" into "&amp;#xd;".
    return linha(QStringLiteral("Empresa"), campos,
                 QLatin1String("\n            ") + elemento(QStringLiteral("FicheiroConteudo"), conteudo));
}

QString JobServiceSimulator::svgChapa(const QJsonObject &processo, qint64 chapaNo) const
{
    // Drawings are keyed by the sheet number written as text, so sheet 2 is looked up under "2".
    const QString rel =
        processo.value(QStringLiteral("svgChapas")).toObject().value(QString::number(chapaNo)).toString();
    QJsonObject campos;
    campos.insert(QStringLiteral("ChapaNo"), QString::number(chapaNo));
    // A sheet without a drawing still gets a row, with an empty drawing.
    return linha(QStringLiteral("Empresa4"), campos,
                 QLatin1String("\n            ")
                     + elemento(QStringLiteral("PreviewSvg"), rel.isEmpty() ? QString() : escapar(ficheiro(rel))));
}

// Rows from the data file come first, then the records registered for this table in the order they
// were added. The two are not merged by date.
QString JobServiceSimulator::history(qint64 mesa) const
{
    QString out;
    for (const QJsonValue &e : _historico.value(QString::number(mesa)).toArray()) {
        out += linha(QStringLiteral("Empresa"), e.toObject());
    }
    for (const RegistoLog &r : _registos) {
        if (r.mesa != mesa) {
            continue;
        }
        QJsonObject e;
        e.insert(QStringLiteral("DataHora"), r.quando.toString(Qt::ISODate));
        e.insert(QStringLiteral("ProcessoId"), QString::number(r.processoId));
        e.insert(QStringLiteral("Acao"), QStringLiteral("ENVIO_R01"));
        e.insert(QStringLiteral("Resultado"), r.resultado);
        e.insert(QStringLiteral("Destino"), r.porta);
        e.insert(QStringLiteral("MensagemErro"), r.resultado == QLatin1String("ERRO") ? r.observacao : QString());
        // The four values are filled in by a single arg call, so a "%1" typed into an observation
        // stays as it is. Result OK on table 3 and port P1 with the note "x" gives
        // "Resultado=OK;Mesa=3;Porta=P1;Observacao=x".
        e.insert(QStringLiteral("Observacao"), QStringLiteral("Resultado=%1;Mesa=%2;Porta=%3;Observacao=%4")
                                                   .arg(r.resultado, QString::number(r.mesa), r.porta, r.observacao));
        out += linha(QStringLiteral("Empresa"), e);
    }
    return out;
}

// Like history, but selected by process: the entries stored with the process come first, then its
// registered records from whichever table they came.
QString JobServiceSimulator::log(const QJsonObject &processo) const
{
    QString out;
    for (const QJsonValue &e : processo.value(QStringLiteral("log")).toArray()) {
        out += linha(QStringLiteral("Empresa"), e.toObject());
    }
    // Reads the id the same way as processo does, so a record registered for a process is found
    // again here.
    const qint64 processoId =
        processo.value(QStringLiteral("linha")).toObject().value(QStringLiteral("ProcessoId")).toString().toLongLong();
    for (const RegistoLog &r : _registos) {
        if (r.processoId != processoId) {
            continue;
        }
        QJsonObject e;
        e.insert(QStringLiteral("LogId"), QString::number(r.logId));
        e.insert(QStringLiteral("ProcessoId"), QString::number(r.processoId));
        e.insert(QStringLiteral("Acao"), QStringLiteral("ENVIO_R01"));
        e.insert(QStringLiteral("UserId"), r.utilizador);
        e.insert(QStringLiteral("DataTime"), r.quando.toString(Qt::ISODate));
        // The service renders what was registered into its structured observation form.
        e.insert(QStringLiteral("Observacao"), QStringLiteral("Resultado=%1;Mesa=%2;Porta=%3;Observacao=%4")
                                                   .arg(r.resultado, QString::number(r.mesa), r.porta, r.observacao));
        out += linha(QStringLiteral("Empresa"), e);
    }
    return out;
}

// Registers the outcome of a job. The process must exist, and when a log file is attached the
// record is written there before it joins _registos. Failures are reported as a row with
// Resultado=ERRO, not through the Error element.
JobServiceSimulator::Reply JobServiceSimulator::registerLog(const Job &job)
{
    const qint64 processoId = job.inteiro(QStringLiteral("ProcessoId"));
    QJsonObject resposta;
    if (!processo(processoId)) {
        resposta.insert(QStringLiteral("Resultado"), QStringLiteral("ERRO"));
        resposta.insert(QStringLiteral("Mensagem"), QStringLiteral("Processo %1 não existe.").arg(processoId));
        return {200, "text/xml; charset=utf-8", envelopeMob(linha(QStringLiteral("Empresa"), resposta))};
    }
    RegistoLog r;
    // Ids start at 1000 and go on from the last record in the list. Records loaded by
    // guardarRegistosEm count too, so a file ending with 1041 makes the next id 1042.
    r.logId = _registos.isEmpty() ? 1000 : _registos.constLast().logId + 1;
    r.processoId = processoId;
    r.mesa = job.inteiro(QStringLiteral("Mesa"));
    r.resultado = job.campos.value(QStringLiteral("Resultado"));
    r.porta = job.campos.value(QStringLiteral("Porta"));
    r.observacao = job.campos.value(QStringLiteral("Observacao"));
    r.utilizador = job.campos.value(QStringLiteral("Utilizador"));
    r.quando = QDateTime::currentDateTime();
    // ISODate text has whole seconds only. Cutting 14:05:09.730 to 14:05:09 keeps the record in
    // memory equal to the one read back after a restart.
    r.quando.setTime(QTime(r.quando.time().hour(), r.quando.time().minute(), r.quando.time().second()));
    // Without an attached file the record lives in memory only and is still answered with OK.
    if (_registosFd) {
        QJsonObject o{{QStringLiteral("logId"), r.logId},
                      {QStringLiteral("processoId"), r.processoId},
                      {QStringLiteral("mesa"), r.mesa},
                      {QStringLiteral("resultado"), r.resultado},
                      {QStringLiteral("porta"), r.porta},
                      {QStringLiteral("observacao"), r.observacao},
                      {QStringLiteral("utilizador"), r.utilizador},
                      {QStringLiteral("quando"), r.quando.toString(Qt::ISODate)}};
        // The compact form writes a line break inside a text as an escape, so each record takes
        // exactly one line, as the loader expects.
        const QByteArray texto = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        QString erro;
        // A log the service could not keep is not reported as registered.
        if (!acrescentarDescritor(*_registosFd, _ficheiroRegistos, texto, erro)) {
            resposta.insert(QStringLiteral("Resultado"), QStringLiteral("ERRO"));
            resposta.insert(QStringLiteral("Mensagem"), QStringLiteral("Não foi possível guardar o registo."));
            return {200, "text/xml; charset=utf-8", envelopeMob(linha(QStringLiteral("Empresa"), resposta))};
        }
    }
    // Added only once the write has succeeded, so a failed attempt does not show in HISTORY or LOG
    // and its id is given to the next record.
    _registos.append(r);
    resposta.insert(QStringLiteral("Resultado"), QStringLiteral("OK"));
    resposta.insert(QStringLiteral("LogId"), QString::number(r.logId));
    return {200, "text/xml; charset=utf-8", envelopeMob(linha(QStringLiteral("Empresa"), resposta))};
}
