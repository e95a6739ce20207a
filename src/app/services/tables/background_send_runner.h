#pragma once

#include "models/app_config.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/glass_serial_service.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <variant>

// Handed to a background worker with its request: a stop request, made when the caller gives up
// waiting, and a deadline shortly after that moment, in case the stop is never seen. The worker
// checks the stop between its blocking steps, bounds every step and releases its own port or
// printer.
struct WorkerControl final {
    std::stop_token stop;
    std::chrono::steady_clock::time_point deadline;
};

// Failure texts of one kind of background send.
struct BackgroundSendTexts final {
    QString timeout;
    QString unexpected;
};

namespace BackgroundSendRunner {

// The worker's end of the reply channel: the first result is delivered, anything later is
// dropped; dropping the channel without a result ends the wait as an unexpected reply. Progress
// goes the same way ahead of the result and may be dropped: none is passed on once the result is
// sent or the worker is told to stop.
template <typename Result, typename Progress = std::monostate> class ReplyChannel final {
public:
    explicit ReplyChannel(QFutureInterface<Result> future, QFutureInterface<Progress> progress = {},
                          std::stop_token stop = {})
        : _future(std::move(future))
        , _progress(std::move(progress))
        , _stop(std::move(stop))
    {
        _progress.reportStarted();
    }
    ~ReplyChannel()
    {
        _progress.reportFinished();
        _future.reportFinished();
    }
    Q_DISABLE_COPY_MOVE(ReplyChannel)

    void send(Result result)
    {
        if (_sent.exchange(true)) {
            return;
        }
        _progress.reportFinished();
        _future.reportResult(std::move(result));
        _future.reportFinished();
    }

    void report(Progress progress)
    {
        if (_sent.load() || _stop.stop_requested()) {
            return;
        }
        _progress.reportResult(std::move(progress));
    }

private:
    QFutureInterface<Result> _future;
    QFutureInterface<Progress> _progress;
    std::stop_token _stop;
    std::atomic_bool _sent{false};
};

template <typename Result> using Reply = std::function<void(Result)>;
template <typename Progress> using ProgressReply = std::function<void(Progress)>;

template <typename Result> using WorkerEntry = std::function<void(Reply<Result>, WorkerControl)>;
template <typename Result, typename Progress>
using ProgressWorkerEntry = std::function<void(Reply<Result>, ProgressReply<Progress>, WorkerControl)>;

namespace detail {

template <typename Result, typename Progress> struct StartedWorker {
    QFuture<Result> future;
    QFuture<Progress> progress;
    std::stop_source stop;
};

// Starts the worker; raises when no thread can be made.
template <typename Result, typename Progress>
StartedWorker<Result, Progress> startWorker(ProgressWorkerEntry<Result, Progress> entry,
                                            std::chrono::milliseconds limite)
{
    QFutureInterface<Result> future;
    future.reportStarted();
    QFutureInterface<Progress> progress;
    std::stop_source stop;
    auto channel = std::make_shared<ReplyChannel<Result, Progress>>(future, progress, stop.get_token());
    Reply<Result> reply = [channel](Result result) { channel->send(std::move(result)); };
    ProgressReply<Progress> report = [channel](Progress step) { channel->report(std::move(step)); };
    // Past the caller's own limit, so that an unfinished step ends on the caller's stop request
    // and is reported as the caller's time-out, never as a race between the two.
    constexpr auto backstop = std::chrono::seconds(1);
    const WorkerControl control{stop.get_token(), std::chrono::steady_clock::now() + limite + backstop};
    std::thread([entry = std::move(entry), reply = std::move(reply), report = std::move(report), control]() mutable {
        try {
            entry(std::move(reply), std::move(report), control);
        } catch (...) {
            // The dropped channel ends the wait as an unexpected reply.
        }
    }).detach();
    return {future.future(), progress.future(), stop};
}

// A result given up on for time says so in its cause, where the result has one.
template <typename Result> Result outOfTime(Result result)
{
    if constexpr (requires(Result r) { r.causa = CausaFalha::TempoLimite; }) {
        result.causa = CausaFalha::TempoLimite;
    }
    return result;
}

template <typename Result, typename Progress>
QCoro::Task<Result> awaitWorker(QFuture<Result> future, QFuture<Progress> progress, std::stop_source stop,
                                std::chrono::milliseconds limite, BackgroundSendTexts texts,
                                std::function<Result(const QString &)> failure,
                                std::function<void(Progress)> onProgress, std::chrono::milliseconds grace)
{
    // Progress is heard only while this wait lasts: the watcher goes with it. The lambda
    // captures locals, not the parameters (see run below).
    std::optional<QFutureWatcher<Progress>> progressWatcher;
    const QFuture<Progress> steps = progress;
    const std::function<void(Progress)> listener = onProgress;
    if (listener) {
        progressWatcher.emplace();
        QObject::connect(&*progressWatcher, &QFutureWatcherBase::resultsReadyAt, &*progressWatcher,
                         [steps, listener](int begin, int end) {
                             for (int i = begin; i < end; ++i) {
                                 listener(steps.resultAt(i));
                             }
                         });
        progressWatcher->setFuture(steps);
    }
    // A watcher set on a future that has already finished still reports it, through this
    // thread's event loop, so a result that came at once is not missed.
    QFutureWatcher<Result> watcher;
    watcher.setFuture(future);
    std::optional<std::tuple<>> finished;
    try {
        finished = co_await qCoro(static_cast<QFutureWatcherBase *>(&watcher), &QFutureWatcherBase::finished, limite);
    } catch (const std::exception &error) {
        stop.request_stop();
        co_return failure(QString::fromLocal8Bit(error.what()));
    }
    if (!finished) {
        stop.request_stop();
        // A worker that ends soon after the stop still says how far it got; its own message is
        // replaced by the time-out's.
        if constexpr (requires(Result r) {
                          r.success = false;
                          r.message = QString();
                      }) {
            if (grace > std::chrono::milliseconds::zero()) {
                QFutureWatcher<Result> late;
                late.setFuture(future);
                if (!future.isFinished()) {
                    co_await qCoro(static_cast<QFutureWatcherBase *>(&late), &QFutureWatcherBase::finished, grace);
                }
                if (future.isFinished() && future.resultCount() > 0) {
                    Result result = future.result();
                    result.success = false;
                    result.message = texts.timeout;
                    co_return outOfTime(std::move(result));
                }
            }
        }
        co_return outOfTime(failure(texts.timeout));
    }
    if (future.resultCount() < 1) {
        co_return failure(texts.unexpected);
    }
    co_return future.result();
}

template <typename Result> QCoro::Task<Result> ready(Result result) { co_return result; }

} // namespace detail

// Runs `entry` on a worker thread of its own and waits for its one result for at most `limite`.
// Never raises: a time-out, a worker that ends without a result and a worker that cannot start
// each give `failure` of the matching text. What the worker reports on its progress port before
// its result reaches `onProgress` on this thread, in order, while the wait lasts; some may be
// dropped, none comes after the result or after a stop.
//
// The worker is detached. It owns copies of everything it uses, so a worker still running when
// the caller has given up, or when the program exits, touches nothing of the caller's; its late
// result lands in a future nobody reads any more. Joining it instead could hold the exit for up
// to a whole blocking write.
//
// Not a coroutine itself: g++ 12 mis-copies lambda captures of coroutine parameters.
//
// With a `grace`, a worker that has not answered within `limite` is told to stop and given that
// much longer to send its result, which then comes back marked as the time-out (its counts kept).
template <typename Result, typename Progress>
QCoro::Task<Result> runWithProgress(ProgressWorkerEntry<Result, Progress> entry, std::chrono::milliseconds limite,
                                    BackgroundSendTexts texts, std::function<Result(const QString &)> failure,
                                    std::function<void(Progress)> onProgress,
                                    std::chrono::milliseconds grace = std::chrono::milliseconds::zero())
{
    try {
        detail::StartedWorker<Result, Progress> started =
            detail::startWorker<Result, Progress>(std::move(entry), limite);
        return detail::awaitWorker<Result, Progress>(std::move(started.future), std::move(started.progress),
                                                     std::move(started.stop), limite, std::move(texts),
                                                     std::move(failure), std::move(onProgress), grace);
    } catch (const std::exception &error) {
        return detail::ready<Result>(failure(QString::fromLocal8Bit(error.what())));
    }
}

// The same for a worker without progress.
template <typename Result>
QCoro::Task<Result> run(WorkerEntry<Result> entry, std::chrono::milliseconds limite, BackgroundSendTexts texts,
                        std::function<Result(const QString &)> failure)
{
    return runWithProgress<Result, std::monostate>(
        [entry = std::move(entry)](Reply<Result> reply, ProgressReply<std::monostate>, WorkerControl control) {
            entry(std::move(reply), control);
        },
        limite, std::move(texts), std::move(failure), {});
}

} // namespace BackgroundSendRunner

