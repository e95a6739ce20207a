// The send journal on real SQLite files: the row of a send from start to registration, sends an
// earlier run did not see end, the upgrade of a first-version file, and faults of the file itself
// (damaged, unwritable, full).
#include "services/journal/send_journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Builds the start data of a send, varying only what the tests tell apart: process, table and
// port. The total of 1234 is a fixed figure, not the length of the bytes hashed, and the
// observations expected below repeat it.
EnvioIniciado envioDe(qint64 processoId, int mesa, QString porta = QStringLiteral("/dev/ttyZT0"))
{
    // The length is given because the bytes include control characters: one before, eight of text,
    // one after, 10 in all.
    const QByteArray r01 = QByteArray("\x02R01 P100\x03", 10);
    return EnvioIniciado{.processoId = processoId,
                         .mesa = mesa,
                         .porta = std::move(porta),
                         .r01Nome = QStringLiteral("P100.R01"),
                         .bytesTotal = 1234,
                         .sha256 = QCryptographicHash::hash(r01, QCryptographicHash::Sha256),
                         .utilizador = QStringLiteral("operador@brakon.pt"),
                         .empresa = QStringLiteral("BRK01"),
                         .servidor = QStringLiteral("https://127.0.0.1/service.asmx")};
}

// Runs one statement on a connection of its own and returns the first column of the first row, so
// the tests see what is in the file and not what the journal object remembers. The result is null
// when the file does not open, the statement fails, no row comes back, or the column itself is
// NULL.
QVariant valor(const QString &ficheiro, const QString &sql)
{
    const QString nome = QStringLiteral("leitura");
    QVariant v;
    {
        // The fixed connection name allows one call at a time. The block ends the query and the
        // connection object before removeDatabase, which would otherwise find the connection in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(ficheiro);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) {
                v = q.value(0);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return v;
}

// Gives the permission bits without the file type, such as 0600, or -1 when the path cannot be
// examined, which matches no expected mode.
int modo(const QString &caminho)
{
    struct stat st {};
    if (::stat(QFile::encodeName(caminho).constData(), &st) != 0) {
        return -1;
    }
    return int(st.st_mode & 0777);
}

// The first version of the file as the first release wrote it.
const char *const kEsquemaVersao1[] = {
    "CREATE TABLE envios (id INTEGER PRIMARY KEY AUTOINCREMENT, processo_id INTEGER NOT NULL, mesa INTEGER NOT NULL,"
    " porta TEXT NOT NULL, r01_nome TEXT NOT NULL, bytes_total INTEGER NOT NULL, sha256 TEXT NOT NULL,"
    " utilizador TEXT NOT NULL, empresa TEXT NOT NULL, servidor TEXT NOT NULL, inicio TEXT NOT NULL,"
    " bytes_enviados INTEGER, resultado TEXT, observacao TEXT, fim TEXT, registo TEXT NOT NULL DEFAULT 'enviando'"
    " CHECK (registo IN ('enviando', 'pendente', 'registado')), tentativas INTEGER NOT NULL DEFAULT 0,"
    " ultimo_erro TEXT, ultima_tentativa TEXT, registado_em TEXT)",
    "CREATE INDEX envios_registo ON envios (registo, id)",
    "INSERT INTO envios VALUES (1, 57, 1, '/dev/ttyZT0', 'P100.R01', 1234, 'ab', 'ana', 'BRK01', 'https://s/x',"
    " '2026-01-05T08:00:00.000Z', 1234, 'SUCESSO', 'R01 enviado. Arquivo=P100.R01; Bytes=1234; Processo=57.',"
    " '2026-01-05T08:00:02.000Z', 'registado', 1, NULL, '2026-01-05T08:00:02.000Z', '2026-01-05T08:00:02.100Z')",
    "INSERT INTO envios VALUES (2, 58, 2, 'Mesa2', 'P200.R01', 10, 'cd', 'ana', 'BRK01', 'https://s/x',"
    " '2026-01-05T09:00:00.000Z', 10, 'SUCESSO', 'R01 enviado por impressora. Arquivo=P200.R01; Bytes=10;"
    " Processo=58; Impressora=Mesa2.', '2026-01-05T09:00:01.000Z', 'pendente', 2, 'Sem rede', "
    " '2026-01-05T09:05:00.000Z', NULL)",
    "PRAGMA user_version=1",
};

// Mounts a small in-memory file system over the folder, with its limits in the options, such as
// "size=256k". It fails without the right to mount, and the callers then skip their test.
bool montar(const QString &pasta, const QByteArray &opcoes)
{
    return ::mount("tmpfs", QFile::encodeName(pasta).constData(), "tmpfs", 0, opcoes.constData()) == 0;
}

} // namespace

