/*
 * Checks how the settings record is written to an INI store and read back, and which rules the
 * record applies to addresses, sessions and line settings. The tests share one temporary folder,
 * which has to be set as the QSettings path before the store is first opened, and it is emptied
 * after each test or data row so that no row sees what another stored. Tests of reading plant raw
 * text in the store, bypassing save(), and look at what load() makes of it. Tests of saving go
 * through save() and then inspect the loaded record, the stored text or the file's permissions.
 * The rest work on the record alone and need no store.
 */
#include "models/app_config.h"
#include "services/workstation/config_storage.h"
#include "support/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
const QString kDefault = AppConfig::defaultEndpoint();
// The former address: a store that still holds it must load with kDefault in its place, as the
// legacy rows of fieldFromStore check.
const QString kLegacy = AppConfig::legacyEndpoint();
} // namespace

class TstConfigStorage final : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and deletes itself with its contents at the end.
    QTemporaryDir _dir;

    // Matches the file the store really uses only after initTestCase has pointed QSettings at the
    // same folder.
    QString iniPath() const { return TestSupport::settingsFileIn(_dir.path()); }

    // Puts a raw text under the store's key, as an earlier run or another program might have.
    void storeRaw(const QVariant &value)
    {
        const std::unique_ptr<QSettings> s = TestSupport::openSettingsStore();
        // An invalid QVariant stands for "no key at all", which is a different case from a stored
        // empty text: the first loads silently, the second gives a warning.
        if (value.isValid()) {
            s->setValue(QLatin1String(ConfigStorage::key), value);
        } else {
            s->remove(QLatin1String(ConfigStorage::key));
        }
        // Writes the change to disk now and brings status() up to date. Without it the check below
        // could miss an error in writing.
        s->sync();
        QCOMPARE(s->status(), QSettings::NoError);
    }

    // The stored text exactly as the file's reader gives it back.
    QString storedText() const
    {
        return TestSupport::openSettingsStore()->value(QLatin1String(ConfigStorage::key)).toString();
    }

    // A record with awkward values: blanks around the port, quotes, a backslash, accents and a
    // euro sign in the printer name, and an interval of 0. The numbers and line settings differ
    // from the defaults, so a field lost on the way shows up as a difference.
    static AppConfig sample()
    {
        return AppConfig(AppConfig::Values{
            .mesa = 1,
            .servidorSoap = QStringLiteral("https://teste.example.pt/service.asmx"),
            .sessao = QStringLiteral("tok-123"),
            .servidorSessao = QStringLiteral("SRV02"),
            .empresa = QStringLiteral("EMP9"),
            .utilizador = QStringLiteral("ana@example.pt"),
            .portaCom = QStringLiteral(" COM7 "),
            .impressoraMesa2 = QStringLiteral("HP \"Mesa\" 2 \\ çã €"),
            .baudRate = 19200,
            .dataBits = 7,
            .paridade = QStringLiteral("Even"),
            .stopBits = 2,
            .intervaloAtualizacao = 0,
            .controleFluxo = QStringLiteral("XON/XOFF"),
        });
    }

