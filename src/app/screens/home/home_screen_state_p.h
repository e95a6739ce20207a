#pragma once

// Shared by the files of the workspace state only.

#include "screens/home/home_screen_state.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace) // "zerna.workspace": debug lines of the workspace

namespace HomeEstado {

// The wait between attempts: at least the duration asked for.
QCoro::Task<> esperarPreciso(std::chrono::milliseconds duracao);

// The text form of an error: the message alone for the system's own exceptions.
QString textoDoErro(const std::exception_ptr &erro);

// How one awaited step ended: its value, or the error it raised (never raised further).
template <typename T> struct Desfecho {
    std::optional<T> valor;
    std::exception_ptr erro;
    QString textoErro;

    explicit operator bool() const { return valor.has_value(); }
};

// The attempt step: awaits the task and keeps what it gave or raised.
template <typename T> QCoro::Task<Desfecho<T>> capturar(QCoro::Task<T> tarefa)
{
    Desfecho<T> desfecho;
    try {
        desfecho.valor.emplace(co_await std::move(tarefa));
    } catch (...) {
        desfecho.erro = std::current_exception();
        desfecho.textoErro = textoDoErro(desfecho.erro);
    }
    co_return desfecho;
}

} // namespace HomeEstado

// The check made after every wait: the workspace still exists and, for the loads of one process,
// that process is still the selected one.
class HomeScreenState::Guarda final {
public:
    explicit Guarda(HomeScreenState *estado, std::optional<qint64> processoId = std::nullopt)
        : estado_(estado)
        , processoId_(processoId)
    {
    }

    bool mostrado() const { return !estado_.isNull(); }
    // Shown, and (when made for a process) that process is still selected.
    bool valido() const
    {
        if (estado_.isNull())
            return false;
        if (!processoId_)
            return true;
        return estado_->_selecionado && estado_->_selecionado->processoId() == *processoId_;
    }
    HomeScreenState *estado() const { return estado_.data(); }

private:
    QPointer<HomeScreenState> estado_;
    std::optional<qint64> processoId_;
};

namespace HomeEstado {

// Up to three attempts of a service operation, 800 ms and 1,100 ms apart, with one debug line per
// failure. Stops early once the guard fails: a result nobody would use is not asked again. The
// operation builds its own client and arguments at each attempt and runs only while the guard
// holds, so it may read the state.
template <typename T>
QCoro::Task<Desfecho<T>> _comRetrySoap(HomeScreenState::Esperar esperar, QString descricao,
                                       std::function<QCoro::Task<T>()> operacao, std::function<bool()> guarda)
{
    constexpr int tentativas = 3;
    Desfecho<T> desfecho;
    for (int n = 1; n <= tentativas; ++n) {
        QCoro::Task<Desfecho<T>> tentativa = capturar<T>(operacao());
        desfecho = co_await std::move(tentativa);
        if (desfecho)
            co_return desfecho;
        qCDebug(lcWorkspace).noquote() << descricao + QStringLiteral(" falhou na tentativa ") + QString::number(n)
                                              + QStringLiteral("/") + QString::number(tentativas) + QStringLiteral(": ")
                                              + desfecho.textoErro;
        if (n < tentativas) {
            QCoro::Task<> espera = esperar(std::chrono::milliseconds(500 + 300 * n));
            co_await std::move(espera);
            if (!guarda())
                co_return desfecho;
        }
    }
    co_return desfecho;
}

} // namespace HomeEstado
