/*
 * Keeps a durable SQLite record of sends in one private file, so that what is owed to the service
 * outlives the program. A row goes from 'enviando' (iniciar) to 'pendente' (concluir) to
 * 'registado' (marcarRegistado), with attempts and failures noted on it in between. abrir has to
 * succeed first: it takes the lock, checks and upgrades the file, and completes rows an earlier
 * run left in 'enviando'. The shared flag _disponivel gates reads and writes, and _fail clears it
 * when a write is refused. Outcomes refused once the journal has been opened wait in _retidos
 * until retomar can write them.
 */
#include "services/journal/send_journal.h"

#include "services/tables/glass_send_log_formatter.h"
#include "services/workstation/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalBlocker>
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

// Times are stored in UTC in one fixed layout, so comparing the texts in SQL compares the moments.
// marcarRegistado and corrigirTentativa rely on this; a local time or another format in these
// columns would break their conditions.
QString textoTempo(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// A NULL column and a text that does not parse give the same answer, no time, so a caller need not
// tell a missing time from an unreadable one.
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
    // Adding the time in the destructor counts the early returns of the timed call too.
    ~Stopwatch() { _total += std::chrono::steady_clock::now() - _inicio; }
    Q_DISABLE_COPY_MOVE(Stopwatch)

private:
    std::chrono::nanoseconds &_total;
    const std::chrono::steady_clock::time_point _inicio = std::chrono::steady_clock::now();
};

// A null QString binds as SQL NULL, which the text columns refuse: a field never filled in (a
// company left empty) is an empty text, not a fault that closes the journal.
QString texto(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// An absent value becomes a typed null, which binds as SQL NULL. Unknown bytes thus stay distinct
// from 0 bytes sent.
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
    // 3: sends the operator is told of at the next start ('interrompido': the program did not see
    // it end; 'parado': stopped because the program ended), until acknowledged.
    "ALTER TABLE envios ADD COLUMN aviso TEXT CHECK (aviso IN ('interrompido', 'parado'));"
    "ALTER TABLE envios ADD COLUMN aviso_confirmado_em TEXT;",
};
// The step at index n takes a file from version n to n + 1, so the number of steps is the current
// version. Adding a step without raising versaoEsquema stops the build here.
static_assert(std::size(kPassos) == SendJournal::versaoEsquema);

// The columns of the current version, for the check that a file's tables are those of its version
// and for the copy of pending rows out of a file set aside.
const char *const kColunas[] = {"processo_id",
                                "mesa",
                                "porta",
                                "r01_nome",
                                "bytes_total",
                                "sha256",
                                "utilizador",
                                "empresa",
                                "servidor",
                                "inicio",
                                "bytes_enviados",
                                "resultado",
                                "observacao",
                                "fim",
                                "registo",
                                "tentativas",
                                "ultimo_erro",
                                "ultima_tentativa",
                                "registado_em",
                                "contagem_base",
                                "contagem_base_em",
                                "desfecho_incerto"};

// Reduces an error to SQLite's primary result code, or -1 when neither the code nor the text is
// recognised. causaDe and the migration choose by this number.
int codigoDe(const QSqlError &e)
{
    bool numero = false;
    const int codigo = e.nativeErrorCode().toInt(&numero);
    if (numero) {
        // Extended codes carry the primary one in their low byte: 522, a short read, is 2 * 256 +
        // 10 and gives 10, the general disk error.
        return codigo & 0xff;
    }
    // A failed commit comes without SQLite's code, with its fixed text only.
    const QString texto = e.databaseText();
    const QList<QPair<const char *, int>> textos{
        {"database or disk is full", 13}, {"database is locked", 5}, {"readonly database", 8},
        {"disk I/O error", 10},           {"malformed", 11},         {"not a database", 26}};
    for (const auto &[frase, c] : textos) {
        // A fragment is enough: "malformed" is found inside SQLite's longer sentence about the
        // disk image.
        if (texto.contains(QLatin1String(frase))) {
            return c;
        }
    }
    return -1;
}

