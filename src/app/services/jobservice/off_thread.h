#pragma once

// Work that would hold the UI thread for long (checking and reading a reply of a million rows,
// merging and filtering such a list) runs on a pool thread while the caller awaits its result.
// The work owns what it reads: it captures copies, never the caller's object, which may be gone
// by the time it ends. An exception it throws is raised in the caller.

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace off_thread_detail {

template <typename Result> struct Outcome {
    std::optional<Result> value;
    std::exception_ptr failure;
};

} // namespace off_thread_detail

template <typename Work> QCoro::Task<std::invoke_result_t<Work &>> runOffThread(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    // The result travels beside the future, not in it: a future's result store keeps a copy
    // until the future is gone, and that copy, let go on the UI thread, could be the last
    // holder of a million rows.
    auto outcome = std::make_shared<off_thread_detail::Outcome<Result>>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, outcome, work = std::move(work)]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        promise->finish();
    });
    co_await done;
    if (outcome->failure) {
        std::rethrow_exception(outcome->failure);
    }
    co_return std::move(*outcome->value);
}

// Lets go of a value on a pool thread: freeing a list of a million rows takes the UI thread
// tens of milliseconds.
template <typename Value> void releaseOffThread(Value value)
{
    QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { Value gone = std::move(value); });
}
