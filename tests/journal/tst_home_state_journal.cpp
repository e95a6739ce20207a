// The send workflow with the local journal: a send whose registration the service did not take
// is kept, said so in the result dialog, counted for the settings strip and registered once the
// service answers again; a journal that cannot be opened leaves sends as they were, with one notice.
#include "l10n/app_localizations_pt.h"
#include "services/send_journal.h"
#include "services/send_outbox.h"
#include "workspace/workspace_test_support.h"

#include <QFile>

using namespace WorkspaceTest;

class TestHomeStateJournal : public QObject {
    Q_OBJECT

    Ambiente amb_;
    std::unique_ptr<QTemporaryDir> pasta_;
    std::unique_ptr<SendJournal> journal_;
    std::unique_ptr<SendOutbox> outbox_;
    QList<EnvioResultadoDialogo> dialogos_;
    bool emBaixo_ = false;
    const AppLocalizationsPt pt_;
    std::unique_ptr<QSignalSpy> avisos_; // notices of the last workspace, from its creation

    std::unique_ptr<HomeScreenState> estado()
    {
        HomeScreenState::Options options{
            .clientTimeout = 2s, .limiteEnvio = 1500ms, .limiteRegisto = 3s, .carregarAoAbrir = false};
        options.esperar = [](std::chrono::milliseconds) -> QCoro::Task<> { return QCoro::sleepFor(5ms); };
        options.outbox = outbox_.get();
        AppConfig::Values v;
        v.servidorSoap = amb_.service.url().toString();
        v.sessao = kSessao;
        v.empresa = QStringLiteral("BRK01");
        v.utilizador = QStringLiteral("operador@brakon.pt");
        v.impressoraMesa2 = QString(); // table 2 fails at once, and is still registered
        auto e = std::make_unique<HomeScreenState>(AppConfig(v), options);
        avisos_ = std::make_unique<QSignalSpy>(e.get(), &HomeScreenState::noticeQueued);
        e->setEscolherMesa([](qint64, AppConfig) -> QCoro::Task<std::optional<int>> { co_return 2; });
        e->setMostrarResultado([this](EnvioResultadoDialogo d) -> QCoro::Task<> {
            dialogos_.append(d);
            co_return;
        });
        if (!run(e->_carregarPendentes()) || !run(e->_carregarDetalhe(linhaDe(*e, 1001))) || !e->detalhe())
            qFatal("workspace not loaded");
        return e;
    }

private slots:
    void init()
    {
        QVERIFY(amb_.start());
        emBaixo_ = false;
        amb_.service.setHandler([this](const RecordedRequest &r) {
            if (emBaixo_)
                return ScriptedReply::resetWithoutAnswer();
            const JobServiceSimulator::Reply s = amb_.simulator.responder(r.body);
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
        dialogos_.clear();
        pasta_ = std::make_unique<QTemporaryDir>();
        journal_ = std::make_unique<SendJournal>(pasta_->path());
        outbox_ = std::make_unique<SendOutbox>(
            journal_.get(),
            SendOutbox::Options{.clientTimeout = 2s, .limiteRegisto = 3s, .intervalo = 0ms, .periodo = 1h});
    }

    void cleanup()
    {
        avisos_.reset();
        outbox_.reset();
        journal_.reset();
    }

    void servicoEmBaixoNoRegisto()
    {
        QVERIFY(journal_->abrir());
        std::unique_ptr<HomeScreenState> e = estado();
        QSignalSpy contagem(e.get(), &HomeScreenState::journalChanged);
        const int registosAntes = amb_.simulator.registos().size();
        emBaixo_ = true;
        QVERIFY(run(e->_enviarMesa()));
        QCOMPARE(dialogos_.size(), 1);
        QCOMPARE(dialogos_[0].aviso, pt_.sendLogNotRegistered());
        QCOMPARE(dialogos_[0].guardadoNoPosto, pt_.sendKeptOnStation());
        QCOMPARE(e->enviosPorRegistar(), 1);
        QVERIFY(!contagem.isEmpty());

        // The service answers again: the next reply it gives starts the outbox.
        emBaixo_ = false;
        QVERIFY(run(e->_carregarPendentes()));
        QTRY_COMPARE(e->enviosPorRegistar(), 0);
        const QList<JobServiceSimulator::RegistoLog> registos = amb_.simulator.registos();
        QCOMPARE(registos.size(), registosAntes + 1);
        const JobServiceSimulator::RegistoLog &r = registos.constLast();
        QCOMPARE(r.resultado, QStringLiteral("ERRO"));
        QCOMPARE(r.porta, QStringLiteral("não configurada"));
        QVERIFY2(r.observacao.startsWith(QStringLiteral("Falha no envio do R01 por impressora. Arquivo=")),
                 qPrintable(r.observacao));
        QVERIFY(r.observacao.endsWith(
            QStringLiteral("; Impressora=não configurada; Erro=Impressora da Mesa 2 não configurada.")));
    }

    void registadoLogoNaoMostraALinha()
    {
        QVERIFY(journal_->abrir());
        std::unique_ptr<HomeScreenState> e = estado();
        QVERIFY(run(e->_enviarMesa()));
        QCOMPARE(dialogos_.size(), 1);
        QVERIFY(!dialogos_[0].aviso);
        QVERIFY(!dialogos_[0].guardadoNoPosto);
        QCOMPARE(e->enviosPorRegistar(), 0);
        QCOMPARE(journal_->contarPendentes(), 0);
    }

    void journalIndisponivel()
    {
        // Where the folder should be there is a file.
        pasta_ = std::make_unique<QTemporaryDir>();
        QFile ficheiro(pasta_->filePath(QStringLiteral("Zerna")));
        QVERIFY(ficheiro.open(QIODevice::WriteOnly));
        ficheiro.close();
        journal_ = std::make_unique<SendJournal>(ficheiro.fileName());
        outbox_ = std::make_unique<SendOutbox>(journal_.get());
        QVERIFY(!journal_->abrir());
        std::unique_ptr<HomeScreenState> e = estado();
        const QStringList dados = avisos(*avisos_);
        QCOMPARE(dados.size(), 1);
        QVERIFY2(dados[0].startsWith(QStringLiteral("O registo local de envios não está disponível: ")),
                 qPrintable(dados[0]));
        // The send goes as before: registered directly, nothing said of the journal.
        const int registosAntes = amb_.simulator.registos().size();
        QVERIFY(run(e->_enviarMesa()));
        QCOMPARE(amb_.simulator.registos().size(), registosAntes + 1);
        QCOMPARE(dialogos_.size(), 1);
        QVERIFY(!dialogos_[0].aviso);
        QVERIFY(!dialogos_[0].guardadoNoPosto);
        QCOMPARE(avisos(*avisos_).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHomeStateJournal)
#include "tst_home_state_journal.moc"