// The cause in the operator's words; SQLite's own text goes to the debug lines.
QString causaDe(const QSqlError &e)
{
    qCDebug(lcJournal).noquote() << QStringLiteral("SQLite: ") + e.text();
    switch (codigoDe(e)) {
    case 5:
    case 6:
        return QStringLiteral("o ficheiro está bloqueado por outro programa.");
    case 8:
        return QStringLiteral("o ficheiro não pode ser alterado.");
    case 10:
        return QStringLiteral("o disco não deixou ler ou escrever o ficheiro.");
    case 11:
    case 26:
        return QStringLiteral("o ficheiro está danificado.");
    case 13:
        return QStringLiteral("o disco está cheio.");
    case 14:
        return QStringLiteral("não foi possível abrir o ficheiro.");
    case 23:
        return QStringLiteral("sem permissão para usar o ficheiro.");
    case 1:
        return QStringLiteral("as tabelas do ficheiro não são as da sua versão.");
    default:
        return QStringLiteral("erro da base de dados (código %1).").arg(e.nativeErrorCode());
    }
}

#ifdef Q_OS_UNIX
constexpr QFile::Permissions kFicheiroPrivado =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
// A folder needs the execute bit to be entered; without it the owner could not open the file
// inside.
constexpr QFile::Permissions kPastaPrivada = kFicheiroPrivado | QFile::ExeOwner | QFile::ExeUser;
#endif

} // namespace

QString SendJournal::pastaPadrao() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }

// Nothing is opened here; that is left to abrir. _lock is built from _pasta, so _pasta must stay
// declared before it in the class. The random part of the connection name keeps two journals in
// one process from sharing a Qt connection.
SendJournal::SendJournal(QString pasta, QObject *parent)
    : QObject(parent)
    , _pasta(std::move(pasta))
    , _lock(QDir(_pasta).filePath(QStringLiteral("envios.lock")))
    , _connectionName(QStringLiteral("zerna-envios-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The timer is only set up here. concluir starts it when it has to hold a result in memory,
    // and retomar stops it once all of them are written.
    _retomada.setInterval(std::chrono::seconds(15));
    connect(&_retomada, &QTimer::timeout, this, &SendJournal::retomar);
}

SendJournal::~SendJournal()
{
    // A last try for what the file refused; what it still refuses, the next start completes as
    // interrupted (registered once, with its bytes unknown).
    // Nobody is told: whoever listens may be going too.
    const QSignalBlocker calado(this);
    if (!_retidos.isEmpty() && !retomar()) {
        qCWarning(lcJournal).noquote()
            << QStringLiteral("%1 resultado(s) de envio não chegaram ao registo local.").arg(_retidos.size());
    }
    // The handle returned by database() is a temporary that is gone at the end of its statement.
    // Qt warns and leaves queries unusable if a connection is removed while a handle to it is
    // still alive.
    if (QSqlDatabase::contains(_connectionName)) {
        QSqlDatabase::database(_connectionName, false).close();
        QSqlDatabase::removeDatabase(_connectionName);
    }
}

// Hands over the notice and empties it in one step, so the same notice is not given twice.
std::optional<QString> SendJournal::takeNotice() { return std::exchange(_aviso, std::nullopt); }

QString SendJournal::ficheiro() const { return QDir(_pasta).filePath(nomeFicheiro()); }

QDateTime SendJournal::_now() const { return QDateTime::currentDateTimeUtc(); }

// Marks the journal unavailable and returns false, so that callers can end with it. The first
// failure of an outage sets the reason and the notice and emits the signal; later ones find
// _disponivel false and _motivo filled, and stay silent. The reason shown is therefore the
// original one, not a consequence of it.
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
    // The false keeps Qt from opening a closed connection by itself; opening belongs to
    // _abrirFicheiro.
    QSqlQuery q(QSqlDatabase::database(_connectionName, false));
    if (!q.exec(sql)) {
        return _fail(sql.left(40), causaDe(q.lastError()));
    }
    return true;
}

