// The order panel of the running order-taking screen is bound: Send confirms the cart and
// clears the till, Pay opens the payment dialog (which says so when the store has no tenders).
#include "root_fixture.h"

#include "pages/create_order/create_order_page.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "pages/payment/order_details_payment.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/order_details/order_source_dialog.h"
#include "shared/components/order_panel/pos_order_panel_parts.h"
#include "shared/services/broadcast_service.h"

#include <QLabel>

namespace root_test {
namespace {

// Drives Send, Pay and the source chip of the order panel in the real root view against a fake
// server. SetUp registers the shared routes, signedInWithCart signs in and broadcasts a cart, and
// each test then presses a control and waits until the screen, the app state or the recorded
// requests show the outcome. The open shift served here lets Send and Pay go ahead without first
// asking for an opening float.
const QByteArray kOpenShift = R"({"success": true, "shift": {"id": "7", "terminal_id": 12,
    "opening_amount": 50, "start_time": "2026-01-05T08:00:00Z"}})";

// The id o-7 matches the cart that signedInWithCart broadcasts and the confirm route below.
const QByteArray kConfirmed = R"({"data": {"id": "o-7", "type": "order", "attributes": {
    "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
    "payment_status": "unpaid", "order_type_code": "take_away", "total": 12.5},
    "relationships": {}}})";

class SendPayInRoot : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        server.on("GET", "/api/v3/shifts", FakeResponse::json(kOpenShift));
        server.on("POST", "/api/v3/orders/o-7/confirm", FakeResponse::json(kConfirmed));
        // The empty list is what makes Pay report that the store has no tenders.
        server.on("GET", "/api/v3/payment_methods", FakeResponse::json(R"({"data": []})"));
        server.on("GET", "/api/v3/note_values", FakeResponse::json(R"({"data": []})"));
    }

    // An enabled primary button shows that the broadcast cart has reached the panel, so a test may
    // press its buttons as soon as this returns. The order type decides which context chips the
    // panel shows.
    void signedInWithCart(OrderType type = OrderType::takeAway)
    {
        signInToOrderTaking();

        Order cart = margheritaCart(QStringLiteral("o-7"), type);
        services().get<BroadcastService>()->broadCastOrder(cart);
        ASSERT_TRUE(waitUntil([&] {
            return button("orderPanelPrimary") != nullptr
                && button("orderPanelPrimary")->isEnabled();
        }));
    }

    // Several widgets may share an object name, so only a visible one counts; the result is null
    // when none is on screen.
    PosPressable *button(const char *name) const
    {
        for (auto *candidate : app->findChildren<PosPressable *>(QLatin1String(name))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    bool toastShows(const QString &text) const
    {
        for (PosToast *toast : app->findChildren<PosToast *>()) {
            if (toast->message() == text) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SendPayInRoot, SendConfirmsTheCartAndClearsTheTill)
{
    signedInWithCart();
    button("orderPanelPrimary")->press();

    // The cart leaves the state only after the confirm request has been answered, hence the longer
    // wait.
    ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s));
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/orders/o-7/confirm").size(), 1);
    ASSERT_TRUE(waitUntil([&] {
        auto *empty = app->findChild<QLabel *>(QStringLiteral("orderPanelEmptyTitle"));
        return empty && empty->isVisible();
    }));
}

TEST_F(SendPayInRoot, PayWithoutTendersSaysSoAndKeepsTheCart)
{
    signedInWithCart();
    button("orderPanelPay")->press();

    ASSERT_TRUE(waitUntil(
        [&] {
            auto *text = app->findChild<QLabel *>(QStringLiteral("paymentNoTenders"));
            return text && text->isVisible() && text->text() == order_details_payment::kNoTenders;
        },
        5s));
    EXPECT_TRUE(state().cart().has_value()) << "the cart stays on the till";
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/orders/o-7/confirm").isEmpty());
}

// The context chips write the order context the screen's next cart change is made with.
TEST_F(SendPayInRoot, TheSourceChipOpensTheTimingDialogAndItsChoiceShowsOnTheChip)
{
    // This route is registered before sign-in, so the sources are there whenever the app asks for
    // them.
    server.on("GET", "/api/v3/order_sources",
        FakeResponse::json(R"({"data":[{"id":"1","type":"order_source",
            "attributes":{"name":"Website","code":"web"},"relationships":{}}]})"));
    signedInWithCart(OrderType::collection);
    const auto chipLabels = [this] {
        QStringList labels;
        for (auto *chip :
            app->findChildren<PosOrderChipView *>(QStringLiteral("orderPanelContextChip"))) {
            if (chip->isVisible()) {
                labels << chip->label();
            }
        }
        return labels;
    };
    ASSERT_EQ(chipLabels(), (QStringList { "Collection · ASAP", "Phone" }));
    // Index 1 follows the label order just checked: timing first, then the source, "Phone".
    app->findChildren<PosOrderChipView *>(QStringLiteral("orderPanelContextChip")).at(1)->press();

    OrderSourceDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            dialog = app->findChild<OrderSourceDialog *>(QStringLiteral("orderSourceDialog"));
            // Submitting waits for the sources to load; "Website" is the one source served, and
            // the test submits without picking it by hand.
            return dialog && !dialog->model().sources.isEmpty();
        },
        5s));
    dialog->findChild<PosPressable *>(QStringLiteral("timingSubmit"))->press();

    ASSERT_TRUE(waitUntil([&] { return chipLabels().contains(QStringLiteral("Website")); }, 5s))
        << chipLabels().join(", ").toStdString();
    // The chip shows the name, while the order context must carry the code, "web".
    auto *page = qobject_cast<CreateOrderPage *>(app->homeScreen());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->chain().context().orderSourceCode, std::optional<QString>("web"));
}

} // namespace
} // namespace root_test