// Sends an R01 file to table 1 on a background worker and waits for its result at most `limite`.
// Never raises; a failure made here counts the R01 text's characters as totalBytes and 0 sent.
// With `onProgress` the worker reports where the send stands (see GlassSerialService::enviarR01).
// `parar` ends the send early: the worker stops between two writes, drops what the port still
// queues and answers with the bytes that went out. A time-out does the same, so its failure too
// carries the bytes the port took.
QCoro::Task<GlassSerialSendResult>
enviarSerialEmSegundoPlano(AppConfig config, QString r01, std::chrono::milliseconds limite = std::chrono::seconds(15),
                           std::function<void(SerialSendProgress)> onProgress = {}, std::stop_token parar = {});

// Sends an R01 file to table 2's printer on a background worker and waits for its result at most
// `limite`. Never raises; a failure made here counts the R01 text's characters as totalBytes and
// 0 sent.
QCoro::Task<GlassPrinterSendResult>
enviarImpressoraEmSegundoPlano(AppConfig config, QString r01,
                               std::chrono::milliseconds limite = std::chrono::seconds(15));

// Reads table 2's queue state on a background worker, at most `limite`. Never raises; a time-out
// or a worker without an answer gives `Desconhecida`. Without an adapter, the platform's.
QCoro::Task<EstadoFila> lerEstadoFilaEmSegundoPlano(QString impressora,
                                                    std::chrono::milliseconds limite = std::chrono::seconds(5),
                                                    std::shared_ptr<const PrinterAdapter> adapter = {});

// Where a job of table 2's queue stands, read on a background worker, at most `limite`. Never
// raises; a time-out gives `Desconhecida`. Without an adapter, the platform's.
QCoro::Task<EstadoTrabalho> lerEstadoTrabalhoEmSegundoPlano(QString impressora, int trabalho,
                                                            std::chrono::milliseconds limite = std::chrono::seconds(5),
                                                            std::shared_ptr<const PrinterAdapter> adapter = {});
