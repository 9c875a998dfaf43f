// Removing a line: taps on the same line are merged into one removal, a manager approves the
// removal from a sent or foreign order, and a line another till already removed is settled by
// reading the cart again.
#include "lines_fixture.h"
#include "row_name.h"

namespace {

using namespace lines_test;

// The object under test is built in the constructor body, once the base fixture and its chain
// exist. The two table fixtures below inherit it, so their rows start from the same
// CartLineChanges setup as the plain tests.
class RemovalTest : public LinesFixture
{
protected:
    RemovalTest() { lines = std::make_unique<CartLineChanges>(chain, lineDeps()); }

    // Starts a removal of the line the way the panel does and keeps its answer when it comes.
    void remove(const QString &lineId, std::optional<bool> *answer)
    {
        // The line is looked up in the held cart, so hold() has to run first. ASSERT_NE can only
        // leave a void function, which is why the answer comes back through a pointer; on an
        // unknown id it stays empty.
        const CartItem *line = cart_lines::lineOf(chain, lineId);
        ASSERT_NE(line, nullptr);
        // The callback writes through the pointer when the task completes, which may be after this
        // helper has returned. The caller's optional has to live until then. Passing chain as the
        // context ties the callback to its lifetime.
        QCoro::connect(
            lines->deleteCartItem(*line), &chain, [answer](bool removed) { *answer = removed; });
    }
    bool removeNow(const QString &lineId)
    {
        std::optional<bool> answer;
        remove(lineId, &answer);
        // A timeout fails the test here, so the false returned below for a missing answer cannot
        // pass for a refused removal.
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }

