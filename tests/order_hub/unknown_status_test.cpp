// What staff are told when the server may have made a status change whose answer did not say so:
// a lost answer, a conflict or a server failure is "status unknown" for the order, never a failure
// to try again.
#include "hub_state_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace hub_state_test;

struct Answer
{
    const char *name;
    std::function<FakeResponse()> answer;
    bool unknown; // the server may have made the change
};

void PrintTo(const Answer &a, std::ostream *os)
{
    *os << a.name;
}

const std::vector<Answer> kAnswers {
    { "cut_off", [] { return FakeResponse::cutOff(); }, true },
    { "conflict", [] { return FakeResponse::json(R"({"errors":[{"detail":"Conflict"}]})", 409); },
        true },
    { "bad_gateway", [] { return FakeResponse::text("<html>Bad gateway</html>", 502); }, true },
    { "refused", [] { return FakeResponse::json(R"({"errors":[{"detail":"Locked"}]})", 422); },
        false },
};

// One action of the hub's primary button on order #812, and the request it sends.
struct Action
{
    const char *name;
    HubOrder order;
    QByteArray method;
    QString path;
};

void PrintTo(const Action &a, std::ostream *os)
{
    *os << a.name;
}

const std::vector<Action> kActions {
    { "ready", hubOrder("7", 812, "pending", "paid", "readytocollect"), "PUT", orderPath("7") },
    { "collected", hubOrder("7", 812, "readytocollect", "paid", "collected"), "PUT",
        orderPath("7") },
    { "send_to_kitchen", hubOrder("7", 812, "pending", "paid", "inkitchen"), "PUT",
        orderPath("7") },
    { "cart_send", hubOrder("7", 812, "cart", "unpaid", std::nullopt), "POST",
        orderPath("7") + QStringLiteral("/confirm") },
};

class UnknownStatus : public HubStateFixture,
                      public testing::WithParamInterface<std::tuple<Action, Answer>>
{
};

// Each action answered with a lost answer, a conflict or a server failure tells staff once that
// the order's status is unknown; a refusal is not told as unknown.
TEST_P(UnknownStatus, IsToldAsUnknownForTheOrder)
{
    const auto &[action, answer] = GetParam();
    open({ action.order });
    server.on(action.method, action.path, answer.answer());

    testing_support::awaitTask(hub->primaryAction(listed("7")), 10s);
    ASSERT_EQ(server.requestsTo(action.method, action.path).size(), 1);
    EXPECT_FALSE(hub->isSending());
    if (answer.unknown) {
        EXPECT_EQ(toasts(),
            QStringList { QStringLiteral("toast: Status unknown for order #812 \u2014 the server "
                                         "may have made the change. Check the order before "
                                         "trying again.") });
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::warning);
    } else {
        EXPECT_TRUE(toasts().isEmpty()) << toasts().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownStatus,
    testing::Combine(testing::ValuesIn(kActions), testing::ValuesIn(kAnswers)),
    [](const testing::TestParamInfo<std::tuple<Action, Answer>> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Failing or prioritising an order whose answer was lost, a conflict or a server failure is
// unknown for the order too; a refusal of a fail is shown in the server's words.
class UnknownOtherChange : public HubStateFixture,
                           public testing::WithParamInterface<std::tuple<bool, Answer>>
{
};

TEST_P(UnknownOtherChange, IsToldAsUnknownForTheOrder)
{
    const auto &[failing, answer] = GetParam();
    open({ hubOrder("7", 812, "pending", "paid", "readytocollect") });
    server.on("PUT", orderPath("7"), answer.answer());

    testing_support::awaitTask(
        failing ? hub->orderFail(QStringLiteral("7")) : hub->prioritiseOrder(listed("7")), 10s);
    ASSERT_EQ(server.requestsTo("PUT", orderPath("7")).size(), 1);
    QStringList expected;
    if (answer.unknown) {
        expected << QStringLiteral("toast: Status unknown for order #812 \u2014 the server may "
                                   "have made the change. Check the order before trying again.");
    } else if (failing) {
        expected << QStringLiteral("toast: Locked");
    }
    EXPECT_EQ(toasts(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownOtherChange,
    testing::Combine(testing::Bool(), testing::ValuesIn(kAnswers)),
    [](const testing::TestParamInfo<std::tuple<bool, Answer>> &info) {
        return std::string(std::get<0>(info.param) ? "fail_" : "prioritise_")
            + std::get<1>(info.param).name;
    });

// "Complete all" under a lost answer and a server failure still advances every order, and names
// in one notice each order whose outcome is unknown.
TEST_F(HubStateFixture, CompleteAllNamesEveryOrderWhoseOutcomeIsUnknown)
{
    open({ hubOrder("1", 801, "pending", "paid", "readytocollect"),
        hubOrder("2", 802, "pending", "paid", "readytocollect"),
        hubOrder("3", 803, "pending", "paid", "readytocollect") });
    server.on("PUT", orderPath("1"), FakeResponse::cutOff());
    server.on("PUT", orderPath("2"), FakeResponse::text("<html>Bad gateway</html>", 502));
    HubOrder moved = hubOrder("3", 803, "readytocollect", "paid", "collected");
    server.on("PUT", orderPath("3"), FakeResponse::json(hubOrderDocument(moved)));

    testing_support::awaitTask(hub->completeAllOrders(), 10s);
    for (const char *id : { "1", "2", "3" }) {
        EXPECT_EQ(server.requestsTo("PUT", orderPath(id)).size(), 1) << id;
    }
    EXPECT_EQ(toasts(),
        QStringList { QStringLiteral("toast: Status unknown for orders #801 and #802 \u2014 the "
                                     "server may have made the changes. Check them before trying "
                                     "again.") });
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::warning);
    EXPECT_FALSE(hub->isCompletingAll());
}

} // namespace
