// The order hub's refund when its answer does not say what the server did: what staff are told,
// the refund receipt of a refund found made, and a till that cannot note the refund before it
// goes.
#include "../order_hub/hub_state_fixture.h"

#include "config_asset.h"

#include "config/preferences_store.h"
#include "utils/completion_signal.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace hub_state_test;
using hub_documents::HubPayment;

const QString kPayments = orderPath("5") + QStringLiteral("/payments");

HubOrder paidOrder(std::vector<HubPayment> legs)
{
    HubOrder o = hubOrder("5", 815, "readytocollect", "paid", "collected");
    o.total = 12.5;
    o.payments = std::move(legs);
    return o;
}

HubPayment cash(const char *id, double amount)
{
    return HubPayment { id, amount, 1, "Cash", "cash", std::nullopt };
}

HubPayment card(const char *id, double amount)
{
    return HubPayment { id, amount, 3, "Card", "stripe", std::string("ch_1") };
}

class HubRefundOutcomes : public HubStateFixture
{
protected:
    OrderHubServices hubServices() override
    {
        OrderHubServices services = HubStateFixture::hubServices();
        services.config = config;
        return services;
    }

    // The order as the server holds it, and the refund staff pick.
    void openWith(const HubOrder &order, MinorUnits total, qint64 method)
    {
        open({ order });
        serve(order);
        HubRefundChoice choice;
        choice.total = total;
        choice.paymentMethodId = method;
        choice.isStripe = method == 3;
        if (choice.isStripe) {
            choice.chargeId = QStringLiteral("ch_1");
        }
        ui.refundChoice = choice;
    }

    void serve(const HubOrder &order)
    {
        server.on("GET", orderPath("5"), FakeResponse::json(hubOrderDocument(order)));
    }

    // The refund of the listed order; the list is read afresh after each.
    void refund()
    {
        ASSERT_TRUE(waitUntil([&] { return !hub->isLoading() && !hub->orders().isEmpty(); }));
        testing_support::awaitTask(hub->refundOrder(listed("5")), 10s);
    }

    std::shared_ptr<AppConfig> config;
};

struct UnknownCase
{
    const char *name;
    HubPayment leg;
    qint64 method;
    const char *text;
};

