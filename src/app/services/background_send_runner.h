#pragma once

#include "models/app_config.h"
#include "services/glass_serial_service.h"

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
#include <stop_token>
#include <thread>

// Handed to a background worker with its request: a stop request, made when the caller gives up
// waiting, and the moment the caller gives up. The worker checks the stop between its blocking
// steps, bounds every step and releases its own port or printer.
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
// dropped; dropping the channel without a result ends the wait as an unexpected reply.
template <typename Result>
class ReplyChannel final {
public:
    explicit ReplyChannel(QFutureInterface<Result> future) : future_(std::move(future)) {}
    ~ReplyChannel() { future_.reportFinished(); }
    Q_DISABLE_COPY_MOVE(ReplyChannel)

    void send(Result result)
    {
        if (sent_.exchange(true))
            return;
        future_.reportResult(std::move(result));
        future_.reportFinished();
    }

private:
    QFutureInterface<Result> future_;
    std::atomic_bool sent_{false};
};

template <typename Result>
using Reply = std::function<void(Result)>;

template <typename Result>
using WorkerEntry = std::function<void(Reply<Result>, WorkerControl)>;

// Runs `entry` on a worker thread of its own and waits for its one result for at most `limite`.
// Never raises: a time-out, a worker that ends without a result and a worker that cannot start
// each give `failure` of the matching text.
//
// The worker is detached. It owns copies of everything it uses, so a worker still running when
// the caller has given up, or when the program exits, touches nothing of the caller's; its late
// result lands in a future nobody reads any more. Joining it instead could hold the exit for up
// to a whole blocking write.
template <typename Result>
QCoro::Task<Result> run(WorkerEntry<Result> entry, std::chrono::milliseconds limite, BackgroundSendTexts texts,
                        std::function<Result(const QString &)> failure)
{
    std::stop_source stop;
    QFutureWatcher<Result> watcher;
    try {
        QFutureInterface<Result> future;
        future.reportStarted();
        // Set before the worker starts: the watcher reports through this thread's event loop,
        // so a result that comes at once is not missed.
        watcher.setFuture(future.future());
        auto channel = std::make_shared<ReplyChannel<Result>>(future);
        Reply<Result> reply = [channel](Result result) { channel->send(std::move(result)); };
        const WorkerControl control{stop.get_token(), std::chrono::steady_clock::now() + limite};
        std::thread([entry = std::move(entry), reply = std::move(reply), control]() mutable {
            try {
                entry(std::move(reply), control);
            } catch (...) {
                // The dropped channel ends the wait as an unexpected reply.
            }
        }).detach();
    } catch (const std::exception &error) {
        co_return failure(QString::fromLocal8Bit(error.what()));
    }

    std::optional<std::tuple<>> finished;
    try {
        finished = co_await qCoro(static_cast<QFutureWatcherBase *>(&watcher), &QFutureWatcherBase::finished,
                                  limite);
    } catch (const std::exception &error) {
        stop.request_stop();
        co_return failure(QString::fromLocal8Bit(error.what()));
    }
    if (!finished) {
        stop.request_stop();
        co_return failure(texts.timeout);
    }
    const QFuture<Result> reply = watcher.future();
    if (reply.resultCount() < 1)
        co_return failure(texts.unexpected);
    co_return reply.result();
}

} // namespace BackgroundSendRunner

// Sends an R01 file to table 1 on a background worker and waits for its result at most `limite`.
// Never raises; a failure made here counts the R01 text's characters as totalBytes and 0 sent.
QCoro::Task<GlassSerialSendResult> enviarSerialEmSegundoPlano(AppConfig config, QString r01,
                                                              std::chrono::milliseconds limite =
                                                                  std::chrono::seconds(15));
