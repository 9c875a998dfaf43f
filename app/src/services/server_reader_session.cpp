/*
 * Sorts the exception of a failed start request into a StartFailure, words it for staff, and
 * judges from an order alone whether a payment went through. The functions share no state.
 */
#include "services/server_reader_session.h"

#include "server/app_http_exception.h"
#include "server/error_texts.h"

namespace reader_session {

StartFailure classify(std::exception_ptr error)
{
    try {
        // `error` must hold an exception: rethrowing a null pointer is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        const std::optional<int> status
            = e.transportError() ? e.transportError()->statusCode() : std::nullopt;
        if (status == 409) {
            return StartFailure::busy;
        }
        // A 404 gives refused; a 503 gives unknown, since a server error does not show whether the
        // payment began.
        return status && *status >= 500 ? StartFailure::unknown : StartFailure::refused;
    } catch (const ServerException &) {
        return StartFailure::unknown;
    } catch (const NetworkException &) {
        return StartFailure::unknown;
    } catch (const AppHttpException &) {
        return StartFailure::refused;
    } catch (...) {
        return StartFailure::other;
    }
}

QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppHttpException &e) {
        return e.message();
    } catch (const std::exception &e) {
        const QString text = humanizeError(e);
        return text.isEmpty() ? QString::fromUtf8(e.what()) : text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool orderSettles(const Order &order, std::optional<MinorUnits> legAmount, MinorUnits amountDue)
{
    if (order.paymentStatus && order.paymentStatus->known() == PaymentStatus::paid) {
        return true;
    }
    // Without a leg amount or a balance, nothing but the paid status can settle the order.
    if (!legAmount || !order.paymentDue) {
        return false;
    }
    // With 5000 due and a leg of 2000, a balance of 3000 settles it and 3500 does not.
    return money::fromDecimal(*order.paymentDue) <= amountDue - *legAmount;
}

} // namespace reader_session
