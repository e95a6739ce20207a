// The workspace at the shop's screens, 1024x768 to 2560x1440 at 150 % and 200 %, with a process
// open: no two sibling controls overlap, the send button and the detail's tab bar are wholly
// inside the window, the drawing keeps at least 45 % of the detail panel's height, and the top
// bar's controls stand on one row (beside the title, or on the line under it), never a second
// row holding one or two of them. A row of another scale runs in a child process of this test with
// QT_SCALE_FACTOR set, since the factor is read when the application starts.
#include "screen_test_support.h"

#include "workspace/workspace_test_support.h"

#include "widgets/app_localizations_scope.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/svg_view.h"
#include "widgets/home/filtros_topo.h"
#include "widgets/home/home_screen.h"
#include "widgets/home/painel_desenho.h"
#include "widgets/home/painel_detalhe.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/home/tabela_pedidos_model.h"
#include "widgets/theme.h"
#include "window_placement.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <climits>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The rectangle of `w` clipped by every ancestor up to the window.
QRect visivel(const QWidget *w)
{
    QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget *a = w->parentWidget(); a != nullptr; a = a->parentWidget()) {
        r &= QRect(a->mapTo(a->window(), QPoint(0, 0)), a->size());
    }
    return r;
}

bool inteiro(const QWidget *w) { return visivel(w).size() == w->size(); }

// The tooltip the widget shows when the pointer rests on it, or empty.
QString dica(QWidget *w)
{
    QToolTip::hideText();
    QHelpEvent e(QEvent::ToolTip, w->rect().center(), w->mapToGlobal(w->rect().center()));
    QApplication::sendEvent(w, &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Pairs of visible siblings whose rectangles intersect, anywhere under `w`.
void sobreposicoes(const QWidget *w, QStringList &achadas)
{
    QList<const QWidget *> filhos;
    for (const QObject *o : w->children()) {
        const auto *c = qobject_cast<const QWidget *>(o);
        if (c != nullptr && !c->isWindow() && c->isVisible() && !c->geometry().isEmpty()) {
            filhos << c;
        }
    }
    for (int i = 0; i < filhos.size(); ++i) {
        for (int j = i + 1; j < filhos.size(); ++j) {
            if (filhos[i]->geometry().intersects(filhos[j]->geometry())) {
                const auto nome = [](const QWidget *x) {
                    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(x->metaObject()->className()),
                                                        x->objectName());
                };
                achadas << QStringLiteral("%1 %2 / %3 %4 in %5")
                               .arg(nome(filhos[i]))
                               .arg(QDebug::toString(filhos[i]->geometry()))
                               .arg(nome(filhos[j]))
                               .arg(QDebug::toString(filhos[j]->geometry()))
                               .arg(nome(w));
            }
        }
        sobreposicoes(filhos[i], achadas);
    }
}

} // namespace

class TstWorkspaceSizes final : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    WorkspaceTest::Ambiente _ambiente;
    std::unique_ptr<QWidget> _root;

    // The workspace in a window of that size with process `id` open and everything about it loaded.
    HomeScreen *aberto(QSize tamanho, qint64 id)
    {
        HomeScreen *screen = ScreenTest::workspaceEmJanela(_root, _l10n, _ambiente.config(), tamanho);
        HomeScreenState *state = screen->state();
        if (!QTest::qWaitFor([&] { return !state->carregandoPendentes() && !state->processos().isEmpty(); }, 20000)) {
            return screen;
        }
        TabelaPedidos *table = screen->lista()->tabela();
        table->clicked(table->modelo()->index(table->modelo()->linhaDe(QString::number(id)), 1));
        // A detail that never comes fails the layout checks that follow, with their own message.
        (void)QTest::qWaitFor(
            [&] {
                const ProcessoAberto *a = state->processoAberto().get();
                return a && a->detalhe() && a->detalhe()->processoId() == id && !a->carregandoDetalhe()
                       && !a->carregandoR01() && !a->carregandoLog() && !a->carregandoDesenhos()
                       && !_ambiente.jobs(QStringLiteral("LOG")).isEmpty();
            },
            20000);
        QCoreApplication::processEvents();
        return screen;
    }

