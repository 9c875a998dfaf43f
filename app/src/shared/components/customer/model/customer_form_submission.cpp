#include "shared/components/customer/model/customer_form_submission.h"

#include "server/app_http_exception.h"
#include "server/customer_service.h"
#include "server/http_client_error.h"
#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/parsed_json.h"

namespace {

// Each of the "messages" of a failed answer's body, when it is a map that has them.
std::optional<QStringList> answerMessages(const HttpClientError &error)
{
    if (!error.responseBody()) {
        return std::nullopt;
    }
    try {
        const ParsedJson json = ParsedJson::parse(*error.responseBody());
        const JsonValue root = json.root();
        if (!root.isObject()) {
            return std::nullopt;
        }
        const JsonValue messages = root["messages"];
        if (messages.isAbsent()) {
            return std::nullopt;
        }
        QStringList texts;
        if (messages.isArray()) {
            for (const JsonValue message : messages.elements()) {
                texts << jsonTextForm(message);
            }
        } else {
            texts << jsonTextForm(messages);
        }
        return texts;
    } catch (const JsonReadError &) {
        return std::nullopt; // a body that is not JSON has no messages
    }
}

// What staff read when a save failed for a reason not put into words for them.
constexpr QLatin1String kNotSaved { "Could not save the customer. Try again." };

// One of the transport's fixed sentences for staff.
bool isStaffSentence(const QString &text)
{
    for (const QLatin1String sentence : { staff_texts::connection, staff_texts::interrupted,
             staff_texts::server, staff_texts::generic, staff_texts::notFound,
             staff_texts::forbidden, staff_texts::expired, staff_texts::validation }) {
        if (text == sentence) {
            return true;
        }
    }
    return false;
}

// Each of a failed answer's "messages" when it has them, else the failure's own text; with
// `plainOnly`, a text not written for staff (neither a validation refusal's nor one of the
// transport's sentences) reads as one plain sentence instead.
QStringList failureTexts(std::exception_ptr failure, bool plainOnly)
{
    if (!failure) {
        return {};
    }
    const auto own = [plainOnly](const QString &text, bool forStaff) {
        return QStringList { !plainOnly || forStaff || isStaffSentence(text) ? text
                                                                             : QString(kNotSaved) };
    };
    try {
        std::rethrow_exception(failure);
    } catch (const IgnoredError &ignored) {
        return failureTexts(ignored.error(), plainOnly);
    } catch (const HttpClientError &error) {
        if (auto messages = answerMessages(error)) {
            return *messages;
        }
        return own(error.message(), false);
    } catch (const ApiException &error) {
        if (error.transportError()) {
            if (auto messages = answerMessages(*error.transportError())) {
                return *messages;
            }
        }
        return own(error.message(), false);
    } catch (const ValidationException &error) {
        return own(error.message(), true);
    } catch (const AppHttpException &error) {
        return own(error.message(), false);
    } catch (...) {
        return own(describeError(std::current_exception()), false);
    }
}

} // namespace

QStringList customerSaveMessages(std::exception_ptr failure)
{
    return failureTexts(std::move(failure), true);
}

QStringList customerErrorMessages(std::exception_ptr failure)
{
    return failureTexts(std::move(failure), false);
}

QCoro::Task<void> submitCustomerForm(std::shared_ptr<CustomerService> service,
    std::optional<QString> customerId, bool collection, std::optional<CustomerDetailsData> record,
    CustomerErrorCallback onError, CustomerSavedCallback onSaved, CustomerCreatedCallback onCreated)
{
    const CreateUpdateCustomerAddress address = record && !record->workingAddresses.isEmpty()
        ? record->workingAddresses.first()
        : CreateUpdateCustomerAddress {};
    const bool hasAddress = record && !record->workingAddresses.isEmpty();
    const std::optional<QString> none;
    if (auto errors = validateCustomerForm(record ? record->firstName : none, collection,
            hasAddress ? std::optional<QString>(address.line1) : none,
            hasAddress ? address.line2 : none, record ? record->mobile : none,
            hasAddress ? std::optional<QString>(address.postCode) : none)) {
        onError(*errors);
        co_return;
    }
    const CustomerDetailsData data = record.value_or(CustomerDetailsData {});

    if (!customerId) {
        // The call is made before its wait: g++ 12 destroys a value built inside an awaited
        // expression twice.
        QCoro::Task<Customer> create = service->createCustomer(data.toRequest());
        const Customer created = co_await std::move(create);
        if (onCreated) {
            onCreated(created);
        }
        if (onSaved) {
            QCoro::Task<void> told = onSaved(created);
            co_await std::move(told);
        }
        co_return;
    }

    std::exception_ptr failure;
    try {
        QCoro::Task<Customer> update = service->updateCustomer(*customerId, data.toRequest());
        const Customer updated = co_await std::move(update);
        if (onSaved) {
            QCoro::Task<void> told = onSaved(updated);
            co_await std::move(told);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        onError(CustomerFormErrors {
            { QStringLiteral("errors"), customerSaveMessages(failure).join(QLatin1Char('\n')) } });
    }
}
