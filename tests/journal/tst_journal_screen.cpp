// What the operator sees of the journal: the chip of the settings strip, "Envios deste posto" with
// its table filter and "Registar agora", and the result dialog's line under the amber warning.
#include "l10n/app_localizations_pt.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "support/find_child.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/home/config_resumo.h"
#include "widgets/home/envio_resultado_dialog.h"
#include "widgets/home/envios_posto_dialog.h"
#include "widgets/home/home_screen.h"
#include "workspace/workspace_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>

using namespace WorkspaceTest;

class TestJournalScreen : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    Ambiente _amb;
    std::unique_ptr<QWidget> _root;
    std::unique_ptr<QTemporaryDir> _pasta;
    std::unique_ptr<SendJournal> _journal;
    std::unique_ptr<SendOutbox> _outbox;

    qint64 envio(qint64 processo, int mesa, const QString &utilizador)
    {
        const qint64 id = *_journal->iniciar(
            EnvioIniciado{.processoId = processo,
                          .mesa = mesa,
                          .porta = mesa == 1 ? QStringLiteral("/dev/ttyZT0") : QStringLiteral("Mesa2"),
                          .r01Nome = QStringLiteral("P%1.R01").arg(processo),
                          .bytesTotal = 1234,
                          .sha256 = QByteArray(32, '\1'),
                          .utilizador = utilizador,
                          .empresa = QStringLiteral("BRK01"),
                          .servidor = _amb.service.url().toString()});
        _journal->concluir(id, 1234, QStringLiteral("SUCESSO"),
                           QStringLiteral("R01 enviado. Arquivo=P%1.R01.").arg(processo));
        return id;
    }

private slots:
    void init()
    {
        QVERIFY(_amb.start());
        _root = std::make_unique<QWidget>();
        AppLocalizationsScope::install(_root.get(), &_l10n);
        _root->resize(1280, 720);
        _pasta = std::make_unique<QTemporaryDir>();
        _journal = std::make_unique<SendJournal>(_pasta->path());
        QVERIFY(_journal->abrir());
        _outbox = std::make_unique<SendOutbox>(_journal.get(), SendOutbox::Options{.clientTimeout = 2s,
                                                                                   .registrationTimeout = 3s,
                                                                                   .retryInterval = 0ms,
                                                                                   .roundPeriod = 1h});
    }

    void cleanup()
    {
        _root.reset();
        _outbox.reset();
        _journal.reset();
    }

    void chipAndThisStationsSends()
    {
        // Another user's sends wait for that user: the chip counts them still.
        envio(1001, 1, QStringLiteral("ana@brakon.pt"));
        envio(1002, 2, QStringLiteral("ana@brakon.pt"));
        HomeScreenState::Options options{.clientTimeout = 2s, .carregarAoAbrir = false};
        options.outbox = _outbox.get();
        auto *screen = new HomeScreen(
            _amb.config().copyWith(QStringLiteral("rui@brakon.pt")), [] {}, options, _root.get());
        screen->resize(_root->size());
        _root->show();
        auto *chip = child<QPushButton>(screen, QStringLiteral("enviosPorRegistarChip"));
        QTRY_VERIFY(chip->isVisible());
        QCOMPARE(chip->text(), QStringLiteral("2 envios por registar"));

        QTest::mouseClick(chip, Qt::LeftButton);
        EnviosPostoDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<EnviosPostoDialog *>(QStringLiteral("enviosPostoDialog"))));
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Envios deste posto"));
        QSqlQueryModel *modelo = dialog->modelo();
        QCOMPARE(modelo->rowCount(), 2);
        // Newest first.
        QCOMPARE(modelo->index(0, 1).data().toLongLong(), 1002);
        QCOMPARE(modelo->index(0, 4).data().toString(), QStringLiteral("1234/1234"));
        QCOMPARE(modelo->index(0, 6).data().toString(), QStringLiteral("Por registar"));
        QCOMPARE(modelo->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Ficheiro"));
        auto *filtro = child<QComboBox>(dialog, QStringLiteral("enviosPostoFiltro"));
        filtro->setCurrentIndex(filtro->findData(1));
        QCOMPARE(modelo->rowCount(), 1);
        QCOMPARE(modelo->index(0, 1).data().toLongLong(), 1001);

        // Under its own user "Registar agora" registers them, and the chip goes.
        _outbox->setSessao(_amb.config().copyWith(QStringLiteral("ana@brakon.pt")));
        auto *registar = child<QPushButton>(dialog, QStringLiteral("registarAgoraButton"));
        QVERIFY(registar->isEnabled());
        QTest::mouseClick(registar, Qt::LeftButton);
        QTRY_COMPARE(_journal->contarPendentes(), 0);
        QTRY_VERIFY(!chip->isVisible());
        QCOMPARE(modelo->index(0, 6).data().toString(), QStringLiteral("Registado"));
        QVERIFY(!registar->isEnabled());
        dialog->accept();
    }

    void resultRow()
    {
        EnvioResultadoDialogo d;
        d.sucesso = true;
        d.titulo = _l10n.sendCompleted();
        d.mensagem = QStringLiteral("R01 enviado.");
        d.aviso = _l10n.sendLogNotRegistered();
        d.guardadoNoPosto = _l10n.sendKeptOnStation();
        EnvioResultadoDialog dialog(d, _root.get());
        QCOMPARE(child<QLabel>(&dialog, QStringLiteral("resultadoGuardadoTexto"))->text(),
                 QStringLiteral("O envio ficou guardado neste posto e será registado quando o serviço responder."));
        d.guardadoNoPosto.reset();
        EnvioResultadoDialog semLinha(d, _root.get());
        QVERIFY(!semLinha.findChild<QLabel *>(QStringLiteral("resultadoGuardadoTexto")));
    }
};

QTEST_MAIN(TestJournalScreen)
#include "tst_journal_screen.moc"
