// Editing a cart line: the options panel opens with the line's choices (found by name), and the
// save adds the new configuration before it removes the old line, carries the note, reads the
// cart again after any failure and asks a manager before replacing a line of a sent order.
#include "lines_fixture.h"
#include "menu_state_fixture.h"
#include "row_name.h"

#include "pages/create_order/state/model/cart_item_edit.h"

namespace {

using namespace lines_test;
using menu_state_test::FakeDealService;
using menu_state_test::FakeMenuService;

const QString kCheese = QStringLiteral("11"); // a default of the toppings
const QString kOlives = QStringLiteral("12");
const QString kHam = QStringLiteral("13");

// A choice as an old order line stores it. Its value id matches none in toppings(), so only the
// name can link it to the menu. A negative quantity means that a default was taken off.
OrderProductOptionValue chosen(const QString &name, qint64 quantity)
{
    OrderProductOptionValue v;
    v.id = "opv-" + name;
    v.name = name;
    v.quantity = quantity;
    v.productOptionValueId = 999; // the menu gave the value a new id since
    return v;
}

// The choices of this product belong to the product itself, so its groups are looked up under
// "21".
Product buildYourOwn()
{
    return menu_test::product("21", "Build your own", 11, true);
}

// Here the choices belong to the variant, so the groups are looked up under the attribute id "77",
// not the product id.
Product sized()
{
    return menu_test::product("31", "Pepperoni", 10, false,
        QList<ProductAttribute> { menu_test::attribute("77", "Large", 12, true) });
}

// Cheese is on by default, so only its removal needs recording. The Base group has no choice on
// the lines below and must open empty.
QList<Side> toppings()
{
    return { menu_test::side("s1", "Toppings", {},
                 { menu_test::defaultValue(kCheese, "Cheese"), menu_test::value(kOlives, "Olives"),
                     menu_test::value(kHam, "Ham") }),
        menu_test::side("s2", "Base", {}, { menu_test::value("14", "Thin") }) };
}

class EditTest : public LinesFixture
{
protected:
    EditTest()
    {
        MenuNavigatorDeps navDeps;
        navDeps.menuService = [m = menu] { return std::static_pointer_cast<MenuService>(m); };
        navDeps.dealService = [d = deals] { return std::static_pointer_cast<DealService>(d); };
        navDeps.timers = timers;
        // The navigator and the edit need each other. These callbacks look up `edit` only when
        // they run, so the navigator can be built first and handed to CartItemEdit afterwards.
        navDeps.handleSaveEditedCartItem = [this] { return edit->handleSaveEditedCartItem(); };
        navDeps.endEdit = [this] { edit->endEdit(); };
        nav = std::make_unique<MenuNavigator>(navDeps);

        CartItemEditDeps deps;
        deps.menuService = navDeps.menuService;
        deps.cartService = [this] { return carts; };
        deps.requireManagerAuth = [this](QString reason) { return guard(std::move(reason)); };
        deps.recoverReplacedCart = [this](CartReplacedException e, int generation) {
            return recover(std::move(e), generation);
        };
        deps.notify = [this](const MenuNotice &n) { notices.append(n); };
        edit = std::make_unique<CartItemEdit>(chain, *nav, deps);
        // The same groups are stored for the product "21" and the variant "77". Removing one of
        // these entries is how a test makes an item without groups.
        menu->options.insert("21", toppings());
        menu->options.insert("77", toppings());
    }