// Opens the journal or says why not through _fail. The order matters: folder, lock, file,
// integrity check, migration, copy of owed rows, interrupted sends. A damaged or mismatched file
// is moved aside and the work goes on in a new one, at most once per call. Calling it while the
// journal is available does nothing and returns true.
bool SendJournal::abrir()
{
    if (_disponivel) {
        return true;
    }
    // An empty reason makes the first failure of this attempt count as new in _fail, and lets
    // _setAside tell real damage from a check that failed for another cause.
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
    // With a stale time of zero, age alone does not make a lock stale, so a window left open for
    // days keeps it. Holding the lock is also what allows _completarInterrompidos to treat
    // 'enviando' rows as abandoned.
    if (!_lock.tryLock()) {
        return _fail(QStringLiteral("trinco"), _lock.error() == QLockFile::LockFailedError
                                                   ? QStringLiteral("está a ser usado por outra janela do programa.")
                                                   : QStringLiteral("não foi possível criar %1.")
                                                         .arg(QDir(_pasta).filePath(QStringLiteral("envios.lock"))));
    }
    if (!_abrirFicheiro()) {
        return false;
    }
    QString porque; // why the file was set aside, for the notice
    // False has two meanings here: damage, or a failure already reported through _fail. _setAside
    // tells them apart by _motivo, and in the second case leaves the file and _danificado as they
    // are, which ends the call below.
    if (!_ficheiroIntegro()) {
        _setAside(QStringLiteral("danificado"));
        if (_danificado.isEmpty() || !_abrirFicheiro()) {
            return false;
        }
        porque = QStringLiteral("o ficheiro estava danificado");
    }
    // Set before the journal is fully ready because _consultar refuses to run without it, and both
    // the copy of owed rows and the completion of interrupted sends go through _consultar. The
    // failure paths below take it back.
    _disponivel = true;
    Migracao migracao = _migrar();
    // The empty _danificado limits this to one replacement. If a file was already set aside in
    // this call, a second mismatch is reported as a failure instead of moving yet another file.
    if (migracao == Migracao::Incompativel && _danificado.isEmpty()) {
        // Set aside like a damaged file, and begun again.
        _disponivel = false;
        _setAside(QStringLiteral("incompativel"));
        if (_danificado.isEmpty() || !_abrirFicheiro() || !_ficheiroIntegro()) {
            return false;
        }
        porque = QStringLiteral("as tabelas do ficheiro não eram as da sua versão");
        _disponivel = true;
        migracao = _migrar();
    }
    if (migracao == Migracao::Incompativel) {
        _fail(QStringLiteral("migração"), QStringLiteral("as tabelas do ficheiro não são as da sua versão."));
    }
    // For Falhou the reason was already given inside _migrar; for Incompativel it was given just
    // above.
    if (migracao != Migracao::Feita) {
        _disponivel = false;
        return false;
    }
    // What the set-aside file still owes the service goes on from the new one.
    const int copiados = _danificado.isEmpty() ? 0 : _copiarPendentes(_danificado);
    // This runs after the copy because the copied rows may still be 'enviando'; they are then
    // completed as interrupted along with the others.
    if (!_completarInterrompidos()) {
        _disponivel = false;
        return false;
    }
    // Set last on purpose: concluir keeps refused results in memory only when this is true. A
    // failure while completing interrupted sends leaves those rows 'enviando', to be found again
    // by the next opening.
    _aberto = true;
    if (!_danificado.isEmpty()) {
        QString aviso =
            QStringLiteral("%1 e foi guardado à parte como %2.").arg(porque, QFileInfo(_danificado).fileName());
        if (copiados > 0) {
            aviso += QStringLiteral(" Os %1 envio(s) por registar que tinha passaram para o novo.").arg(copiados);
        }
        qCWarning(lcJournal).noquote() << QStringLiteral("Registo local de envios posto à parte: ") + _danificado;
        _aviso = aviso;
        // The journal is open and usable at this point; the signal here carries the notice about
        // the file set aside, not an outage.
        emit indisponivel(aviso);
    }
    emit alterado();
    return true;
}

// Makes sure the file exists with private permissions and opens the connection on it. abrir calls
// it again after a file was set aside, when the same name leads to a new, empty file.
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
    // The mode given to open() applies only when the file is created; this brings a file that
    // already existed to the same permissions.
    if (!QFile::setPermissions(nome, kFicheiroPrivado)) {
        return _fail(QStringLiteral("ficheiro"), QStringLiteral("não foi possível tornar %1 privado.").arg(nome));
    }
