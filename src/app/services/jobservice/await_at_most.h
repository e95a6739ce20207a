#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>

#include <chrono>
#include <optional>

namespace await_at_most_detail {

template <typename T> QCoro::Task<> runTo(QCoro::Task<T> task, QFutureInterface<T> end)
{
    end.reportResult(co_await std::move(task));
    end.reportFinished();
}

} // namespace await_at_most_detail

// The result of `task`, or nothing once `limit` passes. The task is not stopped: it runs to its
// end on its own, unobserved, so a request already on the wire is never cut in half. `task` must
// not raise (wrap it in a coroutine that turns its errors into a value).
template <typename T> QCoro::Task<std::optional<T>> awaitAtMost(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    QFutureInterface<T> end;
    end.reportStarted();
    QFuture<T> future = end.future();
    await_at_most_detail::runTo(std::move(task), end); // keeps running when dropped
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        watcher.setFuture(future);
        co_await qCoro(static_cast<QFutureWatcherBase *>(&watcher), &QFutureWatcherBase::finished, limit);
    }
    if (!future.isFinished() || future.resultCount() < 1) {
        co_return std::nullopt;
    }
    co_return future.result();
}
