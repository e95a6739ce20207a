// "Listar portas" beside the virtual null-modem: the library's list, or the empty-list text.
#include "config_dialog_test_support.h"
#include "support/serial/null_modem.h"

#include <QPushButton>

using namespace DialogTest;

class TstConfigDialogPorts final : public QObject {
    Q_OBJECT

    QString listedText()
    {
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        dialog.show();
        child<QPushButton>(&dialog, "listarPortasButton")->click();
        QDialog *ports = nullptr;
        if (!QTest::qWaitFor([&] { return (ports = openDialog(&dialog, "portasDialog")) != nullptr; })) {
            return QStringLiteral("<no dialog>");
        }
        if (ports->windowTitle() != QStringLiteral("Portas disponíveis")
            || child<QPushButton>(ports, "fecharButton")->text() != QStringLiteral("Fechar")) {
            return QStringLiteral("<wrong dialog>");
        }
        auto *text = child<QLabel>(ports, "messageText");
        if (!(text->textInteractionFlags() & Qt::TextSelectableByMouse)) {
            return QStringLiteral("<not selectable>");
        }
        return text->text();
    }

private slots:
    void initTestCase()
    {
        // Outside the null-modem the library would probe the machine's real serial ports.
        QVERIFY2(NullModem::active(), "run under tests/support/serial/with-null-modem");
    }

    void listsPorts()
    {
        const QString text = listedText();
        const QStringList names = text.split(QLatin1Char('\n'));
        QVERIFY2(names.contains(NullModem::port()), qPrintable(text));
        QVERIFY2(names.contains(NullModem::refusedPort()), qPrintable(text));
    }

    void noPorts()
    {
        NullModem::NoPortsListed none;
        QCOMPARE(listedText(), QStringLiteral("Não foi encontrada nenhuma porta disponível."));
    }
};

QTEST_MAIN(TstConfigDialogPorts)
#include "tst_config_dialog_ports.moc"
