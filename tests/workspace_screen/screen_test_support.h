#pragma once

// Shared by the workspace screen tests: a catalogue-holding root and rows built in one line.

#include "l10n/app_localizations_pt.h"
#include "models/processo_corte.h"
#include "support/find_child.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/home/home_screen.h"

#include <QCoroTimer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace ScreenTest {

inline ProcessoCorte processo(qint64 id, const QString &material = QStringLiteral("VF4"), bool temSvg = false,
                              bool temR01 = false)
{
    return ProcessoCorte(ProcessoCorte::Values{
        .processoId = id,
        .processoIdTexto = QString::number(id),
        .mesaId = 1,
        .cliente = QStringLiteral("Cliente %1").arg(id),
        .material = material,
        .maxChapas = 3,
        .pecasSelecionadas = 15,
        .pecasColocadas = 12,
        .estado = QStringLiteral("Pendente"),
        .desperdicioPerc = 12.5,
        .temSvg = temSvg,
        .temR01 = temR01,
    });
}

// The workspace alone in a window of that size, put in `root` (replacing what was there), with
// short waits between load attempts; shown, its first load under way.
inline HomeScreen *workspaceEmJanela(std::unique_ptr<QWidget> &root, const AppLocalizations &l10n,
                                     const AppConfig &config, QSize tamanho)
{
    using namespace std::chrono_literals;
    root = std::make_unique<QWidget>();
    AppLocalizationsScope::install(root.get(), &l10n);
    HomeScreenState::Options options;
    options.clientTimeout = 10s;
    options.esperar = [](std::chrono::milliseconds) -> QCoro::Task<> { return QCoro::sleepFor(5ms); };
    auto *screen = new HomeScreen(
        config, [] {}, options, root.get());
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    root->resize(tamanho);
    root->show();
    return screen;
}

using ::child;

} // namespace ScreenTest
