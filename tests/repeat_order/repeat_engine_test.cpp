// A repeat run against the fake back office: the adds it sends, the context attached once after
// the first add, the notes put back, and the runs that stop (abandoned, another order answered).
#include "pages/create_order/state/model/cart_context_patches.h"
#include "pages/create_order/state/model/repeat_order_engine.h"
#include "server/cart_service.h"
#include "server/error_texts.h"
#include "server/menu_service.h"

#include "fake_cart.h"
#include "http_fixture.h"
#include "old_orders.h"

#include <nlohmann/json.hpp>

using namespace repeat_test;
using namespace std::chrono_literals;
using testing_support::FakeResponse;

namespace {

using Json = nlohmann::ordered_json;

// Runs executeRepeatOrder with the real cart and menu services over HTTP against a fake server,
// then checks both the returned result and the requests the server recorded. run() builds the
// default inputs, execute() blocks until the task ends, and sent() filters the recorded traffic.
// The callbacks in the run read and write the fixture's own members, so a test steers a run
// through `current` and the fake cart and reads back what was attached.
class RepeatEngineTest : public http_test::HttpFixture
{
protected:
    RepeatOrderRun run()
    {
        RepeatOrderRun r;
        r.carts = std::make_shared<CartService>(sharedHttp());
        r.menu = std::make_shared<MenuService>(sharedHttp());
        r.orderType = OrderType::collection;
        // Reads the member at each call rather than copying it, so a test can flip `current` while
        // the run is under way.
        r.isCurrent = [this] { return current; };
        // The attach callback takes its own shared pointer, because `r` is a local that is moved
        // into the engine and must not be captured by reference.
        const std::shared_ptr<CartService> carts = r.carts;
        // This lambda is a coroutine, so its captures live in the function object and not in the
        // coroutine frame. Whoever calls it must keep that object alive until the task finishes.
        r.attachContext = [this, carts](Order created) -> QCoro::Task<Order> {
            ++attachCalls;
            // The id is copied before `created` is moved from below, and before the request goes
            // out, so it is recorded even when the attach fails.
            attachedTo = created.id;
            Customer customer;
            customer.id = QStringLiteral("cust-4");
            co_return co_await cart_context::attachOrderContext(*carts, std::move(created),
                customer, std::nullopt, OrderType::collection, QStringLiteral("phone"),
                std::nullopt);
        };
        return r;
    }

    // Blocks for at most 20 seconds, so assertions after it see a finished run.
    RepeatOrderResult execute(QList<CartItem> lines, RepeatOrderRun r)
    {
        return testing_support::awaitTask(executeRepeatOrder(std::move(r), std::move(lines)), 20s);
    }
    RepeatOrderResult execute(QList<CartItem> lines) { return execute(std::move(lines), run()); }

    // Matches by the start of the path, so "carts" takes in both carts/items and carts/C1/items,
    // and "carts/C1" takes in the cart's own patch as well as those of its lines. Tests that need
    // one kind compare the full path.
    QList<testing_support::RecordedRequest> sent(const QByteArray &method, const QString &prefix)
    {
        QList<testing_support::RecordedRequest> matching;
        for (const auto &request : server.requests()) {
            if (request.method == method && request.path.startsWith("/api/v3/" + prefix)) {
                matching.append(request);
            }
        }
        return matching;
    }

    static Json body(const testing_support::RecordedRequest &request)
    {
        return Json::parse(request.body.toStdString());
    }

