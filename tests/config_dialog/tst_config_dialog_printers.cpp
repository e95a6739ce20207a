// "Listar impressoras" against a private cupsd: none, some, and a spooler that cannot be reached.
#include "config_dialog_test_support.h"
#include "support/cups/private_cupsd.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace DialogTest;

class TstConfigDialogPrinters final : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateCupsd> _cupsd;

    // Starts a new daemon with the given queues and makes it current, which has to happen before
    // the test asks the dialog for printers. A failed check leaves only this helper, so
    // makeCurrent is then skipped while the calling test goes on, already marked as failed.
    void startCupsd(const QStringList &queues)
    {
        _cupsd = std::make_unique<PrivateCupsd>();
        QVERIFY2(_cupsd->start(), qPrintable(_cupsd->errorString()));
        for (const QString &q : queues) {
            QVERIFY2(_cupsd->addQueue(q), qPrintable(q));
        }
        _cupsd->makeCurrent();
    }

private slots:
    // Qt Test runs this after each test function, also after a failed one, so a daemon does not
    // outlive the test that started it.
    void cleanup() { _cupsd.reset(); }

    void noPrinters()
    {
        startCupsd({});
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        dialog.show();
        child<QPushButton>(&dialog, "listarImpressorasButton")->click();
        QDialog *message = nullptr;
        // The window may appear some time after the click, so the lookup is repeated while events
        // are processed, and the pointer keeps the last result.
        QTRY_VERIFY((message = openDialog(&dialog, "impressorasDialog")) != nullptr);
        QCOMPARE(message->windowTitle(), QStringLiteral("Impressoras do sistema"));
        QCOMPARE(child<QLabel>(message, "messageText")->text(),
                 QStringLiteral("Não foi encontrada nenhuma impressora instalada."));
        QCOMPARE(child<QPushButton>(message, "fecharButton")->text(), QStringLiteral("Fechar"));
        child<QPushButton>(message, "fecharButton")->click();
        // Closing the message must leave the configuration dialog itself open.
        QTRY_VERIFY(openDialog(&dialog, "impressorasDialog") == nullptr);
        QVERIFY(dialog.isVisible());
    }

    // Picking a name fills the field; nothing is saved until "Guardar".
    void pickPrinter()
    {
        // The queues are added out of order and in mixed case, so the sorting checked below cannot
        // come from the order of creation.
        startCupsd({QStringLiteral("mesa_b"), QStringLiteral("Mesa_A"), QStringLiteral("corte")});
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        dialog.show();
        child<QPushButton>(&dialog, "listarImpressorasButton")->click();
        QDialog *select = nullptr;
        QTRY_VERIFY((select = openDialog(&dialog, "selecionarImpressoraDialog")) != nullptr);
        QCOMPARE(select->windowTitle(), QStringLiteral("Selecionar impressora"));
        QCOMPARE(select->width(), 520);
        auto *list = child<QListWidget>(select, "impressorasList");
        QStringList names;
        for (int i = 0; i < list->count(); ++i) {
            names << list->item(i)->text();
        }
        // The order ignores case. A plain character comparison would put "Mesa_A" first, since 'M'
        // is 77 and 'c' is 99.
        QCOMPARE(names, (QStringList{"corte", "Mesa_A", "mesa_b"}));
        // The signal is emitted directly, so no mouse position is involved. Row 1 is "Mesa_A" in
        // the order just checked.
        emit list->itemClicked(list->item(1));
        QTRY_VERIFY(openDialog(&dialog, "selecionarImpressoraDialog") == nullptr);
        QCOMPARE(child<QLineEdit>(&dialog, "impressoraField")->text(), QStringLiteral("Mesa_A"));
        QVERIFY(!dialog.resultado().has_value());
        child<QPushButton>(&dialog, "guardarButton")->click();
        QCOMPARE(dialog.resultado()->impressoraMesa2(), QStringLiteral("Mesa_A"));
    }

    void cancelKeepsField()
    {
        startCupsd({QStringLiteral("corte")});
        Root root;
        // "antiga" is not one of the queues, so a field that was cleared or filled from the list
        // would be noticed.
        ConfigDialog dialog(AppConfig(AppConfig::Values{.impressoraMesa2 = QStringLiteral("antiga")}), &root.widget);
        dialog.show();
        child<QPushButton>(&dialog, "listarImpressorasButton")->click();
        QDialog *select = nullptr;
        QTRY_VERIFY((select = openDialog(&dialog, "selecionarImpressoraDialog")) != nullptr);
        child<QPushButton>(select, "cancelarButton")->click();
        QTRY_VERIFY(openDialog(&dialog, "selecionarImpressoraDialog") == nullptr);
        QCOMPARE(child<QLineEdit>(&dialog, "impressoraField")->text(), QStringLiteral("antiga"));
    }

    void spoolerUnreachable()
    {
        startCupsd({QStringLiteral("corte")});
        // Stopped only after it was made current, so the dialog still asks this daemon and gets no
        // answer from it.
        _cupsd->stop();
        Root root;
        ConfigDialog dialog(AppConfig(), &root.widget);
        dialog.show();
        // Must be set before the click that causes the warning. Qt Test also fails the test if the
        // message never comes, so the log entry is required, and ".+" demands a reason after the
        // colon.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Falha ao listar impressoras: .+")));
        child<QPushButton>(&dialog, "listarImpressorasButton")->click();
        QDialog *message = nullptr;
        QTRY_VERIFY((message = openDialog(&dialog, "impressorasDialog")) != nullptr);
        QCOMPARE(message->windowTitle(), QStringLiteral("Impressoras do sistema"));
        // The window and its title are the same as for an empty list, so only this text tells the
        // user that the spooler is down.
        QCOMPARE(child<QLabel>(message, "messageText")->text(),
                 QStringLiteral("O serviço de impressão não está disponível."));
    }
};

QTEST_MAIN(TstConfigDialogPrinters)
#include "tst_config_dialog_printers.moc"
