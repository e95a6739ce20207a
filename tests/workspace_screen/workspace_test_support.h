#pragma once

// Shared by the workspace screen tests: a catalogue-holding root and rows built in one line.

#include "l10n/app_localizations_pt.h"
#include "models/processo_corte.h"
#include "support/find_child.h"

#include <QTest>
#include <QWidget>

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

using ::child;

} // namespace ScreenTest
