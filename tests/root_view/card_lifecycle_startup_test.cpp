// The customer display joins the card routes' lifecycle streams when it is made: starting the
// program therefore makes the till's own reader service and the Viva app bridge, and leaves
// nothing listening to either of them.
#include "root_fixture.h"

#include "peripheral/customer_display_service.h"
#include "services/stripe_terminal_service.h"
#include "services/viva_app_bridge.h"

namespace root_test {
namespace card_lifecycle_startup_test {

using CardLifecycleAtStart = RootViewTest;

TEST_F(CardLifecycleAtStart, TheCustomerDisplayMakesBothCardServicesAndNothingListens)
{
    ASSERT_FALSE(services().isCreated<CustomerDisplayService>());
    EXPECT_FALSE(services().isCreated<StripeTerminalService>());
    EXPECT_FALSE(services().isCreated<VivaAppBridge>());

    signInToOrderTaking();

    ASSERT_TRUE(services().isCreated<CustomerDisplayService>());
    ASSERT_TRUE(services().isCreated<StripeTerminalService>());
    ASSERT_TRUE(services().isCreated<VivaAppBridge>());
    EXPECT_EQ(services().get<StripeTerminalService>()->paymentLifecycle().listenerCount(), 0u);
    EXPECT_EQ(services().get<VivaAppBridge>()->paymentLifecycle().listenerCount(), 0u);
}

} // namespace card_lifecycle_startup_test
} // namespace root_test
