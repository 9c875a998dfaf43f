/*
 * Tests the address part of the customer details form against a fake back office. A typed postcode
 * goes out with onFindAddress(), the answer fills the model's lookup, and onLookupPick() copies
 * one address into the fields and closes the lookup. For a delivery the picked postcode is then
 * checked for its zone, which ends as a zone text or as an error under the postcode. Requests
 * finish later, so the tests settle or wait before they read the model. The last tests cover
 * pasting a phone number.
 */
#include "shared/components/customer/model/customer_details_state.h"

#include "utils/completion_signal.h"

#include "customer_details_fixture.h"
#include "row_name.h"

#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;
using customer_tests::CustomerDetailsStateTest;
using customer_tests::tx;
using testing_support::FakeResponse;
using testing_support::waitUntil;

constexpr const char *kMillLane = R"({"data":[
    {"id":"a1","type":"address","attributes":{"line1":"12 Mill Lane","line2":"Flat 2","city":"Leeds","post_code":"LS1 4AP","lat":53.8,"lng":-1.55}},
    {"id":"a2","type":"address","attributes":{"line1":"14 Mill Lane","post_code":"LS1 4AP"}},
    {"id":"a3","type":"address","attributes":{"line1":"Rose Cottage"}}]})";
// The charge comes as the text 2.5 and is shown as £2.50.
constexpr const char *kZoneB
    = R"({"data":[{"id":"1","type":"zip_delivery_charge","attributes":{"name":"B","charge":"2.5"}}]})";

class CustomerAddressTest : public CustomerDetailsStateTest
{
protected:
    // These are the standing answers. A test that needs another one queues it with enqueue(), and
    // the queued answer is used first.
    CustomerAddressTest()
    {
        server.on("POST", "/api/v3/address_lookup", FakeResponse::json(kMillLane));
        server.on("GET", "/api/v3/stores/delivery_info", FakeResponse::json(kZoneB));
    }

    // Types the postcode, searches and returns once the answer is in the model. The form has to be
    // opened before.
    void lookUp(const char *postcode)
    {
        state->onFieldChanged(PosCustomerField::postCode, tx(postcode));
        state->onFindAddress();
        settle();
        // The answer is read on the reading thread: wait for the popover to leave its loading.
        waitUntil([this] {
            const auto &lookup = state->model().lookup;
            return !lookup || !lookup->loading;
        });
    }
};

TEST_F(CustomerAddressTest, FindingWithoutAPostcodeAsksForOneAndSendsNothing)
{
    open();
    state->onFieldChanged(PosCustomerField::postCode, tx("   "));
    state->onFindAddress();
    settle();
    // Compares the whole lookup: the title carries no postcode, the list is empty, nothing is
    // loading and the error asks for a postcode. Three spaces count as no postcode.
    EXPECT_EQ(state->model().lookup,
        (PosCustomerLookup {
            tx("Addresses"), {}, false, CustomerDetailsState::kEnterPostcodeFirst }));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CustomerAddressTest, LooksUpThePostcodeAndFillsThePickedAddressWithItsZone)
{
    open();
    state->onFieldChanged(PosCustomerField::line2, tx("typed line 2"));
    lookUp(" ls1 4ap ");
    const auto lookups = server.requestsTo("POST", "/api/v3/address_lookup");
    ASSERT_EQ(lookups.size(), 1);
    // The outer spaces are trimmed but the case is left as typed, both in the request and in the
    // title.
    EXPECT_EQ(lookups[0].body, QByteArray(R"({"q":"ls1 4ap"})"));
    const PosCustomerModel m = state->model();
    ASSERT_TRUE(m.lookup.has_value());
    EXPECT_EQ(m.lookup->title, tx("Addresses at ls1 4ap"));
    // The parts are joined with commas and missing ones are skipped, so no empty gaps appear.
    EXPECT_EQ(m.lookup->addresses,
        (QList<QString> { tx("12 Mill Lane, Flat 2, Leeds, LS1 4AP"), tx("14 Mill Lane, LS1 4AP"),
            tx("Rose Cottage") }));
    EXPECT_FALSE(m.lookup->loading);

    state->onLookupPick(1);
    // The lookup closes at once, before the zone check has been answered.
    EXPECT_FALSE(state->model().lookup.has_value());
    settle();
    const PosCustomerModel after = state->model();
    EXPECT_EQ(after.fieldValue(PosCustomerField::line1), tx("14 Mill Lane"));
    EXPECT_EQ(after.fieldValue(PosCustomerField::line2), tx("typed line 2")); // none: kept
    // The address's own postcode replaces the typed ls1 4ap, and the zone request below carries
    // this form.
    EXPECT_EQ(after.fieldValue(PosCustomerField::postCode), tx("LS1 4AP"));
    EXPECT_EQ(after.zoneText, tx("Delivery zone B · £2.50 delivery charge"));
    const auto zones = server.requestsTo("GET", "/api/v3/stores/delivery_info");
    ASSERT_EQ(zones.size(), 1);
    EXPECT_EQ(zones[0].query, tx("postcode=LS1%204AP"));
}

