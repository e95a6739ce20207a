// Keyboard and pointer on the workspace, drawn with the application's theme, against the simulated
// job service: F5 and Ctrl+R refresh, the focus goes back to the button that opened a dialog, a
// focused filled button shows a ring (checked on its pixels), the handle between list and detail
// keeps a dragged position for the user and a double click restores the default, and a cut cell of
// the process table shows its whole text as a tooltip.
#include "screen_test_support.h"

#include "workspace/workspace_test_support.h"

#include "widgets/app_localizations_scope.h"
#include "widgets/home/area_trabalho.h"
#include "widgets/home/historico_dialog.h"
#include "widgets/home/home_screen.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/home/tabela_pedidos_model.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;

class TstWorkspaceKeyboard final : public QObject {
    Q_OBJECT

    AppLocalizationsPt _l10n;
    WorkspaceTest::Ambiente _ambiente;
    std::unique_ptr<QWidget> _root;

    HomeScreen *ecra(QSize tamanho = {1600, 900})
    {
        HomeScreen *screen = ScreenTest::workspaceEmJanela(_root, _l10n, _ambiente.config(), tamanho);
        _root->activateWindow();
        if (!QTest::qWaitForWindowActive(_root.get())) {
            qWarning("window not active");
        }
        if (!QTest::qWaitFor([screen] {
                return !screen->state()->carregandoPendentes() && !screen->state()->processos().isEmpty();
            })) {
            qWarning("list not loaded");
        }
        return screen;
    }

private slots:
    void initTestCase() { Theme::apply(*qApp); }
    void init() { QVERIFY(_ambiente.start()); }
    void cleanup() { _root.reset(); }

    void refreshKeys_data()
    {
        QTest::addColumn<QKeyCombination>("tecla");
        QTest::newRow("F5") << QKeyCombination(Qt::Key_F5);
        QTest::newRow("Ctrl+R") << QKeyCombination(Qt::ControlModifier, Qt::Key_R);
    }

    // The key reloads the list from wherever the focus is in the workspace.
    void refreshKeys()
    {
        QFETCH(QKeyCombination, tecla);
        HomeScreen *screen = ecra();
        const int antes = _ambiente.jobs(QStringLiteral("WAITING")).size();
        QWidget *tabela = screen->lista()->tabela();
        tabela->setFocus();
        QTest::keyClick(tabela, tecla.key(), tecla.keyboardModifiers());
        QVERIFY(screen->state()->carregandoPendentes());
        QTRY_VERIFY(!screen->state()->carregandoPendentes());
        QCOMPARE(_ambiente.jobs(QStringLiteral("WAITING")).size(), antes + 2);
    }

    // The history opened from its button by the keyboard: when it closes, the button has the focus.
    void focusBackOnOpener()
    {
        HomeScreen *screen = ecra();
        auto *historico = ScreenTest::child<QPushButton>(screen, QStringLiteral("historicoButton"));
        historico->setFocus();
        QTRY_VERIFY(historico->hasFocus());
        QTest::keyClick(historico, Qt::Key_Space);
        HistoricoDialog *dialogo = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialogo = screen->findChild<HistoricoDialog *>()) && dialogo->isVisible(), 20000);
        screen->lista()->tabela()->setFocus(); // the dialog or anything else may have moved it
        dialogo->accept();
        // The window's focus, which it has again as soon as it is the active window.
        QTRY_COMPARE(_root->focusWidget(), historico);
    }

    // A filled button with the keyboard focus has a dark ring where its edge was the fill's blue.
    void focusRingOnFilledButton()
    {
        HomeScreen *screen = ecra();
        auto *atualizar = ScreenTest::child<QPushButton>(screen, QStringLiteral("atualizarButton"));
        QVERIFY(atualizar->property("variant").toString() == QLatin1String("filled"));
        screen->lista()->tabela()->setFocus();
        QTRY_VERIFY(!atualizar->hasFocus());
        const QPoint borda(1, atualizar->height() / 2);
        const QColor semFoco = atualizar->grab().toImage().pixelColor(borda * atualizar->devicePixelRatioF());
        atualizar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(atualizar->hasFocus());
        const QColor comFoco = atualizar->grab().toImage().pixelColor(borda * atualizar->devicePixelRatioF());
        QCOMPARE(semFoco.name(), Theme::primary.name());
        QVERIFY2(comFoco.lightness() < 60, qPrintable(comFoco.name()));
    }

    // The handle between the panels: the default at 38 %, a drag kept for the same user across
    // workspaces, a double click back to the default.
    void splitterKeptAndRestored()
    {
        HomeScreen *screen = ecra();
        AreaTrabalho *area = screen->area();
        QSplitter *divisor = area->divisor();
        QCOMPARE(screen->lista()->width(), qRound(area->width() * AreaTrabalho::parteLadoALado));
        QSplitterHandle *alca = divisor->handle(1);
        const QPoint meio = alca->rect().center();
        QTest::mousePress(alca, Qt::LeftButton, {}, meio);
        QTest::mouseMove(alca, meio + QPoint(200, 0));
        QTest::mouseRelease(alca, Qt::LeftButton, {}, meio + QPoint(200, 0));
        const int arrastada = screen->lista()->width();
        QVERIFY2(arrastada > qRound(area->width() * 0.38) + 100, qPrintable(QString::number(arrastada)));

        screen = ecra(); // a new workspace of the same user
        QVERIFY(qAbs(screen->lista()->width() - arrastada) <= 2);

        alca = screen->area()->divisor()->handle(1);
        QTest::mouseDClick(alca, Qt::LeftButton, {}, alca->rect().center());
        QCOMPARE(screen->lista()->width(), qRound(screen->area()->width() * AreaTrabalho::parteLadoALado));
        screen = ecra();
        QCOMPARE(screen->lista()->width(), qRound(screen->area()->width() * AreaTrabalho::parteLadoALado));
    }

    // A client's name cut in its cell shows whole as a tooltip; a number that fits shows none.
    void tooltipOnCutCell()
    {
        HomeScreen *screen = ecra({1024, 768});
        TabelaPedidos *tabela = screen->lista()->tabela();
        TabelaPedidosModel *modelo = tabela->modelo();
        int linha = -1;
        const QFont f = tabela->font();
        for (int r = 0; r < modelo->rowCount() && linha < 0; ++r) {
            const QString cliente = modelo->index(r, TabelaPedidosModel::Cliente).data().toString();
            if (QFontMetrics(f).horizontalAdvance(cliente) > tabela->columnWidth(TabelaPedidosModel::Cliente) - 20) {
                linha = r;
            }
        }
        if (linha < 0) {
            tabela->horizontalHeader()->resizeSection(TabelaPedidosModel::Cliente, 40);
            linha = 0;
        }
        const QModelIndex cortada = modelo->index(linha, TabelaPedidosModel::Cliente);
        QHelpEvent ajuda(QEvent::ToolTip, tabela->visualRect(cortada).center(),
                         tabela->viewport()->mapToGlobal(tabela->visualRect(cortada).center()));
        QApplication::sendEvent(tabela->viewport(), &ajuda);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), cortada.data().toString());

        QToolTip::hideText();
        const QModelIndex inteira = modelo->index(linha, TabelaPedidosModel::Chapas);
        QHelpEvent outra(QEvent::ToolTip, tabela->visualRect(inteira).center(),
                         tabela->viewport()->mapToGlobal(tabela->visualRect(inteira).center()));
        QApplication::sendEvent(tabela->viewport(), &outra);
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

QTEST_MAIN(TstWorkspaceKeyboard)
#include "tst_workspace_keyboard.moc"