#endif
    // The connection is registered once and reused on later calls. Adding it again under the same
    // name would replace the one in use.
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
                     QStringLiteral("não foi possível abrir %1: %2").arg(nome, causaDe(db.lastError())));
    }
    return true;
}

// True lets abrir go on with this file. On the normal path it also switches the connection to WAL
// and to the default level of synchronisation, so these settings depend on this call.
bool SendJournal::_ficheiroIntegro()
{
    QSqlQuery q(QSqlDatabase::database(_connectionName, false));
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        qCWarning(lcJournal).noquote() << QStringLiteral("Verificação do registo local falhou: ")
                                              + q.lastError().text();
        // Only damage sets a file aside; a file that cannot be read for another reason stays.
        const QString codigo = q.lastError().nativeErrorCode();
        // Codes 11 and 26 are a malformed file and one that is no database. With another code the
        // answer is true, and the migration that follows meets the fault itself if it lasts.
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
                     QStringLiteral("o modo WAL não pôde ser ativado: %1").arg(causaDe(modo.lastError())));
    }
    // A commit in WAL survives the program's end as soon as it returns; only a power cut can take
    // back the last ones. The writes that come before something leaves this workstation (the
    // send's row before its dispatch, an attempt before its request) reach the disk themselves
    // (`Escrita::Duravel`) and with them every commit before; the others may wait for the next of those.
    return _execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

// Moves the file away under a name with its kind and the time. Success shows only in _danificado,
// which receives the new path; callers test that to know whether they may start a new file.
void SendJournal::_setAside(const QString &tipo)
{
    if (!_motivo.isEmpty()) {
        return; // the check itself failed for another reason: the file stays
    }
    {
        QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
        // Closed before the rename, so that SQLite no longer holds the file or its side files
        // under the old name.
        db.close();
    }
    const QString carimbo = _now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QDir(_pasta).filePath(QStringLiteral("envios-%1-%2.db").arg(tipo, carimbo));
    const QString nome = ficheiro();
    // QFile::rename does not overwrite, so a file set aside earlier in the same second is kept and
    // this attempt fails.
    if (!QFile::rename(nome, base)) {
        _fail(tipo, QStringLiteral("o ficheiro %1 não pôde ser posto de parte.").arg(nome));
        return;
    }
    // The WAL may hold commits not yet in the main file, and SQLite looks for it under the
    // database's name plus the suffix. Moved together, the old file stays complete for
    // _copiarPendentes, and no old WAL is left beside the new file.
    for (const char *sufixo : {"-wal", "-shm"}) {
        const QString s = QString::fromLatin1(sufixo);
        if (QFile::exists(nome + s)) {
            QFile::rename(nome + s, base + s);
        }
    }
    _danificado = base;
}