    std::unique_ptr<CartLineChanges> lines;
};

TEST_F(RemovalTest, ADoubleTapSendsOneRemovalAndBothTapsGetItsAnswer)
{
    hold({ { "ci1", 1 }, { "ci2", 2 } });
    // The reply is held back until this signal finishes, so the second tap surely comes while the
    // first removal is still under way.
    const auto answer = std::make_shared<CompletionSignal>();
    server.on(
        "DELETE", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci2", 2 } })).until(answer));
    std::optional<bool> first;
    std::optional<bool> second;
    remove("ci1", &first);
    remove("ci1", &second);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    answer->finish();
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    settle();
    const auto removals = sent("DELETE", linePath("ci1"));
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals.first().body, QByteArray(R"({"cart_item":{"order_type":"take_away"}})"));
    // The list holds quantities, not ids. The lines start with quantities 1 and 2, so a single 2
    // shows that ci2 is the one that stayed.
    EXPECT_EQ(quantitiesOf(chain.cart()), QList<qint64>({ 2 }));
    EXPECT_TRUE(reasons.isEmpty()) << "the terminal's own unsent draft";

    // Once answered, the line's key is free again: a line of that id can be removed later.
    EXPECT_FALSE(lines->hasPendingChanges());
}

struct Guarded
{
    const char *name;
    Owner owner;
    bool approves;
    // Kept apart from removed because a refusal asks the manager and still leaves the line in
    // place.
    bool asked;
    bool removed;
};
void PrintTo(const Guarded &row, std::ostream *os)
{
    *os << row.name;
}

class GuardedRemovalTest : public RemovalTest, public ::testing::WithParamInterface<Guarded>
{
};

TEST_P(GuardedRemovalTest, AManagerApprovesRemovalsFromSentOrForeignOrders)
{
    const Guarded &row = GetParam();
    hold({ { "ci1", 1 }, { "ci2", 1 } }, row.owner);
    managerApproves = row.approves;
    // The route is set up for the refused rows too, although they must not use it: their count of
    // zero requests below is the proof.
    server.on("DELETE", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci2", 1 } })));
    EXPECT_EQ(removeNow("ci1"), row.removed);
    settle();
    EXPECT_EQ(reasons,
        row.asked ? QStringList({ QStringLiteral("Remove item after kitchen send") })
                  : QStringList());
    EXPECT_EQ(sent("DELETE", linePath("ci1")).size(), row.removed ? 1 : 0);
    EXPECT_EQ(quantitiesOf(chain.cart()).size(), row.removed ? 1 : 2);
    EXPECT_TRUE(toasts.isEmpty()) << "a refused PIN shows nothing beyond the dialog's own lines";
}

// The first row has a manager who would refuse, yet its line goes: an own draft never gets as far
// as asking. The sent and foreign orders each appear with both answers, and there the manager's
// answer decides.
INSTANTIATE_TEST_SUITE_P(Table, GuardedRemovalTest,
    ::testing::Values(Guarded { "ownDraft", Owner::ownDraft, false, false, true },
        Guarded { "afterKitchenSendApproved", Owner::sentDraft, true, true, true },
        Guarded { "afterKitchenSendRefused", Owner::sentDraft, false, true, false },
        Guarded { "foreignApproved", Owner::foreign, true, true, true },
        Guarded { "foreignRefused", Owner::foreign, false, true, false }),
    testing_support::rowName);

struct Gone
{
    const char *name;
    FakeResponse refusal;
    // The body of the GET that follows the refusal. Whether ci1 is in it decides the answer, not
    // the refusal itself.
    QByteArray reread;
    bool removed;
    QStringList toasts;
};
void PrintTo(const Gone &row, std::ostream *os)
{
    *os << row.name;
}

class GoneLineTest : public RemovalTest, public ::testing::WithParamInterface<Gone>
{
};

TEST_P(GoneLineTest, ALineRemovedElsewhereIsSettledByReadingTheCartAgain)
{
    const Gone &row = GetParam();
    hold({ { "ci1", 1 }, { "ci2", 1 } });
    server.on("DELETE", linePath("ci1"), row.refusal);
    server.on("GET", kReadPath, FakeResponse::json(row.reread));
    EXPECT_EQ(removeNow("ci1"), row.removed);
    settle();
    EXPECT_EQ(toasts, row.toasts);
    EXPECT_EQ(sent("GET", kReadPath).size(), 1);
    EXPECT_EQ(quantitiesOf(chain.cart()).size(), row.removed ? 1 : 2);
    // A line that is really gone counts as removed and leaves no crash report. One that is still
    // there gives the "failed" toast and one report.
    EXPECT_EQ(crashReports.events().size(), row.removed ? 0 : 1);
}

const QByteArray kWithoutLine = cartAnswer({ { "ci2", 1 } });
const QByteArray kStillThere = cartAnswer({ { "ci1", 1 }, { "ci2", 1 } });

// The first and last rows get the same 422 refusal and differ only in the cart read afterwards:
// without ci1 the answer is true, with ci1 it is false.
INSTANTIATE_TEST_SUITE_P(Table, GoneLineTest,
    ::testing::Values(Gone { "validationNotFound",
                          FakeResponse::json(R"({"messages":["Cart item not found"]})", 422),
                          kWithoutLine, true, {} },
        Gone { "notFoundStatus", FakeResponse::json("{}", 404), kWithoutLine, true, {} },
        Gone { "notFoundButStillThere",
            FakeResponse::json(R"({"messages":["Cart item not found"]})", 422), kStillThere, false,
            { "failed" } }),
    testing_support::rowName);

TEST_F(RemovalTest, OtherFailuresAreReportedWithTheRequestAndAnswerFalse)
{
    hold({ { "ci1", 1 } });
    server.on(
        "DELETE", linePath("ci1"), FakeResponse::json(R"({"messages":["Order is locked"]})", 422));
    EXPECT_FALSE(removeNow("ci1"));
    settle();
    EXPECT_EQ(toasts, QStringList({ "failed" }));
    // The status is 422 as in the not-found rows above, but the message differs, so the cart is
    // not read again.
    EXPECT_TRUE(sent("GET", kReadPath).isEmpty());
    ASSERT_EQ(crashReports.events().size(), 1);
    const QVariantMap context = crashReports.events().first().contexts.value("cart_line");
    EXPECT_EQ(context.value("location"), QStringLiteral("_onDelete"));
    EXPECT_EQ(context.value("cartItemId"), QStringLiteral("ci1"));
    EXPECT_EQ(context.value("request").toMap().value("cart_item").toMap().value("order_type"),
        QStringLiteral("take_away"));
}

TEST_F(RemovalTest, ACancelAnswersWaitingRemovalsFalseAndSendsNothing)
{
    hold({ { "ci1", 1 } }, Owner::foreign);
    // Has to be set before the taps, so that the approval is still open when the cancel arrives.
    guardHeld = std::make_shared<CompletionSignal>(); // the PIN dialog stays open
    std::optional<bool> first;
    std::optional<bool> second;
    remove("ci1", &first);
    remove("ci1", &second);
    // One reason for two taps: the second tap joins the waiting removal and does not ask the
    // manager again.
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; }));
    chain.cancelPending();
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*second);
    guardHeld->finish(); // approved after all, too late
    // The late approval has to come through before requests are counted; otherwise a count of zero
    // would only show that the guard had not answered yet.
    ASSERT_TRUE(waitUntil([&] { return guardsAnswered == 1; }));
    settle();
    EXPECT_EQ(reasons.size(), 1);
    EXPECT_EQ(server.requestCount(), 0) << "the cancelled removal does not go out afterwards";
}

} // namespace