    // Line ci1 of the cart: two of the product, olives twice, cheese taken off, a note.
    CartItem typeCLine() const
    {
        // A cart row gives the line id, the quantity, the order product id and the note.
        CartItem line = cartOf({ { "ci1", 2, "501", "no onions" } }).cartItems->first();
        OrderProduct &product = line.orderProducts.first();
        product.product = buildYourOwn();
        // Covers three cases: a value taken twice, a default taken off and a value that toppings()
        // does not have.
        product.orderProductOptionValues
            = { chosen("Olives", 2), chosen("Cheese", -1), chosen("Anchovies", 1) };
        return line;
    }
    CartItem typeDLine() const
    {
        CartItem line = cartOf({ { "ci1", 1, "501" } }).cartItems->first();
        OrderProduct &product = line.orderProducts.first();
        product.product = sized();
        OrderAttribute plain;
        plain.productAttributeId = 76;
        plain.name = QStringLiteral("Regular");
        OrderAttribute large;
        large.productAttributeId = 77;
        large.name = QStringLiteral("Large");
        large.orderProductOptionValues = { chosen("Ham", 1) };
        // "Regular" comes first and has no choices, so opening the first attribute would pick 76
        // instead of the variant 77.
        product.orderAttributes = { plain, large };
        return line;
    }

    // The screen holds a cart with the line and has it open for editing.
    void editLine(const CartItem &line, Owner owner = Owner::ownDraft)
    {
        // hold() sets up the cart and its owner, but its rows carry no choices. The cart is
        // therefore copied, given the full line and set again, so that the cart and the edited
        // line agree.
        hold({ { "ci1", line.quantity, "501", "no onions" } }, owner);
        Order cart = *chain.cart();
        cart.cartItems = QList<CartItem> { line };
        chain.setCart(cart);
        awaitTask(edit->handleEditCartItem(line));
        // This stops only the helper, so a test goes on even if the edit did not open.
        ASSERT_TRUE(edit->isEditing());
    }

    const SelectedSide &sideOf(const QString &id) const
    {
        // The id must belong to a group that has an entry in the open level, because the result of
        // find() is read directly.
        return nav->state().selectedSides.find(id).value();
    }
    QStringList methods() const
    {
        // Keeps the order of sending, which is what the save tests check.
        QStringList out;
        for (const auto &r : server.requests()) {
            out.append(QString::fromLatin1(r.method) + ' ' + r.path);
        }
        return out;
    }

    std::shared_ptr<FakeMenuService> menu = std::make_shared<FakeMenuService>();
    std::shared_ptr<FakeDealService> deals = std::make_shared<FakeDealService>();
    // The edit is built on a reference to the navigator. Members are destroyed in reverse order,
    // so declaring the navigator first keeps it alive longer than the edit.
    std::unique_ptr<MenuNavigator> nav;
    std::unique_ptr<CartItemEdit> edit;
    QList<MenuNotice> notices;
};

TEST_F(EditTest, AProductLineOpensWithItsChoicesFoundByName)
{
    editLine(typeCLine());
    // One read, by product id; for a variant the flag is true and the id is the attribute's.
    EXPECT_EQ(menu->optionReads, (QList<std::pair<bool, QString>> { { false, "21" } }));
    const MenuLevelState &state = nav->state();
    ASSERT_TRUE(state.currentItem);
    EXPECT_EQ(state.currentItem->itemId, QStringLiteral("21"));
    EXPECT_TRUE(state.parentItems.isEmpty());
    EXPECT_TRUE(state.editMode);
    EXPECT_EQ(state.openSideId, QStringLiteral("s1"));
    EXPECT_EQ(edit->editedQuantity(), 2);
    // Olives twice, cheese taken off; the value no longer on the menu is skipped.
    EXPECT_EQ(sideOf("s1").quantities(), (QList<std::pair<QString, int>> { { kOlives, 2 } }));
    EXPECT_TRUE(sideOf("s1").removedDefaults().contains(kCheese));
    EXPECT_TRUE(sideOf("s2").quantities().isEmpty());

    // The level's own load keeps the prepared choices.
    ASSERT_TRUE(timers->fire(MenuNavigator::loadDelay));
    // The load starts from the timer and ends later, so the choices are compared only once it is
    // over. A load that reset the level would lose the two olives.
    ASSERT_TRUE(waitUntil([&] { return !nav->state().menuLoading; }));
    EXPECT_EQ(sideOf("s1").quantities(), (QList<std::pair<QString, int>> { { kOlives, 2 } }));
}

TEST_F(EditTest, AVariantLineOpensTheVariantWithTheProductAboveIt)
{
    editLine(typeDLine());
    EXPECT_EQ(menu->optionReads, (QList<std::pair<bool, QString>> { { true, "77" } }));
    const MenuLevelState &state = nav->state();
    ASSERT_EQ(state.parentItems.size(), 1);
    // The product stays above the variant although the panel opened directly on the variant.
    EXPECT_EQ(state.parentItems.first().itemId, QStringLiteral("31"));
    ASSERT_TRUE(state.currentItem);
    EXPECT_EQ(state.currentItem->type, MenuItemType::attribute);
    EXPECT_EQ(state.currentItem->itemId, QStringLiteral("77"));
    EXPECT_EQ(sideOf("s1").quantities(), (QList<std::pair<QString, int>> { { kHam, 1 } }));
}

TEST_F(EditTest, LinesWithoutChoicesToEditAndVariantsWithoutGroupsLeaveNoEditOpen)
{
    CartItem plain = cartOf({ { "ci1", 1, "501" } }).cartItems->first();
    // Cola has neither groups nor variants, so the edit gives up without asking the menu and
    // without a notice.
    plain.orderProducts.first().product = menu_test::product("22", "Cola", 2);
    awaitTask(edit->handleEditCartItem(plain));
    EXPECT_FALSE(edit->isEditing());
    EXPECT_TRUE(menu->optionReads.isEmpty());

    // Without this entry the variant has no groups. The line looks editable until the read comes
    // back empty, so staff get a warning and edit mode must not stay on.
    menu->options.remove("77");
    hold({ { "ci1", 1, "501" } });
    awaitTask(edit->handleEditCartItem(typeDLine()));
    EXPECT_FALSE(edit->isEditing());
    EXPECT_FALSE(nav->state().editMode);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, QStringLiteral("No options found for this attribute"));
    EXPECT_EQ(notices.first().tone, MenuNotice::Tone::warning);
}