// Brings the file to versaoEsquema and checks its columns. Incompativel is returned without
// calling _fail, because abrir may still recover by setting the file aside; Falhou means the
// reason has been reported and the file stays.
SendJournal::Migracao SendJournal::_migrar()
{
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    // A statement the file's tables refuse (a table already there, a column missing or doubled)
    // says the file does not match its version; anything else is a fault of the moment.
    const auto falhou = [this](const QSqlError &e) {
        // Code 1 is SQLite's general SQL error, which is how a missing column or a table that
        // already exists is reported.
        if (codigoDe(e) == 1) {
            qCWarning(lcJournal).noquote() << QStringLiteral("Registo local com tabelas de outra versão: ") + e.text();
            return Migracao::Incompativel;
        }
        _fail(QStringLiteral("migração"), causaDe(e));
        return Migracao::Falhou;
    };
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        return falhou(q.lastError());
    }
    // A new, empty file answers 0, so it goes through all the steps, exactly as an old file goes
    // through the ones it lacks.
    int versao = q.value(0).toInt();
    q.finish();
    // A newer file is refused but not set aside: its rows belong to a program that can still read
    // them.
    if (versao > versaoEsquema) {
        _fail(QStringLiteral("versão"),
              QStringLiteral("o ficheiro é de uma versão mais recente do programa (esquema %1).").arg(versao));
        return Migracao::Falhou;
    }
    // A file at version 1 runs kPassos[1] and then kPassos[2], and ends at 3. Each step has its
    // own transaction, so a failure in the second leaves a valid file at version 2, and the next
    // opening goes on from there.
    for (; versao < versaoEsquema; ++versao) {
        if (!db.transaction()) {
            return falhou(db.lastError());
        }
        // Qt's SQLite driver runs one statement per exec, so a step is cut at its semicolons. The
        // text of a step must therefore not contain a semicolon inside a literal or a trigger
        // body.
        QStringList instrucoes = QString::fromLatin1(kPassos[versao]).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // The version number is written in the same transaction as the tables, so one cannot
        // change without the other.
        instrucoes << QStringLiteral("PRAGMA user_version=%1").arg(versao + 1);
        for (const QString &sql : instrucoes) {
            QSqlQuery passo(db);
            if (!passo.exec(sql)) {
                // Copied before the rollback, so that the error examined is that of the step.
                const QSqlError e = passo.lastError();
                db.rollback();
                return falhou(e);
            }
        }
        if (!db.commit()) {
            // The commit's own error: a rollback after it would only say there is nothing to undo.
            const QSqlError e = db.lastError();
            db.rollback();
            return falhou(e);
        }
        qCInfo(lcJournal).noquote() << QStringLiteral("Registo local de envios no esquema %1.").arg(versao + 1);
    }
    QStringList colunas;
    for (const char *c : kColunas) {
        colunas << QString::fromLatin1(c);
    }
    QSqlQuery tabelas(db);
    // LIMIT 0 reads no rows, but SQLite must still resolve each column named, so a file with the
    // right version number and the wrong columns is caught here and not at the first send.
    if (!tabelas.exec(QStringLiteral("SELECT %1 FROM envios LIMIT 0").arg(colunas.join(QStringLiteral(", "))))) {
        return falhou(tabelas.lastError());
    }
    return Migracao::Feita;
}

// Copies the rows not yet registered from the file set aside into the current one and returns how
// many went in. They receive new ids, since id is not among the columns copied. The new file must
// already be migrated and _disponivel true.
int SendJournal::_copiarPendentes(const QString &deParte)
{
    const QString nome = _connectionName + QStringLiteral("-de-parte");
    int copiados = 0;
    {
        // The inner block destroys the handle and its queries before removeDatabase is called on
        // their connection.
        QSqlDatabase velho = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        velho.setDatabaseName(deParte);
        velho.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QStringList comuns;
        if (velho.open()) {
            QSqlQuery info(velho);
            QSet<QString> tem;
            if (info.exec(QStringLiteral("PRAGMA table_info(envios)"))) {
                while (info.next()) {
                    tem.insert(info.value(1).toString());
                }
            }
            // Only columns present in the old file are used; the others take the new table's
            // defaults. A file of version 1 has no desfecho_incerto, for example, so its rows
            // arrive with 0.
            for (const char *c : kColunas) {
                if (tem.contains(QString::fromLatin1(c))) {
                    comuns << QString::fromLatin1(c);
                }
            }
        }
        // Without the column that tells a registered send from a pending one, nothing is copied:
        // copying registered sends would register them again.
        if (comuns.contains(QStringLiteral("registo"))) {
            QSqlQuery ler(velho);
            ler.setForwardOnly(true);
            // This takes both 'pendente' and 'enviando' rows, in id order, so that the new ids
            // keep the order of the sends.
            if (ler.exec(QStringLiteral("SELECT %1 FROM envios WHERE registo <> 'registado' ORDER BY id")
                             .arg(comuns.join(QStringLiteral(", "))))) {
                // One mark per column: three common columns give "?, ?, ?", in the same order as
                // the names and the values.
                const QString marcas = QStringList(comuns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
                const QString inserir = QStringLiteral("INSERT INTO envios (%1) VALUES (%2)")
                                            .arg(comuns.join(QStringLiteral(", ")), marcas);
                // Row by row: a damaged file gives what it can before the damage.
                while (ler.next()) {
                    QVariantList valores;
                    for (int i = 0; i < comuns.size(); ++i) {
                        valores << ler.value(i);
                    }
                    // _consultar is used and not _escrever, so a row the new table refuses is
                    // skipped without closing the journal for the rest.
                    if (_consultar(inserir, valores, Escrita::Duravel)) {
                        ++copiados;
                    }
                }
            }
        }
        velho.close();
    }
    QSqlDatabase::removeDatabase(nome);
    if (copiados > 0) {
        qCWarning(lcJournal).noquote()
            << QStringLiteral("%1 envio(s) por registar copiado(s) de %2.").arg(copiados).arg(deParte);
    }
    return copiados;
}

// Turns rows still 'enviando' at opening into pending ones with an interrupted outcome and an
// unknown number of bytes. It must run before this run starts a send, or a send in progress would
// be taken for an abandoned one.
bool SendJournal::_completarInterrompidos()
{
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("SELECT id, mesa, r01_nome, bytes_total, porta FROM envios WHERE registo = 'enviando'"))) {
        return _fail(QStringLiteral("interrompidos"), causaDe(q.lastError()));
    }
    struct Linha {
        qint64 id;
        GlassSendLogEntry entrada;
    };
    // The rows are gathered first and changed afterwards, so the updates do not run against a read
    // still open on the same table.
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
        _marcarAviso(l.id, QStringLiteral("interrompido"));
    }
    // A refused write in the loop clears _disponivel, so this tells whether all of it went
    // through; rows not reached remain 'enviando'.
    return _disponivel;
}