TEST_F(CustomerAddressTest, ForCollectionAPickedAddressFillsTheFieldsAndChecksNoZone)
{
    CustomerDetails details;
    // A collection needs no delivery zone, so the pick must fill the fields without sending the
    // request.
    details.collection = true;
    open(details);
    lookUp("LS1 4AP");
    state->onLookupPick(0);
    settle();
    EXPECT_EQ(state->model().fieldValue(PosCustomerField::city), tx("Leeds"));
    EXPECT_FALSE(state->model().zoneText.has_value());
    EXPECT_TRUE(server.requestsTo("GET", "/api/v3/stores/delivery_info").isEmpty());
}

TEST_F(CustomerAddressTest, AnAddressWithoutAPostcodeIsFilledButNotChecked)
{
    open();
    lookUp("LS1 4AP");
    state->onLookupPick(2);
    settle();
    EXPECT_EQ(state->model().fieldValue(PosCustomerField::line1), tx("Rose Cottage"));
    EXPECT_EQ(state->model().fieldErrors.value(PosCustomerField::postCode),
        tx("Postcode is required for delivery"));
    EXPECT_TRUE(server.requestsTo("GET", "/api/v3/stores/delivery_info").isEmpty());
}

TEST_F(CustomerAddressTest, AFailedLookupAsksForManualEntryAndReportsNoPostcode)
{
    open();
    server.enqueue("POST", "/api/v3/address_lookup", FakeResponse::text("down", 503));
    lookUp("LS1 4AP");
    EXPECT_EQ(state->model().lookup->error, CustomerDetailsState::kLookupFailed);
    EXPECT_TRUE(state->model().lookup->addresses.isEmpty());
    ASSERT_EQ(reportContexts.size(), 1);
    // The whole map is compared, so a postcode or any other added entry would fail the test.
    EXPECT_EQ(reportContexts[0],
        (QVariantMap { { QStringLiteral("location"), QStringLiteral("searchAddresses") } }));
}

TEST_F(CustomerAddressTest, AnAnswerForAnEarlierPostcodeIsDropped)
{
    open();
    auto release = std::make_shared<CompletionSignal>();
    // Queued answers are used in order: the first request gets the held one, the second an empty
    // list.
    server.enqueue("POST", "/api/v3/address_lookup", FakeResponse::json(kMillLane).until(release));
    server.enqueue("POST", "/api/v3/address_lookup", FakeResponse::json(R"({"data":[]})"));
    state->onFieldChanged(PosCustomerField::postCode, tx("LS1 4AP"));
    state->onFindAddress();
    // The first request must have reached the server before the second is sent, or the two could
    // take each other's answers.
    ASSERT_TRUE(waitUntil([this] { return server.requestCount() == 1; }));
    // The second postcode's answer is shown while the first one's is still held.
    state->onFieldChanged(PosCustomerField::postCode, tx("M1 1AE"));
    state->onFindAddress();
    ASSERT_TRUE(waitUntil([this] {
        const auto &lookup = state->model().lookup;
        return lookup && !lookup->loading && lookup->error.has_value();
    }));
    // The first request is still open, so the new search did not cancel it. Its answer arrives
    // after release and has to be dropped then.
    EXPECT_EQ(client->inFlightCount(), 1);
    release->finish();
    settle();
    const PosCustomerModel m = state->model();
    EXPECT_EQ(m.lookup->title, tx("Addresses at M1 1AE"));
    EXPECT_EQ(m.lookup->error, CustomerDetailsState::kNoAddresses);
    EXPECT_TRUE(m.lookup->addresses.isEmpty());
    // Index 0 is outside the empty list, so the pick is ignored and the lookup stays open. Had the
    // late answer been taken, this would pick 12 Mill Lane.
    state->onLookupPick(0); // nothing was found for M1 1AE
    EXPECT_TRUE(state->model().lookup.has_value());
}