    FakeCart cart { server, QStringLiteral("C1") };
    bool current = true;
    int attachCalls = 0;
    QString attachedTo;
};

TEST_F(RepeatEngineTest, TwentyLineOrderSendsOneAddPerUnitItsNotesAndOnePatch)
{
    QList<CartItem> old;
    int units = 0;
    int notes = 0;
    for (int i = 1; i <= 20; ++i) {
        // Quantities cycle through 2, 3 and 1, which makes 41 units over the 20 lines. Every
        // fourth line has a note; those lines have quantities 2, 3, 1, 2 and 3, so 11 note updates
        // are expected.
        const qint64 quantity = 1 + i % 3;
        std::optional<QString> note;
        if (i % 4 == 0) {
            note = QStringLiteral("note %1").arg(i);
            notes += static_cast<int>(quantity); // every new line of the product gets it
        }
        old.append(productLine(QStringLiteral("Line %1").arg(i), i, quantity, {}, note));
        units += static_cast<int>(quantity);
    }

    const RepeatOrderResult result = execute(old);

    EXPECT_FALSE(result.error) << humanizeError(result.error).toStdString();
    EXPECT_TRUE(result.isClean());
    EXPECT_EQ(result.linesAdded, 20);
    const auto adds = sent("POST", "carts");
    ASSERT_EQ(adds.size(), units);
    EXPECT_EQ(adds.first().path, "/api/v3/carts/items") << "the first add makes the cart";
    // The first add has no cart id to use; the later ones must go to the cart its answer named.
    for (int i = 1; i < adds.size(); ++i) {
        EXPECT_EQ(adds[i].path, "/api/v3/carts/C1/items");
    }
    for (const auto &add : adds) {
        const Json item = body(add).at("cart_item");
        EXPECT_EQ(item.at("quantity"), 1);
        EXPECT_EQ(item.at("order_type"), "collection");
    }
    const auto patches = sent("PATCH", "carts/C1");
    int contextPatches = 0;
    int notePatches = 0;
    for (const auto &patch : patches) {
        // The prefix search returned both kinds of patch: the exact cart path is the context, and
        // anything longer is a note on one of its lines.
        if (patch.path == "/api/v3/carts/C1") {
            ++contextPatches;
            EXPECT_EQ(
                body(patch).dump().find("\"customer_id\":\"cust-4\"") != std::string::npos, true);
        } else {
            ++notePatches;
        }
    }
    EXPECT_EQ(contextPatches, 1);
    EXPECT_EQ(notePatches, notes);
    EXPECT_EQ(attachCalls, 1);
    // 41 adds, 11 notes and 1 context patch make 53 requests. This also proves that lines without
    // options cause no options read.
    EXPECT_EQ(adds.size() + patches.size(), server.requests().size()) << "nothing else is sent";
    ASSERT_TRUE(result.cart);
    EXPECT_EQ(result.cart->cartItems->size(), units);
    for (const FakeCartLine &line : cart.lines) {
        // Dropping the first two characters of the item id leaves the product number, which is the
        // loop's `i` above. That ties each cart line back to whether its old line had a note.
        const int product = line.itemId.mid(2).toInt();
        EXPECT_EQ(line.note.has_value(), product % 4 == 0) << line.itemId.toStdString();
    }
}

TEST_F(RepeatEngineTest, OptionsAreReadOncePerProductAndAMissingValueStillAddsTheLine)
{
    // "Kale" is absent from the product's options, which makes it the one value the run can't
    // match.
    server.on("GET", "/api/v3/product_options/pa_61",
        FakeResponse::json(sidesDocument({ { "Olives", "Cheese" } }, { "Cheese" })));
    const RepeatOrderResult result = execute({
        productLine("Large pizza", 6, 2, { { "Olives", 2 }, { "Cheese", -1 }, { "Kale", 1 } },
            std::nullopt, 61),
        productLine("Large pizza", 6, 1, { { "Olives", 1 } }, std::nullopt, 61),
    });

    // Both lines are product 61, so a single read has to serve the two of them.
    EXPECT_EQ(sent("GET", "product_options").size(), 1);
    EXPECT_EQ(result.linesAdded, 2);
    ASSERT_EQ(result.missingOptions.size(), 1);
    EXPECT_EQ(result.missingOptions.first(),
        (std::pair<QString, QStringList>("Large pizza", { "Kale" })));
    const auto adds = sent("POST", "carts");
    // One add per unit: two for the first line and one for the second. The unmatched option
    // doesn't reduce the count.
    ASSERT_EQ(adds.size(), 3);
    const Json first = body(adds.first()).at("cart_item");
    EXPECT_EQ(first.at("product_id"), "pa_61");
    // "Kale" is left out of the payload while the other two keep their quantities, including the
    // negative one.
    EXPECT_EQ(first.at("options"),
        Json::parse(R"([{"id":1000,"quantity":2},{"id":1001,"quantity":-1}])"));
    EXPECT_EQ(
        describeRepeatOutcome(result).first(), "'Large pizza': 'Kale' no longer on the menu.");
}

TEST_F(RepeatEngineTest, ANoteOnALineTheServerMergedIsReportedAsNotCarried)
{
    // Both lines are product 5, so with merging on the second add creates no new cart line. The
    // note then has no line of its own to go to, and no note patch may be sent.
    cart.mergeAdds = true;
    const RepeatOrderResult result = execute({ productLine("Cola", 5, 1),
        productLine("Cola again", 5, 1, {}, QStringLiteral("no ice")) });
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.linesAdded, 2);
    EXPECT_EQ(result.notesNotCarried, QStringList({ "Cola again" }));
    EXPECT_TRUE(sent("PATCH", "carts/C1/items").isEmpty());
}

