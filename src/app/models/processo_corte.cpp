/*
 * Builds changed copies of a process row and formats its date and piece counts for display. Rows
 * hold their values through a shared pointer to const, so a change copies the values first and
 * leaves the other holders untouched.
 */
#include "models/processo_corte.h"

ProcessoCorte ProcessoCorte::copyWith(const Changes &changes) const
{
    Values v = *_v;
    if (changes.temR01) {
        v.temR01 = *changes.temR01;
    }
    if (changes.temSvg) {
        v.temSvg = *changes.temSvg;
    }
    if (changes.arquivosVerificados) {
        v.arquivosVerificados = *changes.arquivosVerificados;
    }
    return ProcessoCorte(std::move(v));
}

// Default-built rows share this one block, made on the first call, so they can be read without a
// null check.
const std::shared_ptr<const ProcessoCorte::Values> &ProcessoCorte::empty()
{
    static const std::shared_ptr<const Values> values = std::make_shared<const Values>();
    return values;
}

QString ProcessoCorte::dataFormatada() const
{
    // The year is not padded, so the date cannot go through a single format string.
    const QDate d = _v->criadoEm.date();
    const QTime t = _v->criadoEm.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString ProcessoCorte::pecasResumo() const
{
    return QString::number(_v->pecasColocadas) + QLatin1Char('/') + QString::number(_v->pecasSelecionadas);
}
