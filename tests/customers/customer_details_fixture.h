/*
 * Runs the customer form's state against a fake server with canned answers, hand-fired timers and
 * a save callback that records its calls. The constructor registers the default answers; a test
 * may queue others or set failSaves, then calls open(), before which state is null. After that it
 * drives state directly and uses settle() before reading what the answers changed.
 */
#pragma once

#include "shared/components/customer/model/customer_details_state.h"

#include "server/customer_service.h"

#include "customer_test_text.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "reading_settle.h"

#include <stdexcept>

namespace customer_tests {

using namespace std::chrono_literals;
using http_test::HttpFixture;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// Bob has no last name and only a home number, so his match row must come out as "Bob" with "0113
// 496".
inline constexpr const char *kTwoCustomers = R"({"data":[
    {"id":"5","type":"customer","attributes":{"first_name":"Ann","last_name":"Smith","mobile":"07700 900123"},"relationships":{}},
    {"id":"6","type":"customer","attributes":{"first_name":"Bob","home":"0113 496"},"relationships":{}}]})";
inline constexpr const char *kAnnInFull
    = R"({"data":{"id":"5","type":"customer","attributes":{"first_name":"Ann","last_name":"Smith","mobile":"07700 900123","lifetime_orders_count":4,"lifetime_orders_value":"52.5","email":"ann@example.com"},"relationships":{}}})";
// Answers both the create and the later update of customer 77, so a retry gets the same record
// back.
inline constexpr const char *kCreated
    = R"({"data":{"id":"77","type":"customer","attributes":{"first_name":"Zoë","mobile":"07700900999"},"relationships":{}}})";

class CustomerDetailsStateTest : public HttpFixture
{
protected:
    CustomerDetailsStateTest()
    {
        server.on("GET", "/api/v3/customers", FakeResponse::json(kTwoCustomers));
        server.on("GET", "/api/v3/customers/5", FakeResponse::json(kAnnInFull));
        server.on("POST", "/api/v3/customers", FakeResponse::json(kCreated));
        server.on("PUT", "/api/v3/customers/77", FakeResponse::json(kCreated));
    }

    void open(CustomerDetails details = {})
    {
        // Replaces any onSave the caller passed. The call is recorded before the failure check, so
        // a save that throws still counts in savedWith: failSaves = 1 and two saves give two
        // entries.
        details.onSave = [this](Customer c, bool useForOrder) -> QCoro::Task<void> {
            savedWith.append({ c.id.value_or(QString()), useForOrder });
            if (failSaves > 0) {
                --failSaves;
                throw std::runtime_error("the cart could not be patched");
            }
            co_return;
        };
        CustomerDetailsState::Options options;
        options.report
            = [this](std::exception_ptr, QVariantMap context) { reportContexts.append(context); };
        // Opening again replaces the earlier state, so one test can look at two customers in turn.
        state = std::make_unique<CustomerDetailsState>(
            std::move(details), service, timers, std::move(options));
    }

    QList<testing_support::RecordedRequest> searches() const
    {
        return server.requestsTo("GET", "/api/v3/customers");
    }

    // Lets every request the state made end and its answer arrive.
    void settle()
    {
        // An answer is read on the reading thread, and what it starts may ask again: settled is
        // no request out and no reading left, twice over.
        for (int round = 0; round < 2; ++round) {
            waitUntil([this] { return client->inFlightCount() == 0; });
            testing_support::drainReadingThread();
        }
    }

    // Fills in values that pass the form's rules, so a test can break one field and expect just
    // that error.
    void typeNewCustomer()
    {
        state->onFieldChanged(PosCustomerField::fullName, tx("Zoë Éclair"));
        state->onFieldChanged(PosCustomerField::mobile, tx("07700900999"));
        state->onFieldChanged(PosCustomerField::postCode, tx("m1 1ae"));
        state->onFieldChanged(PosCustomerField::line1, tx("3 Rue Ménard"));
    }

    // Declared before state, as timers is, so both are still there when state is destroyed.
    std::shared_ptr<CustomerService> service = std::make_shared<CustomerService>(sharedHttp());
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::unique_ptr<CustomerDetailsState> state;
    QList<std::pair<QString, bool>> savedWith;
    int failSaves = 0;
    QList<QVariantMap> reportContexts; // what went to the crash-report service
};

} // namespace customer_tests