TEST_F(EditTest, SavingAddsTheNewConfigurationCarriesTheNoteAndRemovesTheOldLineLast)
{
    editLine(typeCLine());
    // Two units are added as two requests of quantity 1, and the answers show ci2 growing from 1
    // to 2. The old line ci1 is in every answer until the delete.
    server.enqueue("POST", kAddPath,
        FakeResponse::json(cartAnswer({ { "ci1", 2, "501", "no onions" }, { "ci2", 1, "601" } })));
    server.enqueue("POST", kAddPath,
        FakeResponse::json(cartAnswer({ { "ci1", 2, "501", "no onions" }, { "ci2", 2, "601" } })));
    server.on("PATCH", linePath("ci2"),
        FakeResponse::json(
            cartAnswer({ { "ci1", 2, "501", "no onions" }, { "ci2", 2, "601", "no onions" } })));
    server.on("DELETE", linePath("ci1"),
        FakeResponse::json(cartAnswer({ { "ci2", 2, "601", "no onions" } })));

    awaitTask(edit->handleSaveEditedCartItem());
    // The order protects the customer's items: if a step before the delete fails, the old line is
    // still in the cart.
    EXPECT_EQ(methods(),
        QStringList({ "POST " + kAddPath, "POST " + kAddPath, "PATCH " + linePath("ci2"),
            "DELETE " + linePath("ci1") }));
    // The ids are the menu's current ones, 12 and 11, not the stored 999. Olives keep their
    // quantity of 2, removed cheese is sent as -1, and the anchovies are left out.
    EXPECT_EQ(server.requests().first().body,
        QByteArray(R"({"cart_item":{"order_type":"take_away","product_id":"p_21","quantity":1,)"
                   R"("options":[{"id":12,"quantity":2},{"id":11,"quantity":-1}]}})"));
    // The note goes to the order product 601 of the new line, whose id is known only from the
    // answers to the adds. The quantity sent along is the full 2, so that the note does not change
    // it.
    EXPECT_EQ(server.requests().at(2).body,
        QByteArray(
            R"({"cart_item":{"quantity":2,"order_product":{"id":601,"note":"no onions"}}})"));
    EXPECT_EQ(quantitiesOf(chain.cart()), QList<qint64>({ 2 }));
    EXPECT_EQ(chain.cart()->cartItems->first().id, QStringLiteral("ci2"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, QStringLiteral("Item updated successfully"));
    EXPECT_EQ(notices.first().tone, MenuNotice::Tone::success);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_FALSE(nav->state().currentItem) << "back at the top of the menu";
    EXPECT_FALSE(chain.isBusy());
    // A line of the till's own draft is replaced without asking a manager.
    EXPECT_TRUE(reasons.isEmpty());
}

TEST_F(EditTest, AFailurePartWayLosesNoUnitAndShowsTheCartAsTheServerKeptIt)
{
    editLine(typeCLine());
    const QByteArray extraLine
        = cartAnswer({ { "ci1", 2, "501", "no onions" }, { "ci2", 1, "601" } });
    server.enqueue("POST", kAddPath, FakeResponse::json(extraLine));
    // The first unit is added and the second fails, which leaves the server with the old line and
    // half of the new one.
    server.enqueue("POST", kAddPath, FakeResponse::json("{}", 500));
    server.on("GET", kReadPath, FakeResponse::json(extraLine));

    awaitTask(edit->handleSaveEditedCartItem());
    settle();
    EXPECT_TRUE(sent("DELETE", linePath("ci1")).isEmpty()) << "the old line stays";
    EXPECT_EQ(sent("GET", kReadPath).size(), 1);
    // The cart shows what the server has, 2 old units and 1 new one. Staff can remove the extra
    // unit, while a lost one might go unnoticed.
    EXPECT_EQ(quantitiesOf(chain.cart()), QList<qint64>({ 2, 1 }));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().text.startsWith("Failed to update item: "))
        << notices.first().text.toStdString();
    EXPECT_EQ(notices.first().tone, MenuNotice::Tone::error);
    EXPECT_FALSE(edit->isEditing());
}

