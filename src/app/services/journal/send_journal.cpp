#include "services/journal/send_journal.h"

#include "services/tables/glass_send_log_formatter.h"
#include "services/workstation/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString textoTempo(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> lerTempo(const QVariant &v)
{
    if (v.isNull()) {
        return std::nullopt;
    }
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid()) {
        return std::nullopt;
    }
    return t;
}

// Adds the time of one call to the journal's total.
class Stopwatch final {
public:
    explicit Stopwatch(std::chrono::nanoseconds &total)
        : _total(total)
    {
    }
    ~Stopwatch() { _total += std::chrono::steady_clock::now() - _inicio; }
    Q_DISABLE_COPY_MOVE(Stopwatch)

private:
    std::chrono::nanoseconds &_total;
    const std::chrono::steady_clock::time_point _inicio = std::chrono::steady_clock::now();
};

// A null QString binds as SQL NULL, which the text columns refuse: a field never filled in (a
// company left empty) is an empty text, not a fault that closes the journal.
QString texto(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QVariant opcional(std::optional<qint64> v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::LongLong)); }

// Each step takes the file from the version before it to its own; a file is upgraded one step at
// a time, so a file of any earlier version reaches the current one.
const char *const kPassos[] = {
    // 1: one row per send.
    "CREATE TABLE envios ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " processo_id INTEGER NOT NULL,"
    " mesa INTEGER NOT NULL,"
    " porta TEXT NOT NULL,"
    " r01_nome TEXT NOT NULL,"
    " bytes_total INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL,"
    " utilizador TEXT NOT NULL,"
    " empresa TEXT NOT NULL,"
    " servidor TEXT NOT NULL,"
    " inicio TEXT NOT NULL,"
    " bytes_enviados INTEGER,"
    " resultado TEXT,"
    " observacao TEXT,"
    " fim TEXT,"
    " registo TEXT NOT NULL DEFAULT 'enviando' CHECK (registo IN ('enviando', 'pendente', 'registado')),"
    " tentativas INTEGER NOT NULL DEFAULT 0,"
    " ultimo_erro TEXT,"
    " ultima_tentativa TEXT,"
    " registado_em TEXT);"
    "CREATE INDEX envios_registo ON envios (registo, id);",
    // 2: what the read-back needs to tell a registration that landed from one that did not.
    "ALTER TABLE envios ADD COLUMN contagem_base INTEGER;"
    "ALTER TABLE envios ADD COLUMN contagem_base_em TEXT;"
    "ALTER TABLE envios ADD COLUMN desfecho_incerto INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX envios_mesa ON envios (mesa, id);",
};
static_assert(std::size(kPassos) == SendJournal::versaoEsquema);

#ifdef Q_OS_UNIX
constexpr QFile::Permissions kFicheiroPrivado =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr QFile::Permissions kPastaPrivada = kFicheiroPrivado | QFile::ExeOwner | QFile::ExeUser;
#endif

} // namespace

QString SendJournal::pastaPadrao() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }

