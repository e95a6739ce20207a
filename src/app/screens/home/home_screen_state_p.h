#pragma once

// Shared by the files of the workspace state and its open process only.

#include "screens/home/processo_aberto.h"

#include <QLoggingCategory>

#include <exception>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace) // "zerna.workspace": debug lines of the workspace

namespace workspace_detail {

// The wait between attempts: at least the duration asked for.
QCoro::Task<> waitAtLeast(std::chrono::milliseconds duracao);

// The text form of an error: the message alone for the system's own exceptions.
QString errorTextOf(const std::exception_ptr &erro);

// How one awaited step ended: its value, or the error it raised (never raised further).
template <typename T> struct StepOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    QString errorText;

    explicit operator bool() const { return value.has_value(); }
};

// The attempt step: awaits the task and keeps what it gave or raised.
template <typename T> QCoro::Task<StepOutcome<T>> captureOutcome(QCoro::Task<T> tarefa)
{
    StepOutcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(tarefa));
    } catch (...) {
        outcome.error = std::current_exception();
        outcome.errorText = errorTextOf(outcome.error);
    }
    co_return outcome;
}

// Up to three attempts of a service operation, 800 ms and 1,100 ms apart, with one debug line per
// failure. Stops early once the guard fails: a result nobody would use is not asked again. The
// operation builds its own client and arguments at each attempt and runs only while the guard
// holds, so it may read its owner.
template <typename T>
QCoro::Task<StepOutcome<T>> _comRetrySoap(ProcessoAberto::Esperar esperar, QString descricao,
                                          std::function<QCoro::Task<T>()> operacao, std::function<bool()> guard)
{
    constexpr int tentativas = 3;
    StepOutcome<T> outcome;
    for (int n = 1; n <= tentativas; ++n) {
        QCoro::Task<StepOutcome<T>> tentativa = captureOutcome<T>(operacao());
        outcome = co_await std::move(tentativa);
        if (outcome) {
            co_return outcome;
        }
        qCDebug(lcWorkspace).noquote() << descricao + QStringLiteral(" falhou na tentativa ") + QString::number(n)
                                              + QStringLiteral("/") + QString::number(tentativas) + QStringLiteral(": ")
                                              + outcome.errorText;
        if (n < tentativas) {
            QCoro::Task<> espera = esperar(std::chrono::milliseconds(500 + 300 * n));
            co_await std::move(espera);
            if (!guard()) {
                co_return outcome;
            }
        }
    }
    co_return outcome;
}

} // namespace workspace_detail
