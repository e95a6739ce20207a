// "Listar portas" beside the virtual null-modem: the library's ports to pick from, each with what
// the system says of it, or the empty-list text.
#include "config_dialog_test_support.h"
#include "support/serial/null_modem.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace DialogTest;

namespace {

// A stable name as udev makes one for a USB adapter; inside the null-modem's private /dev only.
const QString kById = QStringLiteral("/dev/serial/by-id/usb-Zerna_Adaptador_Teste_0001-if00-port0");

} // namespace

class TstConfigDialogPorts final : public QObject {
    Q_OBJECT

    static QDialog *openList(ConfigDialog &dialog)
    {
        dialog.show();
        child<QPushButton>(&dialog, "listarPortasButton")->click();
        QDialog *ports = nullptr;
        return QTest::qWaitFor([&] { return (ports = openDialog(&dialog, "selecionarPortaDialog")) != nullptr; })
                   ? ports
                   : nullptr;
    }

    static QListWidgetItem *entry(QListWidget *list, const QString &name)
    {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->data(Qt::UserRole).toString() == name) {
                return list->item(i);
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Outside the null-modem the library would probe the machine's real serial ports.
        QVERIFY2(NullModem::active(), "run under tests/support/serial/with-null-modem");
        QVERIFY(QDir().mkpath(QStringLiteral("/dev/serial/by-id")));
        QFile::remove(kById);
        QVERIFY(QFile::link(QStringLiteral("../..") + NullModem::port().mid(4), kById));
    }

    void cleanupTestCase() { QFile::remove(kById); }

    // Each port under its name, and under it its stable name where it has one.
    void listsPortsWithDescriptions_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("shown");
        QTest::newRow("port with a by-id name") << NullModem::port() << NullModem::port() + QLatin1Char('\n') + kById;
        QTest::newRow("port the system says nothing of") << NullModem::refusedPort() << NullModem::refusedPort();
    }

    void listsPortsWithDescriptions()
    {
        QFETCH(QString, port);
        QFETCH(QString, shown);
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        QDialog *ports = openList(dialog);
        QVERIFY(ports != nullptr);
        QCOMPARE(ports->windowTitle(), QStringLiteral("Selecionar porta"));
        QCOMPARE(child<QPushButton>(ports, "cancelarButton")->text(), QStringLiteral("Cancelar"));
        auto *list = child<QListWidget>(ports, "portasList");
        QListWidgetItem *item = entry(list, port);
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(), shown);
        // The lower-case alias of the same device is not a port of its own.
        QVERIFY(entry(list, NullModem::portLowerCase()) == nullptr);
    }

    // Picking a port fills "Porta"; only "Guardar" saves it.
    void pickingFillsThePort()
    {
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        QDialog *ports = openList(dialog);
        QVERIFY(ports != nullptr);
        auto *list = child<QListWidget>(ports, "portasList");
        QListWidgetItem *item = entry(list, NullModem::port());
        QVERIFY(item != nullptr);
        emit list->itemClicked(item);
        QTRY_VERIFY(openDialog(&dialog, "selecionarPortaDialog") == nullptr);
        QCOMPARE(child<QLineEdit>(&dialog, "portaField")->text(), NullModem::port());
        QVERIFY(!dialog.resultado().has_value());
        child<QPushButton>(&dialog, "guardarButton")->click();
        QCOMPARE(dialog.resultado()->portaCom(), NullModem::port());
    }

    void cancelKeepsThePort()
    {
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        const QString before = child<QLineEdit>(&dialog, "portaField")->text();
        QDialog *ports = openList(dialog);
        QVERIFY(ports != nullptr);
        child<QPushButton>(ports, "cancelarButton")->click();
        QTRY_VERIFY(openDialog(&dialog, "selecionarPortaDialog") == nullptr);
        QCOMPARE(child<QLineEdit>(&dialog, "portaField")->text(), before);
    }

    void noPorts()
    {
        NullModem::NoPortsListed none;
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        dialog.show();
        child<QPushButton>(&dialog, "listarPortasButton")->click();
        QDialog *ports = nullptr;
        QTRY_VERIFY((ports = openDialog(&dialog, "portasDialog")) != nullptr);
        QCOMPARE(ports->windowTitle(), QStringLiteral("Portas disponíveis"));
        QCOMPARE(child<QLabel>(ports, "messageText")->text(),
                 QStringLiteral("Não foi encontrada nenhuma porta disponível."));
        QVERIFY(openDialog(&dialog, "selecionarPortaDialog") == nullptr);
    }
};

QTEST_MAIN(TstConfigDialogPorts)
#include "tst_config_dialog_ports.moc"