// Runs one statement and returns either the live query or the cause of the failure. It does not
// call _fail, so each caller decides whether a failure closes the journal. While the journal is
// unavailable it returns neither query nor cause, which is why callers look at _disponivel before
// reporting.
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
        c.erro = causaDe(q.lastError());
        return c;
    }
    // Values are bound by position, so their order must be that of the question marks.
    for (const QVariant &v : valores) {
        q.addBindValue(v);
    }
    bool ok = false;
    // For a write that must be on disk before the caller goes on. It must not be used inside a
    // transaction, where SQLite refuses to change the synchronous level; marcarRegistado therefore
    // uses plain writes.
    if (escrita == Escrita::Duravel) {
        // The pragma is the connection's; back to the default whatever the statement did.
        QSqlQuery pragma(db);
        // If the level cannot be raised, the statement is not run at all, rather than run with a
        // weaker guarantee than was asked for.
        ok = pragma.exec(QStringLiteral("PRAGMA synchronous=FULL")) && q.exec();
        if (!ok) {
            c.erro = causaDe(q.lastError().isValid() ? q.lastError() : pragma.lastError());
        }
        // Failing to return to NORMAL makes the whole call fail, unless the statement had already
        // failed; then its own error is kept.
        if (!pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) && ok) {
            ok = false;
            c.erro = causaDe(pragma.lastError());
        }
    } else {
        ok = q.exec();
        if (!ok) {
            c.erro = causaDe(q.lastError());
        }
    }
    if (ok) {
        c.query.emplace(std::move(q));
    }
    return c;
}

// The usual way to write: a refusal closes the journal through _fail with the place and the cause.
// If the journal was already closed, nothing was tried and the first reason stands. An update that
// matches no row is a success.
bool SendJournal::_escrever(const QString &onde, const QString &sql, const QVariantList &valores, Escrita escrita)
{
    const Consulta c = _consultar(sql, valores, escrita);
    if (c) {
        return true;
    }
    return _disponivel ? _fail(onde, c.erro) : false;
}

// Writes the row before the send is dispatched and returns its id, the key for the later calls.
// With no id there is no record of the send. The state is not given here: the column's default,
// 'enviando', applies.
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

// The condition on 'enviando' lets an outcome be written once. Repeating it for the same id
// matches no row, changes nothing and still returns true. A null resultado or observacao is
// accepted, as these columns allow NULL.
bool SendJournal::_escreverConclusao(qint64 id, const Retido &r)
{
    return _escrever(QStringLiteral("concluir"),
                     QStringLiteral("UPDATE envios SET bytes_enviados = ?, resultado = ?, observacao = ?, fim = ?, "
                                    "registo = 'pendente' WHERE id = ? AND registo = 'enviando'"),
                     {opcional(r.bytesEnviados), r.resultado, r.observacao, textoTempo(r.fim), id});
}