private slots:
    // The application's own look: its buttons' paddings decide what fits.
    void initTestCase() { Theme::apply(*qApp); }
    void init() { QVERIFY(_ambiente.start()); }
    void cleanup() { _root.reset(); }

    void layoutHolds_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        // The size the host window takes on its first start on a screen of `pixels`, not `pixels`.
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("1024x768") << QSize(1024, 768) << 1.0 << false;
        QTest::newRow("first start at 1024x768") << QSize(1024, 768) << 1.0 << true;
        QTest::newRow("1280x720") << QSize(1280, 720) << 1.0 << false;
        QTest::newRow("1366x768") << QSize(1366, 768) << 1.0 << false;
        QTest::newRow("1600x900") << QSize(1600, 900) << 1.0 << false;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 1.0 << false;
        QTest::newRow("2560x1440 at 150%") << QSize(2560, 1440) << 1.5 << false;
        QTest::newRow("2560x1440 at 200%") << QSize(2560, 1440) << 2.0 << false;
    }

    void layoutHolds()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(bool, firstStart);
        const double atual =
            qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
        if (!qFuzzyCompare(scale, atual)) {
            QProcess filho;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
            filho.setProcessEnvironment(env);
            filho.setProcessChannelMode(QProcess::MergedChannels);
            filho.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("layoutHolds:") + QString::fromUtf8(QTest::currentDataTag())});
            QVERIFY(filho.waitForFinished(240000));
            const QByteArray saida = filho.readAll();
            QVERIFY2(filho.exitStatus() == QProcess::NormalExit && filho.exitCode() == 0, saida.constData());
            return;
        }
        QSize tamanho(qRound(pixels.width() / scale), qRound(pixels.height() / scale));
        if (firstStart) {
            tamanho = window_placement::place(std::nullopt, {QRect(QPoint(0, 0), tamanho)}, QMargins()).geometry.size();
            QVERIFY(QRect(QPoint(0, 0), pixels).contains(QRect(QPoint(0, 0), tamanho)));
        }
        HomeScreen *screen = aberto(tamanho, 1001);
        QVERIFY(screen->state()->processoAberto()->detalhe().has_value());
        QCOMPARE(_root->size(), tamanho);

        QStringList achadas;
        sobreposicoes(_root.get(), achadas);
        QVERIFY2(achadas.isEmpty(), qPrintable(achadas.join(QLatin1Char('\n'))));

        auto *enviar = ScreenTest::child<QPushButton>(screen, QStringLiteral("enviar_mesa_button"));
        QVERIFY(enviar->isVisible());
        QVERIFY2(inteiro(enviar), qPrintable(QDebug::toString(visivel(enviar))));
        QTabBar *tabs = screen->detalhe()->tabs()->tabBar();
        QVERIFY(inteiro(tabs));
        for (int i = 0; i < tabs->count(); ++i) {
            QVERIFY(tabs->rect().contains(tabs->tabRect(i)));
        }

        const double parte = double(screen->detalhe()->desenho()->svgView()->height()) / screen->detalhe()->height();
        qInfo("drawing: %.0f %% of the detail panel's height", parte * 100);
        QVERIFY2(parte >= 0.45, qPrintable(QStringLiteral("drawing %1 % of the detail panel").arg(parte * 100)));

        // The top bar's controls share one row.
        FiltrosTopo *topo = screen->filtros();
        int alto = INT_MAX;
        int baixo = INT_MIN;
        for (const QString &nome :
             {QStringLiteral("estadoFiltro"), QStringLiteral("arquivosFiltro"), QStringLiteral("materialButton"),
              QStringLiteral("atualizarButton"), QStringLiteral("historicoButton"),
              QStringLiteral("configuracaoButton"), QStringLiteral("sairButton")}) {
            auto *c = ScreenTest::child<QWidget>(topo, nome);
            QVERIFY(inteiro(c));
            const int meio = c->mapTo(topo, c->rect().center()).y();
            alto = qMin(alto, meio);
            baixo = qMax(baixo, meio);
        }
        QVERIFY2(baixo - alto < 12, "the top bar's controls stand on more than one row");

        // This workstation's sends, at hand under the top bar.
        QVERIFY(inteiro(ScreenTest::child<QWidget>(screen, QStringLiteral("enviosPostoButton"))));
        // A text cut to its width (a card's value, the settings strip) can still be read whole.
        int cortados = 0;
        for (ElidedLabel *l : _root->findChildren<ElidedLabel *>()) {
            if (l->isVisible() && l->shownText() != l->fullText()) {
                ++cortados;
                QVERIFY2(dica(l) == l->fullText(), qPrintable(l->objectName() + QStringLiteral(": ") + l->fullText()));
            }
        }
        qInfo("%d texts cut to their width, each whole in its tooltip", cortados);
    }

    // The tooltip of a one-line text: the whole text once it is cut, none while it fits, and a
    // tooltip set by its owner always wins.
    void cutTextIsWholeInItsTooltip_data()
    {
        QTest::addColumn<int>("largura");
        QTest::addColumn<QString>("propria");
        QTest::addColumn<QString>("esperada");
        const QString texto = QStringLiteral("Mesa 2 — impressora Mesa2-Corte-Laminado");
        QTest::newRow("fits") << 2000 << QString() << QString();
        QTest::newRow("cut") << 120 << QString() << texto;
        QTest::newRow("cut, with a tooltip of its own") << 120 << QStringLiteral("Impressora") << "Impressora";
    }

    void cutTextIsWholeInItsTooltip()
    {
        QFETCH(int, largura);
        QFETCH(QString, propria);
        QFETCH(QString, esperada);
        QWidget janela;
        auto *l = new ElidedLabel(QStringLiteral("Mesa 2 — impressora Mesa2-Corte-Laminado"), &janela);
        l->setToolTip(propria);
        l->setGeometry(0, 0, largura, 24);
        janela.resize(largura, 24);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        QCOMPARE(l->shownText() != l->fullText(), largura < 1000);
        QCOMPARE(dica(l), esperada);
    }
};

QTEST_MAIN(TstWorkspaceSizes)
#include "tst_workspace_sizes.moc"