SendJournal::SendJournal(QString pasta, QObject *parent)
    : QObject(parent)
    , _pasta(std::move(pasta))
    , _lock(QDir(_pasta).filePath(QStringLiteral("envios.lock")))
    , _connectionName(QStringLiteral("zerna-envios-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

SendJournal::~SendJournal()
{
    if (QSqlDatabase::contains(_connectionName)) {
        QSqlDatabase::database(_connectionName, false).close();
        QSqlDatabase::removeDatabase(_connectionName);
    }
}

std::optional<QString> SendJournal::takeNotice() { return std::exchange(_aviso, std::nullopt); }

QString SendJournal::ficheiro() const { return QDir(_pasta).filePath(nomeFicheiro()); }

QDateTime SendJournal::_now() const { return QDateTime::currentDateTimeUtc(); }

bool SendJournal::_fail(const QString &onde, const QString &erro)
{
    const bool primeira = _disponivel || _motivo.isEmpty();
    _disponivel = false;
    if (primeira) {
        _motivo = erro;
        _aviso = erro;
        qCWarning(lcJournal).noquote()
            << QStringLiteral("Registo local de envios indisponível (%1): %2").arg(onde, erro);
        emit indisponivel(_motivo);
    }
    return false;
}

bool SendJournal::_execute(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(_connectionName, false));
    if (!q.exec(sql)) {
        return _fail(sql.left(40), q.lastError().text());
    }
    return true;
}

bool SendJournal::abrir()
{
    if (_disponivel) {
        return true;
    }
    _motivo.clear();
    _danificado.clear();
    if (_pasta.isEmpty()) {
        return _fail(QStringLiteral("pasta"), QStringLiteral("a pasta de dados do utilizador é desconhecida."));
    }
    if (!QDir().mkpath(_pasta)) {
        return _fail(QStringLiteral("pasta"), QStringLiteral("não foi possível criar a pasta %1.").arg(_pasta));
    }
#ifdef Q_OS_UNIX
    // The folder is closed before the file exists, so the file is never readable by others.
    if (!QFile::setPermissions(_pasta, kPastaPrivada)) {
        return _fail(QStringLiteral("pasta"),
                     QStringLiteral("não foi possível tornar a pasta %1 privada.").arg(_pasta));
    }
#endif
    // A lock left by a program that died is taken over (its process is gone).
    _lock.setStaleLockTime(std::chrono::milliseconds::zero());
    if (!_lock.tryLock()) {
        return _fail(QStringLiteral("trinco"), _lock.error() == QLockFile::LockFailedError
                                                   ? QStringLiteral("está a ser usado por outra janela do programa.")
                                                   : QStringLiteral("não foi possível criar %1.")
                                                         .arg(QDir(_pasta).filePath(QStringLiteral("envios.lock"))));
    }
    if (!_abrirFicheiro()) {
        return false;
    }
    if (!_ficheiroIntegro()) {
        _setAside();
        if (_danificado.isEmpty()) {
            return false;
        }
        if (!_abrirFicheiro()) {
            return false;
        }
    }
    _disponivel = true;
    if (!_migrar() || !_completarInterrompidos()) {
        _disponivel = false;
        return false;
    }
    if (!_danificado.isEmpty()) {
        const QString aviso = QStringLiteral("o ficheiro estava danificado e foi guardado à parte como %1.")
                                  .arg(QFileInfo(_danificado).fileName());
        qCWarning(lcJournal).noquote() << QStringLiteral("Registo local de envios danificado: ") + _danificado;
        _aviso = aviso;
        emit indisponivel(aviso);
    }
    emit alterado();
    return true;
}

bool SendJournal::_abrirFicheiro()
{
    const QString nome = ficheiro();
#ifdef Q_OS_UNIX
    // Created 0600 before SQLite opens it; its WAL and shared-memory files take the same mode.
    const int fd = ::open(QFile::encodeName(nome).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return _fail(
            QStringLiteral("ficheiro"),
            QStringLiteral("não foi possível criar %1: %2.").arg(nome, QString::fromLocal8Bit(::strerror(errno))));
    }
    ::close(fd);
    if (!QFile::setPermissions(nome, kFicheiroPrivado)) {
        return _fail(QStringLiteral("ficheiro"), QStringLiteral("não foi possível tornar %1 privado.").arg(nome));
    }
#endif
    QSqlDatabase db = QSqlDatabase::contains(_connectionName)
                          ? QSqlDatabase::database(_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
    if (!db.isValid()) {
        return _fail(QStringLiteral("controlador"), QStringLiteral("o controlador SQLite do Qt não está instalado."));
    }
    db.setDatabaseName(nome);
    // A second window of the program may hold the file for a moment; the UI thread waits little.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=250"));
    if (!db.open()) {
        return _fail(QStringLiteral("abrir"),
                     QStringLiteral("não foi possível abrir %1 (%2).").arg(nome, db.lastError().text()));
    }
    return true;
}

bool SendJournal::_ficheiroIntegro()
{
    QSqlQuery q(QSqlDatabase::database(_connectionName, false));
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        qCWarning(lcJournal).noquote() << QStringLiteral("Verificação do registo local falhou: ")
                                              + q.lastError().text();
        // Only damage sets a file aside; a file that cannot be read for another reason stays.
        const QString codigo = q.lastError().nativeErrorCode();
        return codigo != QLatin1String("11") && codigo != QLatin1String("26");
    }
    const QString resposta = q.value(0).toString();
    q.finish();
    if (resposta != QLatin1String("ok")) {
        qCWarning(lcJournal).noquote() << QStringLiteral("Registo local danificado: ") + resposta;
        return false;
    }
    QSqlQuery modo(QSqlDatabase::database(_connectionName, false));
    if (!modo.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !modo.next()
        || modo.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        return _fail(QStringLiteral("wal"),
                     QStringLiteral("o modo WAL não pôde ser ativado (%1).").arg(modo.lastError().text()));
    }
    // A commit in WAL survives the program's end as soon as it returns; only a power cut can take
    // back the last ones. The writes that come before something leaves this workstation (the
    // send's row before its dispatch, an attempt before its request) reach the disk themselves
    // (`Escrita::Duravel`) and with them every commit before; the others may wait for the next of those.
    return _execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

void SendJournal::_setAside()
{
    if (!_motivo.isEmpty()) {
        return; // the check itself failed for another reason: the file stays
    }
    {
        QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
        db.close();
    }
    const QString carimbo = _now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QDir(_pasta).filePath(QStringLiteral("envios-danificado-%1.db").arg(carimbo));
    const QString nome = ficheiro();
    if (!QFile::rename(nome, base)) {
        _fail(QStringLiteral("danificado"),
              QStringLiteral("o ficheiro %1 está danificado e não pôde ser posto de parte.").arg(nome));
        return;
    }
    for (const char *sufixo : {"-wal", "-shm"}) {
        const QString s = QString::fromLatin1(sufixo);
        if (QFile::exists(nome + s)) {
            QFile::rename(nome + s, base + s);
        }
    }
    _danificado = base;
}

bool SendJournal::_migrar()
{
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        return _fail(QStringLiteral("versão"), q.lastError().text());
    }
    int versao = q.value(0).toInt();
    q.finish();
    if (versao > versaoEsquema) {
        return _fail(QStringLiteral("versão"),
                     QStringLiteral("o ficheiro é de uma versão mais recente do programa (esquema %1).").arg(versao));
    }
    for (; versao < versaoEsquema; ++versao) {
        if (!db.transaction()) {
            return _fail(QStringLiteral("migração"), db.lastError().text());
        }
        const QStringList instrucoes = QString::fromLatin1(kPassos[versao]).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &sql : instrucoes) {
            if (!_execute(sql)) {
                db.rollback();
                return false;
            }
        }
        if (!_execute(QStringLiteral("PRAGMA user_version=%1").arg(versao + 1)) || !db.commit()) {
            db.rollback();
            return _fail(QStringLiteral("migração"), db.lastError().text());
        }
        qCInfo(lcJournal).noquote() << QStringLiteral("Registo local de envios no esquema %1.").arg(versao + 1);
    }
    return true;
}

