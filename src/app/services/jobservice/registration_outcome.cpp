/*
 * Turns the end of a registration request into a value instead of an exception. The bounded form
 * wraps the plain one, so both classify failures alike.
 */
#include "services/jobservice/registration_outcome.h"

#include "models/zerna_error.h"
#include "services/jobservice/await_at_most.h"
#include "services/jobservice/soap_exceptions.h"

QCoro::Task<RegistrationOutcome> registrationOutcomeOf(QCoro::Task<> request)
{
    try {
        co_await std::move(request);
        co_return RegistrationOutcome::accepted();
    } catch (const SoapMobException &e) {
        // Caught before ZernaError, its base class, or a refusal by the service would be reported
        // as no reply.
        co_return RegistrationOutcome::refused(e.message());
    } catch (const ZernaError &e) {
        co_return RegistrationOutcome::noReply(RegistrationOutcome::Why::Failure, e.message());
    } catch (const std::exception &e) {
        co_return RegistrationOutcome::noReply(RegistrationOutcome::Why::Failure, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<RegistrationOutcome> registrationOutcomeWithin(QCoro::Task<> request, std::chrono::milliseconds limit)
{
    QCoro::Task<std::optional<RegistrationOutcome>> bounded =
        awaitAtMost(registrationOutcomeOf(std::move(request)), limit);
    const std::optional<RegistrationOutcome> r = co_await std::move(bounded);
    // An empty optional means the limit passed first, so it says nothing about whether the service
    // took the request.
    co_return r.value_or(RegistrationOutcome::noReply(RegistrationOutcome::Why::TimedOut));
}
