#pragma once

#include <QCoroTask>
#include <QPointer>

#include <exception>

// The check a screen's state makes after every wait: is it still there, and what did the awaited
// step raise. A step's errors never go further than the guard; the state reads them from it.
template <typename State> class StateGuard {
public:
    explicit StateGuard(State *state)
        : _state(state)
    {
    }

    bool alive() const { return !_state.isNull(); }
    // The state, or null once it is gone.
    State *state() const { return _state.data(); }
    // What the last step run by the guard raised; null when it ended normally.
    const std::exception_ptr &failure() const { return _failure; }

    // Awaits `step()` and keeps what it raised. True when the state is still there afterwards.
    template <typename Step> QCoro::Task<bool> run(Step step)
    {
        _failure = nullptr;
        try {
            co_await step();
        } catch (...) {
            _failure = std::current_exception();
        }
        co_return alive();
    }

private:
    QPointer<State> _state;
    std::exception_ptr _failure;
};