bool SendJournal::_completarInterrompidos()
{
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("SELECT id, mesa, r01_nome, bytes_total, porta FROM envios WHERE registo = 'enviando'"))) {
        return _fail(QStringLiteral("interrompidos"), q.lastError().text());
    }
    struct Linha {
        qint64 id;
        GlassSendLogEntry entrada;
    };
    QList<Linha> linhas;
    while (q.next()) {
        linhas.append({q.value(0).toLongLong(),
                       buildInterruptedSendLogEntry(q.value(1).toInt(), q.value(2).toString(), q.value(4).toString(),
                                                    q.value(3).toLongLong(), erroInterrompido())});
    }
    q.finish();
    for (const Linha &l : linhas) {
        qCWarning(lcJournal).noquote()
            << QStringLiteral("Envio %1 interrompido pelo fim do programa: fica por registar.").arg(l.id);
        concluir(l.id, std::nullopt, l.entrada.resultado(), l.entrada.observacao());
    }
    return _disponivel;
}

SendJournal::Consulta SendJournal::_consultar(const QString &sql, const QVariantList &valores, Escrita escrita) const
{
    const Stopwatch stopwatch(_gasto);
    Consulta c;
    if (!_disponivel) {
        return c;
    }
    const QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        c.erro = q.lastError().text();
        return c;
    }
    for (const QVariant &v : valores) {
        q.addBindValue(v);
    }
    bool ok = false;
    if (escrita == Escrita::Duravel) {
        // The pragma is the connection's; back to the default whatever the statement did.
        QSqlQuery pragma(db);
        ok = pragma.exec(QStringLiteral("PRAGMA synchronous=FULL")) && q.exec();
        if (!ok) {
            c.erro = q.lastError().isValid() ? q.lastError().text() : pragma.lastError().text();
        }
        if (!pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) && ok) {
            ok = false;
            c.erro = pragma.lastError().text();
        }
    } else {
        ok = q.exec();
        if (!ok) {
            c.erro = q.lastError().text();
        }
    }
    if (ok) {
        c.query.emplace(std::move(q));
    }
    return c;
}