TEST_F(EditTest, ACartReplacedDuringTheSaveEndsTheEditAndGoesToTheRecovery)
{
    CartItem line = typeCLine();
    // One unit needs a single add, so the first answer already decides the outcome.
    line.quantity = 1;
    editLine(line);
    Standing other;
    // The answer names another cart than the one on the screen, which is how the save learns that
    // its cart was replaced.
    other.id = QStringLiteral("c9");
    server.on("POST", kAddPath, FakeResponse::json(cartAnswer({ { "ci7", 1 } }, other)));
    // Read before the save, so the check shows that the recovery gets the generation in which the
    // save began.
    const int generation = chain.generation();
    awaitTask(edit->handleSaveEditedCartItem());
    settle();
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_EQ(
        recovered.first(), std::make_pair(QStringLiteral("_handleSaveEditedCartItem"), generation));
    EXPECT_TRUE(sent("DELETE", linePath("ci1")).isEmpty()) << "the old line is not touched";
    EXPECT_FALSE(edit->isEditing());
    EXPECT_TRUE(notices.isEmpty()) << "the recovery tells staff what happened";
}

// `approves` is the manager's reply if asked, `asked` says whether the question must come up, and
// `saved` whether the line is replaced.
struct GuardedSave
{
    const char *name;
    Owner owner;
    bool approves;
    bool asked;
    bool saved;
};
void PrintTo(const GuardedSave &row, std::ostream *os)
{
    *os << row.name;
}

class GuardedSaveTest : public EditTest, public ::testing::WithParamInterface<GuardedSave>
{
};

