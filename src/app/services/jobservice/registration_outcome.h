#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// How a send's registration ended, the same for both ways a send is registered: directly (no
// journal) or through the journal's outbox. The operator's words for `why` are the screens' to
// choose; `error` is the service's or the failure's own text.
struct RegistrationOutcome final {
    enum class Kind {
        Accepted,
        Refused, // the service answered and did not take it; `error` is its text
        NoReply, // no answer (unreachable, time-out, outcome unknown) or not tried yet
    };
    // Why a send is not registered when the service said nothing about it.
    enum class Why {
        Failure,            // `error` says what failed
        TimedOut,           // the wait passed; the request may still land
        JournalClosed,      // the journal ended before the registration
        JournalKeepsIt,     // the journal could not write the outcome; it registers it once it can
        NotInJournal,       // the send has no row to register
        NoSessionOfItsUser, // waits for the user who made it to log in
        OlderSendsPending,  // waits for the older sends of its process
    };

    Kind kind = Kind::NoReply;
    Why why = Why::Failure;
    QString error;

    static RegistrationOutcome accepted() { return {Kind::Accepted, Why::Failure, {}}; }
    static RegistrationOutcome refused(QString error) { return {Kind::Refused, Why::Failure, std::move(error)}; }
    static RegistrationOutcome noReply(Why why, QString error = {}) { return {Kind::NoReply, why, std::move(error)}; }
    bool isAccepted() const { return kind == Kind::Accepted; }

    bool operator==(const RegistrationOutcome &) const = default;
};

// How `request` (a REGISTER_LOG) ended; never raises. A SoapMobException is the service refusing;
// anything else (transport, time-out of the exchange) is no reply.
QCoro::Task<RegistrationOutcome> registrationOutcomeOf(QCoro::Task<> request);
// The same, or NoReply/TimedOut once `limit` passes: the request then runs on unobserved.
QCoro::Task<RegistrationOutcome> registrationOutcomeWithin(QCoro::Task<> request, std::chrono::milliseconds limit);