bool SendJournal::_escrever(const QString &onde, const QString &sql, const QVariantList &valores, Escrita escrita)
{
    const Consulta c = _consultar(sql, valores, escrita);
    if (c) {
        return true;
    }
    return _disponivel ? _fail(onde, c.erro) : false;
}

std::optional<qint64> SendJournal::iniciar(const EnvioIniciado &envio)
{
    const Consulta c = _consultar(
        QStringLiteral(
            "INSERT INTO envios (processo_id, mesa, porta, r01_nome, bytes_total, sha256, utilizador, empresa, "
            "servidor, inicio) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {envio.processoId, envio.mesa, texto(envio.porta), texto(envio.r01Nome), envio.bytesTotal,
         QString::fromLatin1(envio.sha256.toHex()), texto(envio.utilizador), texto(envio.empresa),
         texto(envio.servidor), textoTempo(_now())},
        Escrita::Duravel);
    if (!c) {
        if (_disponivel) {
            _fail(QStringLiteral("iniciar"), c.erro);
        }
        return std::nullopt;
    }
    const qint64 id = c.query->lastInsertId().toLongLong();
    emit alterado();
    return id;
}

void SendJournal::concluir(qint64 id, std::optional<qint64> bytesEnviados, const QString &resultado,
                           const QString &observacao)
{
    if (_escrever(QStringLiteral("concluir"),
                  QStringLiteral("UPDATE envios SET bytes_enviados = ?, resultado = ?, observacao = ?, fim = ?, "
                                 "registo = 'pendente' WHERE id = ? AND registo = 'enviando'"),
                  {opcional(bytesEnviados), resultado, observacao, textoTempo(_now()), id})) {
        emit alterado();
    }
}

void SendJournal::definirContagemBase(qint64 id, qint64 contagem)
{
    _escrever(QStringLiteral("contagem"),
              QStringLiteral("UPDATE envios SET contagem_base = ?, contagem_base_em = ? WHERE id = ? AND "
                             "contagem_base IS NULL"),
              {contagem, textoTempo(_now()), id});
}

void SendJournal::marcarTentativa(qint64 id)
{
    _escrever(QStringLiteral("tentativa"),
              QStringLiteral("UPDATE envios SET tentativas = tentativas + 1, ultima_tentativa = ?, "
                             "desfecho_incerto = 1 WHERE id = ?"),
              {textoTempo(_now()), id}, Escrita::Duravel);
}