private Q_SLOTS:
    // QtTest calls this once before the other tests. Without the new path they would read and
    // overwrite the settings of whoever runs them.
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    }

    // QtTest calls this after each test and each data row. Removing the whole organisation folder
    // also undoes changed permissions and the folder that unwritableStoreReportsFailure puts in
    // the file's place.
    void cleanup() { QDir(_dir.filePath(TestSupport::organizationName())).removeRecursively(); }

    void unusableStoreGivesDefaults_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("nothing stored") << QVariant();
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("blanks") << QVariant(QStringLiteral("  \t "));
        // The array holds a usable object, but the outermost value has to be the object itself.
        QTest::newRow("array") << QVariant(QStringLiteral("[{\"mesa\":1}]"));
        QTest::newRow("not json") << QVariant(QStringLiteral("mesa=1"));
        // The part before the cut is readable, yet mesa must not be taken from it: a text that
        // fails to parse is dropped as a whole.
        QTest::newRow("truncated") << QVariant(QStringLiteral("{\"mesa\":1,"));
        QTest::newRow("number") << QVariant(QStringLiteral("5"));
        QTest::newRow("text") << QVariant(QStringLiteral("\"x\""));
        QTest::newRow("null") << QVariant(QStringLiteral("null"));
        QTest::newRow("empty object") << QVariant(QStringLiteral("{}"));
        // A list instead of a text, which is also what an INI reader gives for an unquoted value
        // with a comma in it. The parts must not be joined into something that looks like an
        // object.
        QTest::newRow("list value") << QVariant(QStringList{QStringLiteral("{\"mesa\":1"), QStringLiteral("x}")});
    }
    void unusableStoreGivesDefaults()
    {
        QFETCH(QVariant, stored);
        storeRaw(stored);
        // Something stored that cannot be read is said on the console; nothing stored, or an
        // empty object (every field at its default), is not a fault.
        const QByteArray tag = QTest::currentDataTag();
        if (tag != "nothing stored" && tag != "empty object") {
            // Must be set up before load(). It does more than silence the warning: QtTest fails
            // the row if the announced message never comes.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Definições ilegíveis em .*Zerna\\.ini")));
        }
        QVERIFY(ConfigStorage().load() == AppConfig());
    }

    // One field read from a stored object; the expected value is what toJson shows for it.
    void fieldFromStore_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("expected");

        // A number written as text is accepted as long as it is a whole number.
        QTest::newRow("baud as text") << "{\"baudRate\":\"19200\"}"
                                      << "baudRate" << QJsonValue(19200);
        // The value equals 19200, but a number written with a fraction is refused and the default
        // 9600 is used. The decision rests on how the number is written, which its parsed value no
        // longer tells.
        QTest::newRow("baud with fraction") << "{\"baudRate\":19200.0}"
                                            << "baudRate" << QJsonValue(9600);
        QTest::newRow("baud with exponent") << "{\"baudRate\":1.92e4}"
                                            << "baudRate" << QJsonValue(9600);
        QTest::newRow("escaped key, fraction") << "{\"\\u0062audRate\":19200.0}"
                                               << "baudRate" << QJsonValue(9600);
        // The nested text contains a closing brace and an escaped quote. Code that took either for
        // real structure would lose its place and miss the exponent in 1E0, after which mesa would
        // be 1 and not its default 2.
        QTest::newRow("fraction after nested values") << "{\"x\":{\"a\":[1,\"}\\\"\"]},\"mesa\" : 1E0}"
                                                      << "mesa" << QJsonValue(2);
        QTest::newRow("baud not a number") << "{\"baudRate\":\"fast\"}"
                                           << "baudRate" << QJsonValue(9600);
        QTest::newRow("baud boolean") << "{\"baudRate\":true}"
                                      << "baudRate" << QJsonValue(9600);
        QTest::newRow("baud null") << "{\"baudRate\":null}"
                                   << "baudRate" << QJsonValue(9600);
        QTest::newRow("baud list") << "{\"baudRate\":[19200]}"
                                   << "baudRate" << QJsonValue(9600);
        QTest::newRow("baud object") << "{\"baudRate\":{\"v\":1}}"
                                     << "baudRate" << QJsonValue(9600);
        // Zero and negative numbers are kept: loading checks the form of a number, not whether its
        // value makes sense.
        QTest::newRow("mesa zero kept") << "{\"mesa\":0}"
                                        << "mesa" << QJsonValue(0);
        QTest::newRow("mesa negative kept") << "{\"mesa\":-3}"
                                            << "mesa" << QJsonValue(-3);
        // This is 2 to the power of 53 plus 1, the first whole number a double cannot hold. Going
        // through a double would give 9007199254740992.
        QTest::newRow("64-bit integer exact") << "{\"intervaloAtualizacao\":9007199254740993}"
                                              << "intervaloAtualizacao" << QJsonValue(qint64(9007199254740993));
        QTest::newRow("data bits text") << "{\"dataBits\":\"7\"}"
                                        << "dataBits" << QJsonValue(7);
        QTest::newRow("stop bits") << "{\"stopBits\":2}"
                                   << "stopBits" << QJsonValue(2);
        // Blanks around a port name are kept on loading, while a name made up of blanks alone
        // falls back to the default in the next row. The serial send does the trimming later.
        QTest::newRow("port keeps blanks") << "{\"portaCom\":\"  COM3 \"}"
                                           << "portaCom" << QJsonValue("  COM3 ");
        QTest::newRow("port blanks only") << "{\"portaCom\":\"   \"}"
                                          << "portaCom" << QJsonValue(AppConfig::defaultPortaCom());
        // The leniency goes one way: a text can stand for a number, but a number is not taken as a
        // text.
        QTest::newRow("port number") << "{\"portaCom\":3}"
                                     << "portaCom" << QJsonValue(AppConfig::defaultPortaCom());
        QTest::newRow("user empty") << "{\"utilizador\":\"\"}"
                                    << "utilizador" << QJsonValue(AppConfig::defaultUtilizador());
        QTest::newRow("company blank") << "{\"empresa\":\" \"}"
                                       << "empresa" << QJsonValue(AppConfig::defaultEmpresa());
        QTest::newRow("session kept") << "{\"sessao\":\"abc\"}"
                                      << "sessao" << QJsonValue("abc");
        // A blank printer name comes out as an empty text, not as the blanks that were stored.
        QTest::newRow("printer blank") << "{\"impressoraMesa2\":\"  \"}"
                                       << "impressoraMesa2" << QJsonValue("");
        // An unknown parity survives loading. It is refused only when the serial settings are
        // derived from the record.
        QTest::newRow("parity kept as given") << "{\"paridade\":\"Mark\"}"
                                              << "paridade" << QJsonValue("Mark");
        QTest::newRow("flow blank") << "{\"controleFluxo\":\"\"}"
                                    << "controleFluxo" << QJsonValue("Nenhum");
        QTest::newRow("legacy endpoint") << QString("{\"servidorSoap\":\"%1\"}").arg(kLegacy) << "servidorSoap"
                                         << QJsonValue(kDefault);
        QTest::newRow("legacy endpoint with blanks")
            << QString("{\"servidorSoap\":\"  %1 \\t\"}").arg(kLegacy) << "servidorSoap" << QJsonValue(kDefault);
        // Scheme and host are put in lower case, http becomes https, and port, path and query give
        // way to the fixed service path.
        QTest::newRow("typed address normalised")
            << "{\"servidorSoap\":\"HTTP://Outro.Example.PT:8080/x?y=1\"}"
            << "servidorSoap" << QJsonValue("https://outro.example.pt/service.asmx");
        QTest::newRow("address of another scheme") << "{\"servidorSoap\":\"ftp://outro.pt\"}"
                                                   << "servidorSoap" << QJsonValue(kDefault);
        QTest::newRow("address blank") << "{\"servidorSoap\":\"  \"}"
                                       << "servidorSoap" << QJsonValue(kDefault);
        QTest::newRow("extra keys ignored") << "{\"extra\":1,\"mesa\":5}"
                                            << "mesa" << QJsonValue(5);
    }
    void fieldFromStore()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QJsonValue, expected);
        storeRaw(json);
        // Comparing through toJson lets one test reach any field by its name, without a getter for
        // each.
        const QJsonObject loaded = ConfigStorage().load().toJson();
        QCOMPARE(loaded.value(field), expected);
        // The other fields still come out as defaults.
        const QJsonObject defaults = AppConfig().toJson();
        // A bad value must cost only its own field. This loop would catch a load that gave up on
        // the rest or let one value spill into another.
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            if (it.key() != field) {
                QCOMPARE(loaded.value(it.key()), it.value());
            }
        }
    }

    void normalizar_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host") << "mob.example.pt"
                                   << "https://mob.example.pt/service.asmx";
        // Only the host is kept from a typed address. Port, path, query and fragment are all
        // dropped.
        QTest::newRow("http with port path query") << "http://mob.example.pt:8080/a/b.asmx?x=1#f"
                                                   << "https://mob.example.pt/service.asmx";
        QTest::newRow("user info dropped") << "https://u:p@mob.example.pt/"
                                           << "https://mob.example.pt/service.asmx";
        // After the C++ escapes this is https:\\mob.example.pt\service.asmx, so backslashes have
        // to be read as slashes before the host can be found.
        QTest::newRow("backslashes") << "https:\\\\mob.example.pt\\service.asmx"
                                     << "https://mob.example.pt/service.asmx";
        QTest::newRow("capitals") << "MOB.Example.PT"
                                  << "https://mob.example.pt/service.asmx";
        QTest::newRow("surrounding blanks") << "  mob.example.pt  "
                                            << "https://mob.example.pt/service.asmx";
        // Without a scheme, the part before the colon could be mistaken for one. It must be
        // recognised as the host, and 9443 as a port to drop.
        QTest::newRow("host with port, no scheme") << "mob.example.pt:9443"
                                                   << "https://mob.example.pt/service.asmx";
        // The brackets belong to an IPv6 address in a URL and have to be there in the result too.
        QTest::newRow("ipv6 literal") << "http://[::1]:8080/x"
                                      << "https://[::1]/service.asmx";
        // Only http and https are accepted. Another scheme gives the default address, even though
        // the host here is a good one.
        QTest::newRow("ftp") << "ftp://mob.example.pt" << kDefault;
        QTest::newRow("no host") << "https:///service.asmx" << kDefault;
        QTest::newRow("empty") << "" << kDefault;
        QTest::newRow("blanks") << "   " << kDefault;
        // Blanks inside the host make the address unreadable, unlike blanks around it, which are
        // trimmed.
        QTest::newRow("unparseable") << "http://mob example pt/" << kDefault;
    }
    void normalizar()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(AppConfig::normalizarServidorSoap(typed), expected);
    }

    void servidorHost_data()
    {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<QString>("host");
        QTest::newRow("normal") << "https://mob.example.pt/service.asmx"
                                << "mob.example.pt";
        QTest::newRow("no host") << "file:///x"
                                 << "";
        // The brackets are kept so that the host can be typed back in and normalised to the same
        // address.
        QTest::newRow("ipv6") << "https://[::1]/service.asmx"
                              << "[::1]";
        QTest::newRow("does not parse") << "http://a b/" << QUrl(kDefault).host();
    }
    void servidorHost()
    {
        QFETCH(QString, servidor);
        QFETCH(QString, host);
        const AppConfig c(AppConfig::Values{.servidorSoap = servidor});
        QCOMPARE(c.servidorHost(), host);
        // What the settings dialog shows for editing comes back unchanged when saved untouched.
        if (!host.isEmpty() && c.servidorSoap().startsWith(QLatin1String("https://"))) {
            // The guard leaves out the addresses that normalising would rewrite anyway: those
            // without a host and those that are not https.
            QCOMPARE(AppConfig::normalizarServidorSoap(c.servidorHost()), servidor);
        }
    }

    void copyWithSessionCoupling_data()
    {
        QTest::addColumn<std::optional<QString>>("sessao");
        QTest::addColumn<std::optional<QString>>("servidorSessao");
        QTest::addColumn<QString>("expectedSessao");
        QTest::addColumn<QString>("expectedServidor");
        using O = std::optional<QString>;
        // An empty optional means "leave as it is" and an empty text means "clear". Clearing the
        // session clears its server too, because the old server is of no use without the session.
        QTest::newRow("session cleared, server not given") << O(QString()) << O() << ""
                                                           << "";
        // A server given explicitly wins over that coupling, even while the session is being
        // cleared.
        QTest::newRow("session cleared, server given") << O(QString()) << O("S9") << ""
                                                       << "S9";
        // A new session without a server keeps the old S1: only clearing the session affects the
        // server.
        QTest::newRow("new session, server not given") << O("t2") << O() << "t2"
                                                       << "S1";
        QTest::newRow("nothing given") << O() << O() << "t1"
                                       << "S1";
        QTest::newRow("only server given") << O() << O("S9") << "t1"
                                           << "S9";
    }
    void copyWithSessionCoupling()
    {
        QFETCH(std::optional<QString>, sessao);
        QFETCH(std::optional<QString>, servidorSessao);
        QFETCH(QString, expectedSessao);
        QFETCH(QString, expectedServidor);
        // Starts with both values set, so that a kept value, a cleared one and a replaced one can
        // be told apart.
        const AppConfig base(AppConfig::Values{.sessao = QStringLiteral("t1"), .servidorSessao = QStringLiteral("S1")});
        // The user is a plain argument and is replaced on each copy. The other fields are optional
        // and keep their old value when not named, as the check on empresa shows.
        const AppConfig copy =
            base.copyWith(QStringLiteral("u2"), {.sessao = sessao, .servidorSessao = servidorSessao});
        QCOMPARE(copy.sessao(), expectedSessao);
        QCOMPARE(copy.servidorSessao(), expectedServidor);
        QCOMPARE(copy.utilizador(), QStringLiteral("u2"));
        QCOMPARE(copy.empresa(), base.empresa());
    }

    void serialResumo_data()
    {
        QTest::addColumn<qint64>("baud");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("paridade");
        QTest::addColumn<qint64>("stop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults") << qint64(9600) << qint64(8) << "None" << qint64(1) << "9600 8N1";
        QTest::newRow("even") << qint64(19200) << qint64(7) << "Even" << qint64(2) << "19200 7E2";
        QTest::newRow("odd") << qint64(4800) << qint64(8) << "Odd" << qint64(1) << "4800 8O1";
        // Only the exact words Even and Odd give E and O, anything else shows as N. The summary
        // never fails, whereas deriving the serial settings would refuse "even".
        QTest::newRow("other text") << qint64(9600) << qint64(8) << "even" << qint64(1) << "9600 8N1";
    }
    void serialResumo()
    {
        QFETCH(qint64, baud);
        QFETCH(qint64, bits);
        QFETCH(QString, paridade);
        QFETCH(qint64, stop);
        QFETCH(QString, expected);
        const AppConfig c(
            AppConfig::Values{.baudRate = baud, .dataBits = bits, .paridade = paridade, .stopBits = stop});
        QCOMPARE(c.serialResumo(), expected);
    }

    void roundTripFieldByField()
    {
        const AppConfig saved = sample();
        ConfigStorage().save(saved);
        const QJsonObject back = ConfigStorage().load().toJson();
        const QJsonObject expected = saved.toJson();
        // Comparing the key lists first catches a field that is missing or added, which the loop
        // over the expected keys could not fully do. QJsonObject sorts its keys, so this says
        // nothing about the order in the file.
        QCOMPARE(back.keys(), expected.keys());
        for (const QString &key : expected.keys()) {
            // The session token is a bearer secret: it is not written to disk.
            const QJsonValue want = key == QLatin1String("sessao") ? QJsonValue(QString()) : expected.value(key);
            // The key is passed as the message because a bare failure inside the loop would not
            // tell which field differed.
            QVERIFY2(back.value(key) == want, qPrintable(key));
        }
    }

    void storedTextIsCompactInFieldOrder()
    {
        ConfigStorage().save(sample());
        // The fields stand in a fixed order starting with mesa, not in alphabetical order, so the
        // text cannot be the plain output of a QJsonObject. The session key is present but empty.
        const QString expected = QStringLiteral(
            "{\"mesa\":1,\"servidorSoap\":\"https://teste.example.pt/service.asmx\",\"sessao\":\"\","
            "\"servidorSessao\":\"SRV02\",\"empresa\":\"EMP9\",\"utilizador\":\"ana@example.pt\","
            "\"portaCom\":\" COM7 \",\"impressoraMesa2\":\"HP \\\"Mesa\\\" 2 \\\\ çã €\",\"baudRate\":19200,"
            "\"dataBits\":7,\"paridade\":\"Even\",\"stopBits\":2,\"intervaloAtualizacao\":0,"
            "\"controleFluxo\":\"XON/XOFF\"}");
        QCOMPARE(storedText(), expected);
        // Guards the expected text itself: a slip in the escapes above could otherwise demand
        // something that is not JSON.
        QVERIFY(QJsonDocument::fromJson(expected.toUtf8()).isObject());
        // The token never reaches the file, in any encoding the INI writer might choose.
        QFile f(iniPath());
        // Reads the raw file and not just the one key, so the token would also be found if it had
        // been stored somewhere else in it.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("tok-123"));
    }

    void blankTextsComeBackAsDefaults()
    {
        // The user is empty and the port is two blanks. Saving accepts both, and the defaults
        // appear when the record is loaded again.
        ConfigStorage().save(sample().copyWith(QString(), {.portaCom = QStringLiteral("  ")}));
        const AppConfig back = ConfigStorage().load();
        QCOMPARE(back.utilizador(), AppConfig::defaultUtilizador());
        QCOMPARE(back.portaCom(), AppConfig::defaultPortaCom());
        QCOMPARE(back.empresa(), QStringLiteral("EMP9"));
    }

    void saveReplacesEarlierValue()
    {
        ConfigStorage().save(sample());
        // The second save must replace the whole record. If it left out default values and merged
        // the rest, fields of the sample would remain.
        ConfigStorage().save(AppConfig());
        QVERIFY(ConfigStorage().load() == AppConfig());
    }

