#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeinfo>

// Runs the event loop until the task ends and gives its result, or rethrows what it raised.
// QCoro::waitFor would hang on a task that throws; this one also gives up after `limit`, so a
// request that never ends fails the test instead of hanging it.
class TaskDidNotFinish : public std::runtime_error {
public:
    TaskDidNotFinish()
        : std::runtime_error("the task did not finish in time")
    {
    }
};

namespace await_detail {
// Shared with the driving coroutine, which may outlive awaitTask when the limit passes.
template <typename T> struct State {
    std::optional<T> result;
    std::exception_ptr error;
    bool finished = false;
    QEventLoop loop;
};

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        state->result.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    state->loop.quit();
}
} // namespace await_detail

template <typename T> T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto state = std::make_shared<await_detail::State<T>>();
    QCoro::Task<> driver = await_detail::drive(std::move(task), state);
    if (!state->finished) {
        QTimer::singleShot(limit, &state->loop, [loop = &state->loop] { loop->exit(1); });
        state->loop.exec();
    }
    if (!state->finished) {
        throw TaskDidNotFinish();
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    return std::move(*state->result);
}

// A task that gives nothing, as one that gives true when it ends normally, for awaitTask and
// raisedMessage.
template <typename Task> QCoro::Task<bool> terminou(Task task)
{
    co_await std::move(task);
    co_return true;
}

// The message of the `Expected` exception the task raised. When it raises something else or
// nothing, a description of that instead, so a QCOMPARE against the expected message shows what
// happened.
template <typename Expected, typename T>
QString raisedMessage(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    try {
        awaitTask(std::move(task), limit);
    } catch (const Expected &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("<unexpected %1: %2>")
            .arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
    }
    return QStringLiteral("<no exception>");
}