TEST_P(GuardedSaveTest, ReplacingALineOfASentOrForeignOrderNeedsAManager)
{
    const GuardedSave &row = GetParam();
    managerApproves = row.approves;
    CartItem line = typeCLine();
    // With one unit a successful save is one add, one note and one delete.
    line.quantity = 1;
    editLine(line, row.owner);
    server.on("POST", kAddPath,
        FakeResponse::json(cartAnswer({ { "ci1", 1, "501" }, { "ci2", 1, "601" } })));
    server.on("PATCH", linePath("ci2"),
        FakeResponse::json(cartAnswer({ { "ci1", 1, "501" }, { "ci2", 1, "601" } })));
    server.on("DELETE", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci2", 1, "601" } })));
    awaitTask(edit->handleSaveEditedCartItem());
    settle();
    // The reason doubles as a count: a second question would add a second entry.
    EXPECT_EQ(reasons,
        row.asked ? QStringList({ QStringLiteral("Change item after kitchen send") })
                  : QStringList());
    EXPECT_EQ(sent("DELETE", linePath("ci1")).size(), row.saved ? 1 : 0);
    // A refused save sends nothing at all, so the question must come before the first add and not
    // just before the delete.
    EXPECT_EQ(server.requestCount() > 0, row.saved);
    EXPECT_EQ(edit->isEditing(), !row.saved) << "a refused save leaves the edit open";
}

// The ownDraft row would be refused if anybody were asked, so its save shows that the guard was
// skipped.
INSTANTIATE_TEST_SUITE_P(Table, GuardedSaveTest,
    ::testing::Values(GuardedSave { "ownDraft", Owner::ownDraft, false, false, true },
        GuardedSave { "sentApproved", Owner::sentDraft, true, true, true },
        GuardedSave { "sentRefused", Owner::sentDraft, false, true, false },
        GuardedSave { "foreignRefused", Owner::foreign, false, true, false }),
    testing_support::rowName);

TEST_F(EditTest, ASecondSaveOfTheSameLineIsNotQueuedAndAResetTillDropsAWaitingSave)
{
    CartItem line = typeCLine();
    line.quantity = 1;
    editLine(line);
    const auto answer = std::make_shared<CompletionSignal>();
    // The answer is held back, which keeps the first save in progress while the second one is
    // tried.
    server.on("POST", kAddPath,
        FakeResponse::json(cartAnswer({ { "ci1", 1, "501" }, { "ci2", 1, "601" } })).until(answer));
    server.on("PATCH", linePath("ci2"),
        FakeResponse::json(cartAnswer({ { "ci1", 1, "501" }, { "ci2", 1, "601" } })));
    server.on("DELETE", linePath("ci1"), FakeResponse::json(cartAnswer({ { "ci2", 1, "601" } })));
    bool firstDone = false;
    // Started without waiting for it. The callback writes to a local variable, so the test must
    // see it run before it returns.
    QCoro::connect(edit->handleSaveEditedCartItem(), &chain, [&] { firstDone = true; });
    awaitTask(
        edit->handleSaveEditedCartItem()); // returns at once: the first save owns the line's key
    EXPECT_EQ(edit->editsInFlight().size(), 1);
    answer->finish();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    settle();
    // One add for one unit: the second save neither ran beside the first nor was queued behind it.
    EXPECT_EQ(sent("POST", kAddPath).size(), 1);
    EXPECT_TRUE(edit->editsInFlight().isEmpty());

    // A save queued behind a held step is dropped when the till is reset meanwhile.
    editLine(line);
    // Clears the requests of the first part, so that the zero at the end counts only the dropped
    // save.
    server.clearRequests();
    const auto hold = std::make_shared<CompletionSignal>();
    const CartChain::Step held = [hold](CartTicket) -> QCoro::Task<void> {
        // The signal is not repeated for late listeners, so waiting after it has finished would
        // hang the step. The captured pointer lives in the lambda object, not in the coroutine
        // frame, so that object must outlast the suspended step.
        if (!hold->finished()) {
            co_await qCoro(hold.get(), &CompletionSignal::done);
        }
    };
    // Queued before the save, so the save has to wait its turn behind it.
    QCoro::connect(chain.enqueue(held), &chain, [] {});
    bool queuedDone = false;
    QCoro::connect(edit->handleSaveEditedCartItem(), &chain, [&] { queuedDone = true; });
    // The new generation must start while the save is still waiting. Releasing the step first
    // could let the save run as part of the old generation.
    chain.startNewGeneration();
    hold->finish();
    // A dropped save still has to complete, or its caller would wait forever.
    ASSERT_TRUE(waitUntil([&] { return queuedDone; }));
    settle();
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