// Records the outcome of a send and makes it pending for the service. False means the outcome is
// not on disk, even when it is held in memory for later.
bool SendJournal::concluir(qint64 id, std::optional<qint64> bytesEnviados, const QString &resultado,
                           const QString &observacao)
{
    // The end time is taken now, so an outcome held for minutes is still written with the moment
    // the send ended.
    const Retido r{bytesEnviados, resultado, observacao, _now()};
    if (_escreverConclusao(id, r)) {
        emit alterado();
        return true;
    }
    if (_aberto) {
        // The row stays "enviando" on disk: registering the send now would register it a second
        // time, as interrupted, at the next start.
        qCWarning(lcJournal).noquote()
            << QStringLiteral("Resultado do envio %1 guardado em memória até o registo local voltar.").arg(id);
        _retidos.insert(id, r);
        // Starting a running timer again would restart its interval, and a steady flow of refused
        // results could keep putting off the next try.
        if (!_retomada.isActive()) {
            _retomada.start();
        }
    }
    return false;
}

// Tries to write the held outcomes and, if all go in, declares the journal available again. The
// timer and the destructor call it. With nothing held it writes nothing and returns the present
// state.
bool SendJournal::retomar()
{
    if (!_aberto || _disponivel || _retidos.isEmpty()) {
        return _disponivel;
    }
    _disponivel = true; // for the writes below; back to false at the first that fails
    for (auto it = _retidos.begin(); it != _retidos.end();) {
        // Done through _consultar because _fail, seeing _disponivel true, would announce a new
        // outage at each tick of the timer.
        const Consulta c =
            _consultar(QStringLiteral("UPDATE envios SET bytes_enviados = ?, resultado = ?, observacao = ?, fim = ?, "
                                      "registo = 'pendente' WHERE id = ? AND registo = 'enviando'"),
                       {opcional(it->bytesEnviados), it->resultado, it->observacao, textoTempo(it->fim), it.key()});
        if (!c) {
            _disponivel = false;
            qCDebug(lcJournal).noquote() << QStringLiteral("O registo local ainda não aceita escritas: ") + c.erro;
            // Outcomes already written have left _retidos, so the next try goes on with the rest;
            // the timer keeps running.
            return false;
        }
        it = _retidos.erase(it);
    }
    _retomada.stop();
    _motivo.clear();
    // A notice about the outage that nobody has taken yet is dropped, since it no longer holds.
    _aviso.reset();
    qCInfo(lcJournal).noquote() << QStringLiteral("Registo local de envios disponível de novo.");
    emit alterado();
    emit retomado();
    return true;
}

void SendJournal::setIntervaloRetomada(std::chrono::milliseconds intervalo) { _retomada.setInterval(intervalo); }

// Stores how many equal entries the service's log had before this send's own, and when they were
// counted. The NULL condition keeps the first count: a later one might already include this send's
// entry.
void SendJournal::definirContagemBase(qint64 id, qint64 contagem)
{
    _escrever(QStringLiteral("contagem"),
              QStringLiteral("UPDATE envios SET contagem_base = ?, contagem_base_em = ? WHERE id = ? AND "
                             "contagem_base IS NULL"),
              {contagem, textoTempo(_now()), id});
}

// Called before the request leaves. The outcome is marked uncertain in advance, so if the program
// ends during the request, the next start finds the doubt on disk. marcarRegistado clears it, and
// marcarFalha sets it as its caller says. On false the attempt was not recorded.
bool SendJournal::marcarTentativa(qint64 id)
{
    return _escrever(QStringLiteral("tentativa"),
                     QStringLiteral("UPDATE envios SET tentativas = tentativas + 1, ultima_tentativa = ?, "
                                    "desfecho_incerto = 1 WHERE id = ?"),
                     {textoTempo(_now()), id}, Escrita::Duravel);
}