void SendJournal::marcarRegistado(qint64 id)
{
    if (!_disponivel) {
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    if (!db.transaction()) {
        _fail(QStringLiteral("registado"), db.lastError().text());
        return;
    }
    const QString quando = textoTempo(_now());
    // Sends still pending with the same entry counted the service's log before this one landed:
    // it is one more of theirs now, and must not be taken for their own.
    const bool ok =
        _escrever(QStringLiteral("registado"),
                  QStringLiteral("UPDATE envios SET contagem_base = contagem_base + 1 WHERE registo = 'pendente' "
                                 "AND id <> ? AND contagem_base IS NOT NULL AND contagem_base_em < ? AND (processo_id, "
                                 "mesa, resultado, porta, observacao) = (SELECT processo_id, mesa, resultado, porta, "
                                 "observacao FROM envios WHERE id = ?)"),
                  {id, quando, id})
        && _escrever(QStringLiteral("registado"),
                     QStringLiteral("UPDATE envios SET registo = 'registado', registado_em = ?, desfecho_incerto = 0, "
                                    "ultimo_erro = NULL WHERE id = ?"),
                     {quando, id});
    if (!ok) {
        db.rollback();
        return;
    }
    if (!db.commit()) {
        const QString erro = db.lastError().text();
        db.rollback();
        _fail(QStringLiteral("registado"), erro);
        return;
    }
    emit alterado();
}

void SendJournal::marcarFalha(qint64 id, const QString &erro, bool incerto)
{
    if (_escrever(QStringLiteral("falha"),
                  QStringLiteral("UPDATE envios SET ultimo_erro = ?, desfecho_incerto = ? WHERE id = ?"),
                  {erro, incerto ? 1 : 0, id})) {
        emit alterado();
    }
}

void SendJournal::marcarEspera(qint64 id, const QString &erro)
{
    if (_escrever(QStringLiteral("espera"),
                  QStringLiteral("UPDATE envios SET ultimo_erro = ?, ultima_tentativa = ? WHERE id = ?"),
                  {erro, textoTempo(_now()), id})) {
        emit alterado();
    }
}

namespace {

const char *const kColunasPendente =
    "SELECT id, processo_id, mesa, porta, resultado, observacao, utilizador, empresa, servidor, tentativas, "
    "ultima_tentativa, desfecho_incerto, contagem_base, ultimo_erro FROM envios WHERE registo = 'pendente'";

EnvioPendente lerPendente(const QSqlQuery &q)
{
    EnvioPendente e;
    e.id = q.value(0).toLongLong();
    e.processoId = q.value(1).toLongLong();
    e.mesa = q.value(2).toInt();
    e.porta = q.value(3).toString();
    e.resultado = q.value(4).toString();
    e.observacao = q.value(5).toString();
    e.utilizador = q.value(6).toString();
    e.empresa = q.value(7).toString();
    e.servidor = q.value(8).toString();
    e.tentativas = q.value(9).toInt();
    e.ultimaTentativa = lerTempo(q.value(10));
    e.desfechoIncerto = q.value(11).toInt() != 0;
    if (!q.value(12).isNull()) {
        e.contagemBase = q.value(12).toLongLong();
    }
    e.ultimoErro = q.value(13).toString();
    return e;
}

} // namespace

QList<EnvioPendente> SendJournal::pendentes() const
{
    QList<EnvioPendente> lista;
    Consulta c = _consultar(QString::fromLatin1(kColunasPendente) + QStringLiteral(" ORDER BY id"));
    if (!c) {
        if (_disponivel) {
            qCWarning(lcJournal).noquote() << QStringLiteral("Leitura dos envios por registar falhou: ") + c.erro;
        }
        return lista;
    }
    while (c.query->next()) {
        lista.append(lerPendente(*c.query));
    }
    return lista;
}

std::optional<EnvioPendente> SendJournal::pendente(qint64 id) const
{
    Consulta c = _consultar(QString::fromLatin1(kColunasPendente) + QStringLiteral(" AND id = ?"), {id});
    if (!c || !c.query->next()) {
        return std::nullopt;
    }
    return lerPendente(*c.query);
}

bool SendJournal::registado(qint64 id) const
{
    Consulta c = _consultar(QStringLiteral("SELECT registo = 'registado' FROM envios WHERE id = ?"), {id});
    return c && c.query->next() && c.query->value(0).toBool();
}

int SendJournal::contarPendentes() const
{
    Consulta c = _consultar(QStringLiteral("SELECT count(*) FROM envios WHERE registo = 'pendente'"));
    return c && c.query->next() ? c.query->value(0).toInt() : 0;
}