#ifdef Q_OS_UNIX
    // Returns the permission bits without the file type. A failed stat gives 0, which equals
    // neither 0700 nor 0600, so a missing file fails the comparison.
    static mode_t modeOf(const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            return 0;
        }
        return st.st_mode & 07777;
    }

    // Whatever the umask and whatever an earlier run or the user left, every save leaves the
    // store readable by its owner only.
    void storeIsPrivate_data()
    {
        QTest::addColumn<mode_t>("umaskValue");
        QTest::addColumn<mode_t>("earlierFolder"); // 0: nothing there yet
        QTest::addColumn<mode_t>("earlierFile");
        // With a umask of 0 nothing is masked out, so the private modes must come from the save
        // itself and not from the environment.
        QTest::newRow("first save, open umask") << mode_t(0) << mode_t(0) << mode_t(0);
        QTest::newRow("first save, usual umask") << mode_t(022) << mode_t(0) << mode_t(0);
        QTest::newRow("folder left open") << mode_t(022) << mode_t(0777) << mode_t(0);
        QTest::newRow("file and folder left readable") << mode_t(022) << mode_t(0755) << mode_t(0644);
        // The folder is already private here, so this row shows that the file's own mode is
        // corrected as well.
        QTest::newRow("file left writable by all") << mode_t(0) << mode_t(0700) << mode_t(0666);
    }
    void storeIsPrivate()
    {
        QFETCH(mode_t, umaskValue);
        QFETCH(mode_t, earlierFolder);
        QFETCH(mode_t, earlierFile);
        const QString folder = QFileInfo(iniPath()).absolutePath();
        if (earlierFolder != 0) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), earlierFolder), 0);
        }
        if (earlierFile != 0) {
            // A file has to exist before its mode can be loosened. This save also makes the folder
            // private, which is why the folder's earlier mode is set again on the next line. A row
            // with an earlier file must therefore give an earlier folder mode too.
            ConfigStorage().save(AppConfig());
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), earlierFolder), 0);
            QCOMPARE(::chmod(QFile::encodeName(iniPath()).constData(), earlierFile), 0);
        }
        // The umask belongs to the whole process. It is put back right after the save, before the
        // comparisons, because a failing QCOMPARE returns at once and would leave it changed for
        // later tests.
        const mode_t before = ::umask(umaskValue);
        ConfigStorage().save(sample());
        ::umask(before);
        // The comparison is exact: the owner must keep access, and group and others must have
        // none.
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(iniPath()), mode_t(0600));
        QCOMPARE(ConfigStorage().load().empresa(), QStringLiteral("EMP9"));
    }
#endif

    void unwritableStoreReportsFailure()
    {
        // Creates the store in the normal way first, so that the file is there to be removed and
        // its folder exists.
        ConfigStorage().save(sample());
        // A folder where the file should be: unwritable even for root.
        QVERIFY(QFile::remove(iniPath()));
        // mkpath makes a folder with the file's own name. Taking away write permission would not
        // do, since root can write regardless.
        QVERIFY(QDir().mkpath(iniPath()));
        // Records that the exception came. Without the flag, a save that failed silently would
        // skip the catch block and the test would pass.
        bool thrown = false;
        try {
            ConfigStorage().save(AppConfig());
        } catch (const ConfigStorageException &e) {
            thrown = true;
            // The message must name the file, so that the user can tell which one could not be
            // written.
            QVERIFY(e.message().contains(QStringLiteral("Zerna.ini")));
        }
        QVERIFY(thrown);
        // Loading still gives a usable record.
        QVERIFY(ConfigStorage().load() == AppConfig());
    }
};

// A core application is enough, as neither the record nor the store needs a display.
QTEST_GUILESS_MAIN(TstConfigStorage)
#include "tst_config_storage.moc"