// Closes a send as registered and corrects the base counts of its equals in one transaction. If
// only one of the two changes were kept, another pending send could be judged against a wrong
// count.
void SendJournal::marcarRegistado(qint64 id)
{
    if (!_disponivel) {
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    if (!db.transaction()) {
        _fail(QStringLiteral("registado"), causaDe(db.lastError()));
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
    // _escrever has already reported the cause, so only the transaction is left to undo.
    if (!ok) {
        db.rollback();
        return;
    }
    if (!db.commit()) {
        // The cause is read before the rollback, which could replace the connection's last error.
        const QString erro = causaDe(db.lastError());
        db.rollback();
        _fail(QStringLiteral("registado"), erro);
        return;
    }
    emit alterado();
}

// Records why an attempt failed. With incerto false it removes the doubt marcarTentativa had set:
// the request is known not to have landed. The send stays pending either way.
void SendJournal::marcarFalha(qint64 id, const QString &erro, bool incerto)
{
    if (_escrever(QStringLiteral("falha"),
                  QStringLiteral("UPDATE envios SET ultimo_erro = ?, desfecho_incerto = ? WHERE id = ?"),
                  {erro, incerto ? 1 : 0, id})) {
        emit alterado();
    }
}

// Brings an attempt time that lies ahead of agora back to agora, as happens when the clock is set
// back; earlier times are left alone. With agora at 10:00, a stored 11:30 becomes 10:00 and a
// stored 9:45 stays.
void SendJournal::corrigirTentativa(qint64 id, const QDateTime &agora)
{
    _escrever(QStringLiteral("relógio"),
              QStringLiteral("UPDATE envios SET ultima_tentativa = ? WHERE id = ? AND ultima_tentativa > ?"),
              {textoTempo(agora), id, textoTempo(agora)});
}

// Notes a reason and a time without counting an attempt: tentativas and desfecho_incerto keep
// their values, unlike in marcarTentativa.
void SendJournal::marcarEspera(qint64 id, const QString &erro)
{
    if (_escrever(QStringLiteral("espera"),
                  QStringLiteral("UPDATE envios SET ultimo_erro = ?, ultima_tentativa = ? WHERE id = ?"),
                  {erro, textoTempo(_now()), id})) {
        emit alterado();
    }
}

namespace {

// lerPendente reads these columns by number, so a change in their order must be made in both
// places. The text ends inside its WHERE clause so that callers can append a further condition or
// an ordering.
const char *const kColunasPendente =
    "SELECT id, processo_id, mesa, porta, resultado, observacao, utilizador, empresa, servidor, tentativas, "
    "ultima_tentativa, desfecho_incerto, contagem_base, ultimo_erro FROM envios WHERE registo = 'pendente'";

// The query must already stand on a row.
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
    // A NULL count means the log has not been counted yet, which is not the same as a count of 0,
    // so the field is left untouched.
    if (!q.value(12).isNull()) {
        e.contagemBase = q.value(12).toLongLong();
    }
    e.ultimoErro = q.value(13).toString();
    return e;
}

} // namespace

// The pending sends, oldest id first. A failed read is logged and does not close the journal, so
// an empty list can also mean that nothing could be read.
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

// Gives nothing for an unknown id, for a send that is not pending and for a failed read alike.
std::optional<EnvioPendente> SendJournal::pendente(qint64 id) const
{
    Consulta c = _consultar(QString::fromLatin1(kColunasPendente) + QStringLiteral(" AND id = ?"), {id});
    if (!c || !c.query->next()) {
        return std::nullopt;
    }
    return lerPendente(*c.query);
}

// The comparison is done in SQL and comes back as 0 or 1. False also covers an unknown id and a
// failed read, so it does not prove that the send is still owed.
bool SendJournal::registado(qint64 id) const
{
    Consulta c = _consultar(QStringLiteral("SELECT registo = 'registado' FROM envios WHERE id = ?"), {id});
    return c && c.query->next() && c.query->value(0).toBool();
}

// Returns 0 when the journal is unavailable or the read fails, as well as when nothing is pending.
int SendJournal::contarPendentes() const
{
    Consulta c = _consultar(QStringLiteral("SELECT count(*) FROM envios WHERE registo = 'pendente'"));
    return c && c.query->next() ? c.query->value(0).toInt() : 0;
}
