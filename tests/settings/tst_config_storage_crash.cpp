// The settings store killed in the middle of a save: whatever moment the program dies, the next
// start reads either the earlier record or the new one, never a torn or empty one, and can save
// again.
#include "services/workstation/config_storage.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

AppConfig record(int n)
{
    // Long enough that a write takes a while; the two differ in every field that matters.
    return AppConfig(AppConfig::Values{
        .mesa = n % 2 == 0 ? 1 : 2,
        .servidorSoap = QStringLiteral("https://servico%1.vidros.pt/service.asmx").arg(n % 2),
        .empresa = QStringLiteral("EMP%1").arg(n % 2).repeated(200),
        .utilizador = QStringLiteral("operador%1").arg(n % 2),
        .portaCom = QStringLiteral("COM%1").arg(3 + n % 2),
        .impressoraMesa2 = QStringLiteral("Mesa2-%1").arg(n % 2),
    });
}

// The writer: saves the two records one after the other until it is killed.
int saveForever(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    for (int n = 0;; ++n) {
        ConfigStorage().save(record(n));
        if (n == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

} // namespace

class TstConfigStorageCrash final : public QObject {
    Q_OBJECT
private slots:
    void killedMidSaveLeavesAWholeRecord()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        const AppConfig a = record(0);
        const AppConfig b = record(1);
        for (int round = 0; round < 200; ++round) {
            QProcess writer;
            writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-forever"), folder.path()});
            QVERIFY(writer.waitForStarted());
            QVERIFY2(writer.waitForReadyRead(10000),
                     qPrintable(QStringLiteral("round %1: %2")
                                    .arg(round)
                                    .arg(QString::fromLocal8Bit(
                                        writer.readAllStandardError())))); // the first save is complete
            QThread::usleep(QRandomGenerator::global()->bounded(0, 20000));
            writer.kill(); // SIGKILL: no clean-up of any kind
            QVERIFY(writer.waitForFinished(10000));

            const AppConfig loaded = ConfigStorage().load();
            QVERIFY2(loaded == a || loaded == b,
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromUtf8(loaded.toJsonText()))));
        }
        // And the store still takes a save.
        ConfigStorage().save(record(2));
        QVERIFY(ConfigStorage().load() == record(2));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--save-forever") == 0) {
        QCoreApplication app(argc, argv);
        return saveForever(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TstConfigStorageCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_config_storage_crash.moc"
