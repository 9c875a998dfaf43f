#pragma once

#include "server/dto/customer.h"
#include "shared/components/customer/model/customer_details_data.h"
#include "shared/components/customer/model/customer_form_validation.h"

#include <QCoroTask>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CustomerService;

using CustomerErrorCallback = std::function<void(CustomerFormErrors)>;
using CustomerSavedCallback = std::function<QCoro::Task<void>(Customer)>;
using CustomerCreatedCallback = std::function<void(const Customer &)>;

// Validates the record and saves it: a create without a customer id, else an update, then hands
// the saved customer to `onSaved` and waits for it. A broken rule goes to `onError` and sends
// nothing. A failed update (or a failure of `onSaved` after one) goes to `onError` under
// "errors", its texts one per line; a failed create, or a failure after it, reaches the caller.
//
// `onCreated` hears the new customer as soon as a create answers, before `onSaved` runs: the form
// takes it as its shown customer there, so that a retry after a later failure updates that
// customer instead of creating a second one.
QCoro::Task<void> submitCustomerForm(std::shared_ptr<CustomerService> service,
    std::optional<QString> customerId, bool collection, std::optional<CustomerDetailsData> record,
    CustomerErrorCallback onError, CustomerSavedCallback onSaved,
    CustomerCreatedCallback onCreated = {});

// The texts staff see for a failed customer call: the wrapped failure's texts for an ignored one,
// each of the server's "messages" when a failed answer has them, a server-call failure's own
// sentence, else the failure's text.
QStringList customerErrorMessages(std::exception_ptr failure);

// The texts staff see for a failed save of the form: the back office's own words (each of the
// "messages" of a refused answer, a validation refusal's text) or the transport's plain sentences
// (no connection, a server failure); any other failure, whose text is a developer's, reads as one
// plain sentence.
QStringList customerSaveMessages(std::exception_ptr failure);