TEST_F(RepeatEngineTest, AFailedNoteUpdateOnlyLosesTheNote)
{
    // ci1 is the cart line made by the Cola add. Its failed note update must neither set `error`
    // nor stop Fries from being added.
    cart.failNext("PATCH", "carts/C1/items/ci1", 500);
    const RepeatOrderResult result = execute(
        { productLine("Cola", 5, 1, {}, QStringLiteral("ice")), productLine("Fries", 7, 1) });
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.linesAdded, 2);
    EXPECT_EQ(result.notesNotCarried, QStringList({ "Cola" }));
}

TEST_F(RepeatEngineTest, TheScreenMovingOnBetweenTwoAddsAbandonsTheRun)
{
    QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived, &server,
        [this](const testing_support::RecordedRequest &) {
            // The run would need four adds, one Cola and three Fries. Flipping the flag at the
            // second means the check after that add has to stop the last two.
            if (sent("POST", "carts").size() == 2) {
                current = false; // the till is reset while the second add is on its way
            }
        });
    const RepeatOrderResult result
        = execute({ productLine("Cola", 5, 1), productLine("Fries", 7, 3) });
    // Rethrowing a null exception pointer is undefined, so this has to stop the test first. An
    // exception of another type isn't caught below and fails the test.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(humanizeError(result.error).isEmpty(), false);
    try {
        std::rethrow_exception(result.error);
    } catch (const RepeatOrderAbandonedError &e) {
        EXPECT_STREQ(e.what(), "Repeat order was abandoned");
    }
    EXPECT_EQ(result.failedLine, QStringLiteral("Fries"));
    // Cola was complete before the flag changed. Fries had only one of its three units sent, so it
    // is the failed line and isn't counted.
    EXPECT_EQ(result.linesAdded, 1);
    EXPECT_EQ(sent("POST", "carts").size(), 2) << "no call after the screen moved on";
    EXPECT_EQ(describeRepeatOutcome(result).mid(0, 2),
        QStringList({ "Added 1 of 2 items.", "'Fries' couldn't be added." }));
}

TEST_F(RepeatEngineTest, AnAnswerForAnotherOrderStopsTheRun)
{
    QObject::connect(
        &server, &testing_support::FakeBackOffice::requestReceived, &server,
        [this](const testing_support::RecordedRequest &request) {
            // The first add goes to carts/items and doesn't match, so the change is triggered by
            // the second.
            if (request.path == "/api/v3/carts/C1/items") {
                cart.answerId = QStringLiteral("C2");
            }
        },
        Qt::DirectConnection);
    // The fake cart answers the second add before this changes the id: the third add's answer
    // is the first to name another order.
    const RepeatOrderResult result = execute({ productLine("Cola", 5, 3) });
    ASSERT_TRUE(result.error);
    try {
        std::rethrow_exception(result.error);
    } catch (const RepeatOrderIdentityError &e) {
        EXPECT_STREQ(e.what(), "Repeat returned a different order");
    }
    EXPECT_EQ(result.failedLine, QStringLiteral("Cola"));
    // Lines are counted, not units. Two of the three Cola units were accepted, but the line never
    // completed.
    EXPECT_EQ(result.linesAdded, 0);
    ASSERT_TRUE(result.cart);
    EXPECT_EQ(result.cart->id, "C1") << "the last answer that was the run's own cart";
}

TEST_F(RepeatEngineTest, AFailedContextAttachKeepsGoingButTheResultIsNotClean)
{
    // Only the exact cart path fails, so the adds still succeed. The failure lands in
    // `attachError` and leaves `error` empty, which is why isClean() has to look at more than
    // `error`.
    cart.failNext("PATCH", "carts/C1", 422);
    const RepeatOrderResult result = execute({ productLine("Cola", 5, 2) });
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.attachError);
    EXPECT_EQ(result.linesAdded, 1);
    EXPECT_EQ(sent("POST", "carts").size(), 2);
    EXPECT_FALSE(result.isClean());
    EXPECT_EQ(attachedTo, "C1");
}

TEST_F(RepeatEngineTest, AnOrderWithNothingToRepeatSendsNothing)
{
    // A deal line is skipped at planning, so the plan is empty and not even an options read goes
    // out.
    const RepeatOrderResult result = execute({ dealLine("Meal deal") });
    EXPECT_EQ(result.linesPlanned, 0);
    EXPECT_EQ(result.skipped.size(), 1);
    EXPECT_FALSE(result.cart);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