// Each test works in a temporary folder of its own. An inner block that destroys a journal plays
// the end of the program, and a second journal on the same folder plays the next start, where
// abrir() does the upgrade and the repairs. What matters is checked twice where possible: through
// the journal's methods and, with valor(), in the file itself.
class TestSendJournal : public QObject {
    Q_OBJECT

private slots:
    void oneSendFromStartToRegistration();
    void sendsTheProgramDidNotSeeEnd_data();
    void sendsTheProgramDidNotSeeEnd();
    void firstVersionFileWithRows();
    void sendsToTellAtTheNextStart();
    void lastSuccessOfAProcess();
    void damagedFile_data();
    void damagedFile();
    void tablesNotThoseOfTheirVersion_data();
    void tablesNotThoseOfTheirVersion();
    void folderThatCannotBeWritten();
    void diskFull();
    void fileFromANewerVersion();
    void secondProgramOnTheSameJournal();
    void fieldsNeverFilled();
};

// Follows one row through its three states: enviando after iniciar, pendente after concluir and
// registado after marcarRegistado. Only the middle one counts as pending.
void TestSendJournal::oneSendFromStartToRegistration()
{
    QTemporaryDir raiz;
    const QString pasta = raiz.filePath(QStringLiteral("Brakon/Zerna"));
    SendJournal journal(pasta);
    QVERIFY2(journal.abrir(), qPrintable(journal.motivo()));
    // Neither level of the folder existed, so abrir() made them, with the last one open to its
    // owner only.
    QCOMPARE(modo(pasta), 0700);
    QCOMPARE(modo(journal.ficheiro()), 0600);
    // Another connection can see this because SQLite keeps the WAL mode in the file and not per
    // connection.
    QCOMPARE(valor(journal.ficheiro(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(valor(journal.ficheiro(), QStringLiteral("PRAGMA user_version")).toInt(), SendJournal::versaoEsquema);

    const std::optional<qint64> id = journal.iniciar(envioDe(57, 1));
    QVERIFY(id);
    // The side file holds freshly written rows before they reach the main file, so it needs the
    // same protection.
    QCOMPARE(modo(journal.ficheiro() + QStringLiteral("-wal")), 0600);
    // Written before the dispatch: on disk, and not yet something to register.
    QCOMPARE(valor(journal.ficheiro(), QStringLiteral("SELECT registo FROM envios")).toString(),
             QStringLiteral("enviando"));
    // A send still under way has no outcome to report, so it must not be offered for registration.
    QCOMPARE(journal.contarPendentes(), 0);

    const QString observacao = QStringLiteral("R01 enviado. Arquivo=P100.R01; Bytes=1234; Processo=57.");
    journal.concluir(*id, 1234, QStringLiteral("SUCESSO"), observacao);
    QCOMPARE(journal.contarPendentes(), 1);
    const std::optional<EnvioPendente> p = journal.pendente(*id);
    QVERIFY(p);
    QCOMPARE(p->processoId, 57);
    QCOMPARE(p->mesa, 1);
    QCOMPARE(p->porta, QStringLiteral("/dev/ttyZT0"));
    QCOMPARE(p->resultado, QStringLiteral("SUCESSO"));
    QCOMPARE(p->observacao, observacao);
    QCOMPARE(p->utilizador, QStringLiteral("operador@brakon.pt"));
    // No count means that none was ever stored, which is not the same as a count of 0.
    QVERIFY(!p->contagemBase);
    QVERIFY(!p->desfechoIncerto);

    journal.definirContagemBase(*id, 3);
    journal.marcarTentativa(*id);
    // Marking an attempt, before any answer is known, is what makes the outcome uncertain. The
    // mark also raises the attempts from 0 to 1 and leaves the stored count of 3 in place.
    QVERIFY(journal.pendente(*id)->desfechoIncerto);
    QCOMPARE(journal.pendente(*id)->tentativas, 1);
    QCOMPARE(*journal.pendente(*id)->contagemBase, 3);
    journal.marcarRegistado(*id);
    QVERIFY(journal.registado(*id));
    QCOMPARE(journal.contarPendentes(), 0);
    // The digest is given as raw bytes and stored as hexadecimal text.
    QCOMPARE(valor(journal.ficheiro(), QStringLiteral("SELECT sha256 FROM envios")).toString(),
             QString::fromLatin1(envioDe(57, 1).sha256.toHex()));
}

void TestSendJournal::sendsTheProgramDidNotSeeEnd_data()
{
    QTest::addColumn<int>("mesa");
    QTest::addColumn<QString>("porta");
    QTest::addColumn<QString>("observacao");
    // The question mark takes the place of the number of bytes sent, which nobody recorded; the
    // total comes from the row. The wording differs by table, and for table 2 it also names the
    // printer.
    QTest::newRow("mesa 1") << 1 << QStringLiteral("/dev/ttyZT0")
                            << QStringLiteral("Falha no envio do R01. Arquivo=P100.R01; BytesEnviados=?/1234; "
                                              "Erro=O programa terminou durante o envio.");
    QTest::newRow("mesa 2") << 2 << QStringLiteral("Mesa2")
                            << QStringLiteral("Falha no envio do R01 por impressora. Arquivo=P100.R01; "
                                              "BytesEnviados=?/1234; Impressora=Mesa2; Erro=O programa terminou "
                                              "durante o envio.");
}

// Nothing calls concluir for this send. The next abrir() must find the row still in enviando and
// complete it as an error to be registered, with an observation made from the stored fields.
void TestSendJournal::sendsTheProgramDidNotSeeEnd()
{
    QFETCH(int, mesa);
    QFETCH(QString, porta);
    QFETCH(QString, observacao);
    QTemporaryDir pasta;
    qint64 id = 0;
    {
        SendJournal journal(pasta.path());
        QVERIFY(journal.abrir());
        id = *journal.iniciar(envioDe(57, mesa, porta));
    } // the program ends during the dispatch
    SendJournal journal(pasta.path());
    QVERIFY(journal.abrir());
    const std::optional<EnvioPendente> p = journal.pendente(id);
    QVERIFY(p);
    QCOMPARE(p->resultado, QStringLiteral("ERRO"));
    QCOMPARE(p->porta, porta);
    QCOMPARE(p->observacao, observacao);
    // An unknown count is NULL and not 0, since 0 would claim that nothing reached the table. The
    // end time, in contrast, is filled in.
    QVERIFY(valor(journal.ficheiro(), QStringLiteral("SELECT bytes_enviados FROM envios")).isNull());
    QVERIFY(!valor(journal.ficheiro(), QStringLiteral("SELECT fim FROM envios")).isNull());
}

// Sends that may have left part of a file at a table are told at the next start until
// acknowledged: one the program did not see end, one stopped because the program ended; a send
// that ended on its own, or a stop by the operator during the run, is not.
void TestSendJournal::sendsToTellAtTheNextStart()
{
    QTemporaryDir pasta;
    qint64 interrompido = 0;
    qint64 parado = 0;
    {
        SendJournal journal(pasta.path());
        QVERIFY(journal.abrir());
        // Four sends with four endings: 55 succeeds, 56 is stopped by hand, 57 is stopped at the
        // end of the session and 58 is left running. Only the last two may be told.
        const qint64 concluido = *journal.iniciar(envioDe(55, 1));
        journal.concluir(concluido, 1234, QStringLiteral("SUCESSO"), QStringLiteral("R01 enviado."));
        const qint64 pelaMao = *journal.iniciar(envioDe(56, 1));
        journal.concluir(pelaMao, 10, QStringLiteral("ERRO"), QStringLiteral("Envio interrompido pelo operador."));
        parado = *journal.iniciar(envioDe(57, 1));
        journal.concluir(parado, 797, QStringLiteral("ERRO"), QStringLiteral("Envio interrompido pelo fim da sessão."));
        // Sends 56 and 57 both end as ERRO through concluir; 57 also gets this mark, and it is the
        // one listed.
        journal.marcarParadoNoFim(parado);
        interrompido = *journal.iniciar(envioDe(58, 2, QStringLiteral("Mesa2")));
        QCOMPARE(journal.porAvisar().size(), 1); // the one stopped; the running one is not told yet
    }                                            // the program ends during the last dispatch
    {
        SendJournal journal(pasta.path());
        QVERIFY(journal.abrir());
        const QList<EnvioPorAvisar> avisos = journal.porAvisar();
        QCOMPARE(avisos.size(), 2);
        // Notices come in the order the sends began, so the stopped send precedes the interrupted
        // one.
        QCOMPARE(avisos[0].id, parado);
        QCOMPARE(avisos[0].processoId, 57);
        QCOMPARE(avisos[0].mesa, 1);
        QCOMPARE(avisos[0].bytesEnviados, 797);
        QCOMPARE(avisos[0].bytesTotal, 1234);
        // This send was closed by the program itself, so its count of 797 is known; the next one
        // has no count and is flagged as interrupted.
        QVERIFY(!avisos[0].interrompido);
        QCOMPARE(avisos[1].id, interrompido);
        QCOMPARE(avisos[1].processoId, 58);
        QCOMPARE(avisos[1].mesa, 2);
        QCOMPARE(avisos[1].bytesEnviados, std::nullopt);
        QVERIFY(avisos[1].interrompido);
        QVERIFY(avisos[1].inicio.isValid());
        QVERIFY(qAbs(avisos[1].inicio.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        // Only one of the two is acknowledged, to show that the other stays. The journal is then
        // opened anew, so the acknowledgement must have reached the file.
        journal.confirmarAviso(parado);
    }
    SendJournal journal(pasta.path());
    QVERIFY(journal.abrir());
    QCOMPARE(journal.porAvisar().size(), 1);
    journal.confirmarAviso(interrompido);
    QVERIFY(journal.porAvisar().isEmpty());
}

// A later failure of the same process must not hide its earlier success, and a send still under
// way is not a success.
void TestSendJournal::lastSuccessOfAProcess()
{
    QTemporaryDir pasta;
    SendJournal journal(pasta.path());
    QVERIFY(journal.abrir());
    QCOMPARE(journal.ultimoSucesso(57), std::nullopt);
    const qint64 primeiro = *journal.iniciar(envioDe(57, 2, QStringLiteral("Mesa2")));
    journal.concluir(primeiro, 1234, QStringLiteral("SUCESSO"), QStringLiteral("R01 enviado por impressora."));
    // The newest row of process 57 is this failure at table 1, so an answer of table 2 shows that
    // the result was looked at and not just the order.
    const qint64 falhado = *journal.iniciar(envioDe(57, 1));
    journal.concluir(falhado, 0, QStringLiteral("ERRO"), QStringLiteral("Falha."));
    // Left without an end on purpose: process 58 has a row but no success, and must give nothing,
    // just like a process without rows.
    QCOMPARE(*journal.iniciar(envioDe(58, 1)) > 0, true);
    // Registered or not, the latest success of that process.
    const std::optional<EnvioBemSucedido> ultimo = journal.ultimoSucesso(57);
    QVERIFY(ultimo);
    QCOMPARE(ultimo->mesa, 2);
    QCOMPARE(ultimo->utilizador, QStringLiteral("operador@brakon.pt"));
    QVERIFY(qAbs(ultimo->fim.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(journal.ultimoSucesso(58), std::nullopt);
}

void TestSendJournal::firstVersionFileWithRows()
{
    QTemporaryDir pasta;
    const QString ficheiro = QDir(pasta.path()).filePath(SendJournal::nomeFicheiro());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(ficheiro);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The statements run one by one because the SQLite driver executes a single statement per
        // call.
        for (const char *sql : kEsquemaVersao1) {
            QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));

    SendJournal journal(pasta.path());
    QVERIFY2(journal.abrir(), qPrintable(journal.motivo()));
    QCOMPARE(valor(ficheiro, QStringLiteral("PRAGMA user_version")).toInt(), SendJournal::versaoEsquema);
    QCOMPARE(valor(ficheiro, QStringLiteral("SELECT count(*) FROM envios")).toInt(), 2);
    QVERIFY(journal.registado(1));
    const QList<EnvioPendente> pendentes = journal.pendentes();
    // Of the two old rows the first was already registered, so just row 2 is pending, with its
    // attempts and last error carried over.
    QCOMPARE(pendentes.size(), 1);
    QCOMPARE(pendentes[0].id, 2);
    QCOMPARE(pendentes[0].tentativas, 2);
    QCOMPARE(pendentes[0].ultimoErro, QStringLiteral("Sem rede"));
    QVERIFY(!pendentes[0].contagemBase);
    // The old row has two attempts behind it, yet the upgrade does not take them for attempts with
    // an uncertain outcome.
    QVERIFY(!pendentes[0].desfechoIncerto);
    // New rows follow the old ones.
    QCOMPARE(*journal.iniciar(envioDe(59, 1)), 3);
}

void TestSendJournal::damagedFile_data()
{
    QTest::addColumn<bool>("paginaEstragada"); // else: not an SQLite file at all
    QTest::newRow("não é SQLite") << false;
    QTest::newRow("página estragada") << true;
}

// Covers a file that is no database at all and one with a ruined page inside. In both, abrir()
// must still succeed, with one notice, the old file kept untouched and a new one in use.
void TestSendJournal::damagedFile()
{
    QFETCH(bool, paginaEstragada);
    QTemporaryDir pasta;
    const QString ficheiro = QDir(pasta.path()).filePath(SendJournal::nomeFicheiro());
    if (paginaEstragada) {
        {
            SendJournal journal(pasta.path());
            QVERIFY(journal.abrir());
            // Two hundred rows with 300 characters each make the file large enough to have pages
            // well past the one damaged below.
            for (int i = 0; i < 200; ++i) {
                journal.concluir(*journal.iniciar(envioDe(i, 1)), 1, QStringLiteral("SUCESSO"), QString(300, u'x'));
            }
        }
        // Moves what is still in the WAL into the main file and empties the WAL, so that the
        // damage falls on the data and no intact copy of the page remains beside it.
        QVERIFY(valor(ficheiro, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).isValid());
        QFile f(ficheiro);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 8 * 4096);
        // With pages of 4096 bytes this is offset 16484, inside the fifth page, and the 3000 bytes
        // end at 19484, before that page does. The start of the file is left intact, so it still
        // looks like an SQLite database.
        f.seek(4 * 4096 + 100);
        f.write(QByteArray(3000, '\xA5'));
    } else {
        QFile f(ficheiro);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("isto não é uma base de dados\n").repeated(300));
    }
    // Read before the journal touches the file, to be compared byte for byte with the one set
    // aside.
    const QByteArray antes = [&] {
        QFile f(ficheiro);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    SendJournal journal(pasta.path());
    QSignalSpy avisos(&journal, &SendJournal::indisponivel);
    QVERIFY2(journal.abrir(), qPrintable(journal.motivo()));
    QCOMPARE(avisos.size(), 1);
    QVERIFY(avisos[0][0].toString().contains(QStringLiteral("danificado")));
    // Set aside as it was, under a time-stamped name; a new file takes its place.
    QVERIFY(QFileInfo(journal.ficheiroDanificado())
                .fileName()
                .contains(QRegularExpression(QStringLiteral("^envios-danificado-\\d{8}-\\d{6}\\.db$"))));
    QFile posto(journal.ficheiroDanificado());
    QVERIFY(posto.open(QIODevice::ReadOnly));
    QCOMPARE(posto.readAll(), antes);
    // The pending sends it still gave up are in the new file; the notice says how many.
    const int copiados = journal.contarPendentes();
    // How many sends survive a ruined page is not fixed, so the test asks only that the notice
    // mention them exactly when there are some.
    QCOMPARE(avisos[0][0].toString().contains(QStringLiteral("por registar")), copiados > 0);
    if (!paginaEstragada) {
        QCOMPARE(copiados, 0);
    }
    QVERIFY(journal.iniciar(envioDe(57, 1)));
    // The new file holds the rescued pending sends and the one just started, and no registered
    // rows or leftovers.
    QCOMPARE(valor(ficheiro, QStringLiteral("SELECT count(*) FROM envios")).toInt(), copiados + 1);
}

// A file whose tables are not those its version number says: set aside like a damaged one, and
// its send still to be registered goes on from the new file (the registered one does not).
void TestSendJournal::tablesNotThoseOfTheirVersion_data()
{
    QTest::addColumn<QStringList>("depois"); // statements after the first version's file
    // Version 0 is what SQLite reports for a file nobody has set up, so tables must not be there
    // yet.
    QTest::newRow("versão 0 com tabelas") << QStringList{QStringLiteral("PRAGMA user_version=0")};
    QTest::newRow("versão 2 sem as colunas da 2") << QStringList{QStringLiteral("PRAGMA user_version=2")};
    // An upgrade from version 1 would here add a column that is already present.
    QTest::newRow("versão 1 com colunas da 2")
        << QStringList{QStringLiteral("ALTER TABLE envios ADD COLUMN contagem_base INTEGER")};
}

// Builds the first version's file, bends it with the statements of the data row and opens the
// journal twice. The first start repairs and gives notice; the second must find an ordinary file
// with the same pending send.
void TestSendJournal::tablesNotThoseOfTheirVersion()
{
    QFETCH(QStringList, depois);
    QTemporaryDir pasta;
    const QString ficheiro = QDir(pasta.path()).filePath(SendJournal::nomeFicheiro());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outra"));
        db.setDatabaseName(ficheiro);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const char *sql : kEsquemaVersao1) {
            QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(q.lastError().text()));
        }
        for (const QString &sql : depois) {
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outra"));

    for (int inicio = 0; inicio < 2; ++inicio) { // and it stays repaired at the next start
        SendJournal journal(pasta.path());
        QSignalSpy avisos(&journal, &SendJournal::indisponivel);
        QVERIFY2(journal.abrir(), qPrintable(journal.motivo()));
        QCOMPARE(valor(ficheiro, QStringLiteral("PRAGMA user_version")).toInt(), SendJournal::versaoEsquema);
        const QList<EnvioPendente> pendentes = journal.pendentes();
        // The first version's file has process 57 registered and 58 pending, so 58 alone is
        // carried over, with its two attempts.
        QCOMPARE(pendentes.size(), 1);
        QCOMPARE(pendentes[0].processoId, 58);
        QCOMPARE(pendentes[0].porta, QStringLiteral("Mesa2"));
        QCOMPARE(pendentes[0].tentativas, 2);
        QVERIFY(pendentes[0].observacao.startsWith(QStringLiteral("R01 enviado por impressora.")));
        if (inicio == 0) {
            QCOMPARE(avisos.size(), 1);
            const QString aviso = avisos[0][0].toString();
            QVERIFY2(aviso.contains(QStringLiteral("não eram as da sua versão"))
                         && aviso.contains(QStringLiteral("1 envio")),
                     qPrintable(aviso));
            // The notice is for the operator, so the database's own error text must not show
            // through.
            QVERIFY(!aviso.contains(QStringLiteral("SQL")) && !aviso.contains(QStringLiteral("duplicate")));
            // The name differs from that of a damaged file, so the reason for setting it aside can
            // be told from the folder.
            QVERIFY(
                QFileInfo(journal.ficheiroDanificado()).fileName().startsWith(QStringLiteral("envios-incompativel-")));
        } else {
            QCOMPARE(avisos.size(), 0);
        }
    }
}

// When the journal cannot be opened, the program must be able to go on calling it: each call has
// to return quietly, after the single notice from abrir().
void TestSendJournal::folderThatCannotBeWritten()
{
    QTemporaryDir raiz;
    // A read-only file system: root itself cannot write there.
    const QString ro = raiz.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(ro));
    // The file system is first mounted writable and then remounted read-only; the second step is
    // tried only if the first worked.
    if (!montar(ro, "size=64k,mode=0755")
        || ::mount(nullptr, QFile::encodeName(ro).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        QSKIP("needs a private mount namespace (run through its CTest wrapper)");
    }
    // The folder does not exist yet, so abrir() already fails at creating it.
    SendJournal journal(ro + QStringLiteral("/Zerna"));
    QSignalSpy avisos(&journal, &SendJournal::indisponivel);
    QVERIFY(!journal.abrir());
    QCOMPARE(avisos.size(), 1);
    QVERIFY(!journal.motivo().isEmpty());
    // Every later call does nothing and says nothing more.
    QVERIFY(!journal.iniciar(envioDe(57, 1)));
    journal.concluir(1, 1, QStringLiteral("SUCESSO"), QString());
    QCOMPARE(journal.contarPendentes(), 0);
    QCOMPARE(avisos.size(), 1);
    ::umount(QFile::encodeName(ro).constData());
}

// The journal opens while there is room and loses it afterwards. The first write that fails must
// take it out of service for good, with one notice.
void TestSendJournal::diskFull()
{
    QTemporaryDir raiz;
    const QString pequena = raiz.filePath(QStringLiteral("pequena"));
    QVERIFY(QDir().mkpath(pequena));
    if (!montar(pequena, "size=256k")) {
        QSKIP("needs a private mount namespace (run through its CTest wrapper)");
    }
    {
        // The inner block closes the journal and the filler file before the unmount, which would
        // fail on a file system with open files.
        SendJournal journal(pequena);
        QSignalSpy avisos(&journal, &SendJournal::indisponivel);
        QVERIFY(journal.abrir());
        // Fill what is left of the file system.
        QFile enchimento(pequena + QStringLiteral("/enchimento"));
        QVERIFY(enchimento.open(QIODevice::WriteOnly));
        // QFile buffers its writes, so a full disk may show up only in flush; both results are
        // needed to end the loop.
        while (enchimento.write(QByteArray(4096, 'x')) == 4096 && enchimento.flush()) {
        }
        enchimento.close();
        int escritos = 0;
        // A few sends may still fit in space the database already holds, so the loop goes on until
        // the journal gives up. The limit of 500 keeps it from running forever should that not
        // happen.
        for (int i = 0; i < 500 && journal.disponivel(); ++i) {
            if (const std::optional<qint64> id = journal.iniciar(envioDe(i, 1))) {
                journal.concluir(*id, 1, QStringLiteral("SUCESSO"), QString(2000, u'y'));
                ++escritos;
            }
        }
        QVERIFY(!journal.disponivel());
        QCOMPARE(avisos.size(), 1);
        QVERIFY2(!journal.motivo().isEmpty(), qPrintable(QString::number(escritos)));
        // The journal does not try again by itself: once out of service, a new send gets no id.
        QVERIFY(!journal.iniciar(envioDe(999, 1)));
    }
    ::umount(QFile::encodeName(pequena).constData());
}

void TestSendJournal::fileFromANewerVersion()
{
    QTemporaryDir pasta;
    {
        SendJournal journal(pasta.path());
        QVERIFY(journal.abrir());
    }
    QVERIFY(valor(QDir(pasta.path()).filePath(SendJournal::nomeFicheiro()), QStringLiteral("PRAGMA user_version=9"))
                .isNull());
    SendJournal journal(pasta.path());
    QVERIFY(!journal.abrir());
    QVERIFY(journal.motivo().contains(QStringLiteral("mais recente")));
    // Left as it is for the program that wrote it.
    QVERIFY(journal.ficheiroDanificado().isEmpty());
}

// Both copies live in this one process, so the refusal must work between two journal objects and
// not just between processes.
void TestSendJournal::secondProgramOnTheSameJournal()
{
    QTemporaryDir pasta;
    const QString ficheiro = QDir(pasta.path()).filePath(SendJournal::nomeFicheiro());
    {
        SendJournal primeiro(pasta.path());
        QVERIFY(primeiro.abrir());
        const qint64 id = *primeiro.iniciar(envioDe(61, 1));
        // The second copy must neither take this running send for an interrupted one nor open.
        SendJournal segundo(pasta.path());
        QSignalSpy aviso(&segundo, &SendJournal::indisponivel);
        QVERIFY(!segundo.abrir());
        QCOMPARE(segundo.motivo(), QStringLiteral("está a ser usado por outra janela do programa."));
        QCOMPARE(aviso.size(), 1);
        QVERIFY(!segundo.iniciar(envioDe(62, 2)));
        // Had the second copy gone through the recovery of a normal start, this row would now be
        // closed as an error.
        QCOMPARE(valor(ficheiro, QStringLiteral("SELECT registo FROM envios")).toString(), QStringLiteral("enviando"));
        // The failed attempt to open must leave the first copy able to finish its send.
        primeiro.concluir(id, 4096, QStringLiteral("SUCESSO"), QStringLiteral("R01 enviado."));
    }
    // Once the first has closed, the next opens it and finds its send as it ended.
    SendJournal depois(pasta.path());
    QVERIFY2(depois.abrir(), qPrintable(depois.motivo()));
    QCOMPARE(depois.pendentes().size(), 1);
    // SUCESSO shows that the row was closed by concluir and not by the recovery at opening, which
    // gives ERRO.
    QCOMPARE(depois.pendentes()[0].resultado, QStringLiteral("SUCESSO"));
}

// A null QString is bound as SQL NULL, which a NOT NULL column refuses; porta and empresa are such
// columns in the first version's table. A send with these fields unset must still be stored.
void TestSendJournal::fieldsNeverFilled()
{
    QTemporaryDir pasta;
    SendJournal journal(pasta.path());
    QVERIFY(journal.abrir());
    EnvioIniciado envio = envioDe(63, 2, QString());
    envio.empresa = QString();
    const std::optional<qint64> id = journal.iniciar(envio);
    QVERIFY2(id, qPrintable(journal.motivo()));
    // A refused insert would cost more than this row, as a failed write can take the journal out
    // of service.
    QVERIFY(journal.disponivel());
    journal.concluir(*id, 10, QStringLiteral("SUCESSO"), QStringLiteral("R01 enviado."));
    const std::optional<EnvioPendente> p = journal.pendente(*id);
    QVERIFY(p);
    // QString compares null and empty as equal, so this holds whether the field comes back as one
    // or the other.
    QCOMPARE(p->empresa, QString());
    QCOMPARE(p->porta, QString());
}

QTEST_GUILESS_MAIN(TestSendJournal)
#include "tst_send_journal.moc"