TEST_F(CustomerAddressTest, AFailedZoneCheckShowsUnderThePostcodeAndReportsNoPosition)
{
    open();
    server.enqueue("GET", "/api/v3/stores/delivery_info",
        FakeResponse::json(R"({"messages":["We do not deliver to LS1"]})", 422));
    lookUp("LS1 4AP");
    state->onLookupPick(0);
    settle();
    const PosCustomerModel m = state->model();
    EXPECT_FALSE(m.zoneText.has_value());
    // The server's own message is shown unchanged under the postcode.
    EXPECT_EQ(m.fieldErrors.value(PosCustomerField::postCode), tx("We do not deliver to LS1"));
    ASSERT_EQ(reportContexts.size(), 1);
    EXPECT_EQ(reportContexts[0].value(QStringLiteral("location")),
        QStringLiteral("verifyDeliveryAddress"));
    // The picked address has a latitude and a longitude, so there is a real position that could
    // slip into the report. None of these keys may appear in it.
    for (const QString &key : { QStringLiteral("data"), QStringLiteral("latitude"),
             QStringLiteral("longitude"), QStringLiteral("query") }) {
        EXPECT_FALSE(reportContexts[0].contains(key)) << key.toStdString();
    }
}

struct PasteRow
{
    const char *name;
    // None stands for an empty clipboard, which is not the same as text without a usable
    // character.
    std::optional<QString> clipboard;
    const char *field; // the mobile field's value afterwards
    const char *notice; // nullptr: none
};

void PrintTo(const PasteRow &row, std::ostream *os)
{
    *os << row.name;
}

class PasteTest : public CustomerAddressTest, public ::testing::WithParamInterface<PasteRow>
{
};

TEST_P(PasteTest, KeepsOnlyAPhoneNumbersCharacters)
{
    open();
    // A known value, so that a paste that changes nothing can be told from one that clears the
    // field.
    state->onFieldChanged(PosCustomerField::mobile, tx("before"));
    // Connected before the paste, as the spy records only what is emitted from then on.
    QSignalSpy notices(state.get(), &CustomerDetailsState::notice);
    state->onPaste(PosCustomerField::mobile, GetParam().clipboard);
    EXPECT_EQ(state->model().fieldValue(PosCustomerField::mobile), tx(GetParam().field));
    if (GetParam().notice) {
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0][0].toString(), tx(GetParam().notice));
    } else {
        EXPECT_TRUE(notices.isEmpty());
    }
}

// Digits, plus, brackets, hyphen and inner spaces are kept, and the ends are trimmed. An empty
// clipboard leaves the field and stays silent, but letters alone clear the field and still give a
// notice with nothing after the colon.
INSTANTIATE_TEST_SUITE_P(Table, PasteTest,
    ::testing::Values(PasteRow { "number with words", tx("Tel: +44 (0)7700-900123 ext"),
                          "+44 (0)7700-900123", "Phone number pasted: +44 (0)7700-900123" },
        PasteRow { "empty clipboard", std::nullopt, "before", nullptr },
        PasteRow { "letters only", tx("call me"), "", "Phone number pasted: " }),
    testing_support::rowName);

} // namespace