void PrintTo(const UnknownCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefundUnknown : public HubRefundOutcomes, public testing::WithParamInterface<UnknownCase>
{
};

// A refund whose answer was lost is told as unknown for the order, naming its amount and where
// the money went: a card is never named for cash.
TEST_P(RefundUnknown, NamesTheOrderTheAmountAndTheTender)
{
    openWith(paidOrder({ GetParam().leg }), 500, GetParam().method);
    server.on("POST", kPayments, FakeResponse::cutOff());

    refund();
    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    EXPECT_EQ(
        toasts(), QStringList { QStringLiteral("toast: ") + QString::fromUtf8(GetParam().text) });
    EXPECT_TRUE(ui.callsStartingWith(QStringLiteral("refund receipt")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, RefundUnknown,
    testing::Values(UnknownCase { "cash", cash("1", 12.5), 1,
                        "Refund status unknown for order #815 \u2014 a Cash refund of \u00a35.00 "
                        "may have been recorded. Check the order before trying again." },
        UnknownCase { "card", card("1", 12.5), 3,
            "Refund status unknown for order #815 \u2014 \u00a35.00 may have been refunded to the "
            "card. Check the order before trying again." }),
    [](const testing::TestParamInfo<UnknownCase> &info) { return std::string(info.param.name); });

// A refund the server does not answer within the hub's limit is unknown as a lost answer is, and
// the refund is free again.
TEST_F(HubRefundOutcomes, ARefundUnansweredWithinTheHubsLimitIsUnknown)
{
    statusChangeLimit = std::chrono::milliseconds(50);
    openWith(paidOrder({ cash("1", 12.5) }), 500, 1);
    const auto release = std::make_shared<CompletionSignal>();
    server.on("POST", kPayments, FakeResponse::json("{}", 500).until(release));

    refund();
    EXPECT_FALSE(hub->isRefunding());
    EXPECT_EQ(toasts(),
        QStringList { QStringLiteral("toast: Refund status unknown for order #815 \u2014 a Cash "
                                     "refund of \u00a35.00 may have been recorded. Check the "
                                     "order before trying again.") });
    release->finish();
}

// The order read before the picker fails: nothing was sent, so it is a plain failure.
TEST_F(HubRefundOutcomes, AFailedReadBeforeTheRefundIsAPlainFailure)
{
    openWith(paidOrder({ cash("1", 12.5) }), 500, 1);
    server.on("GET", orderPath("5"), FakeResponse::cutOff());

    refund();
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty());
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_TRUE(toasts().first().startsWith(QStringLiteral("toast: Refund failed: ")))
        << toasts().first().toStdString();
}

// A refund whose answer was lost and that the next read finds made prints its refund receipt,
// then tells staff; it is not sent again.
TEST_F(HubRefundOutcomes, ARefundFoundMadePrintsItsReceipt)
{
    openWith(paidOrder({ cash("1", 12.5) }), 500, 1);
    server.on("POST", kPayments, FakeResponse::cutOff());
    refund();
    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);

    serve(paidOrder({ cash("1", 12.5), cash("2", -5.0) }));
    ui.calls.clear();
    refund();
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    EXPECT_EQ(ui.calls,
        (QStringList { QStringLiteral("manager pin"), QStringLiteral("refund receipt: 5"),
            QStringLiteral("toast: The refund of \u00a35.00 whose answer was lost is on the "
                           "order.") }));
}

// A lost refund of the whole order leaves it refunded, and a refunded order offers no Refund to
// tap again: the hub's next read of its list finds it made, prints its receipt once and tells
// staff.
TEST_F(HubRefundOutcomes, ALostWholeRefundFoundMadeByTheNextReadPrintsItsReceiptOnce)
{
    openWith(paidOrder({ cash("1", 12.5) }), 1250, 1);
    server.on("POST", kPayments, FakeResponse::cutOff());
    refund();
    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);

    HubOrder refunded = paidOrder({ cash("1", 12.5), cash("2", -12.5) });
    refunded.payment = "refunded";
    serve(refunded);
    server.on("GET", kOrdersPath, kFirstPending, FakeResponse::json(hubPage({ refunded })));
    ui.calls.clear();
    testing_support::awaitTask(hub->refreshOrderHubData(false), 10s);
    testing_support::awaitTask(hub->refreshOrderHubData(false), 10s);
    ASSERT_TRUE(
        waitUntil([&] { return !ui.callsStartingWith(QStringLiteral("toast")).isEmpty(); }));
    EXPECT_EQ(ui.calls,
        (QStringList { QStringLiteral("refund receipt: 5"),
            QStringLiteral("toast: The refund of \u00a312.50 whose answer was lost is on the "
                           "order.") }));
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
}

// An earlier refund of the same amount and tender is no evidence of the lost one: staff are
// warned it may have been made, not told it was.
TEST_F(HubRefundOutcomes, AnEarlierLikeRefundDoesNotSettleALostOne)
{
    openWith(paidOrder({ cash("1", 12.5), cash("2", -5.0) }), 500, 1);
    server.on("POST", kPayments, FakeResponse::cutOff());
    refund();
    ASSERT_EQ(server.requestsTo("POST", kPayments).size(), 1);

    ui.calls.clear();
    refund();
    EXPECT_TRUE(ui.callsStartingWith(QStringLiteral("refund receipt")).isEmpty());
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_TRUE(toasts().first().startsWith(
        QStringLiteral("toast: A refund of \u00a35.00 may already have been made")))
        << toasts().first().toStdString();
}

// A till whose preferences refuse the write cannot note the refund: staff are asked before it
// goes, and a "no" sends nothing.
TEST_F(HubRefundOutcomes, ATillThatCannotNoteTheRefundAsksBeforeSending)
{
    QTemporaryDir dir;
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
        QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
            .arg(server.baseUrl().toString())
            .toUtf8(),
        prefs);
    prefs->setFailWrites(true);
    openWith(paidOrder({ cash("1", 12.5) }), 500, 1);
    HubOrder refunded = paidOrder({ cash("1", 12.5), cash("2", -5.0) });
    server.on("POST", kPayments, FakeResponse::json(hubOrderDocument(refunded)));

    ui.confirmAnswer = false;
    refund();
    EXPECT_EQ(ui.callsStartingWith(QStringLiteral("confirm: ")),
        QStringList { QStringLiteral("confirm: This till cannot note this refund") });
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty());

    ui.confirmAnswer = true;
    refund();
    EXPECT_EQ(server.requestsTo("POST", kPayments).size(), 1);
    EXPECT_FALSE(server.requestsTo("POST", kPayments).first().header("Idempotency-Key").isEmpty());
}

} // namespace
