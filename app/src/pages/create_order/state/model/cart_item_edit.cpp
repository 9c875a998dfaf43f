/*
 * Reopens a cart line's options in the menu and, on Save, replaces the line with one built from
 * the new choices. Opening loads the option groups, preselects what the line holds and puts the
 * menu on that level. Saving takes a snapshot and queues a step on the cart chain, which adds the
 * new units, carries the note over and then removes the old line. An edit serial tells whether a
 * slow load or save still belongs to the open edit, while the chain's ticket tells whether its
 * cart is still the current one.
 */
#include "pages/create_order/state/model/cart_item_edit.h"

#include "cache/navigation_controller.h"
#include "pages/create_order/state/model/cart_line_changes.h"
#include "server/cart_service.h"
#include "server/dto/requests/cart_requests.h"
#include "server/error_texts.h"
#include "server/menu_service.h"
#include "shared/components/menu/models/selected_side.h"
#include "shared/utils/editable_product/editable_product.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"
#include "utils/utils.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

const QString kSaveLocation = QStringLiteral("_handleSaveEditedCartItem");

QSet<QString> lineIds(const std::optional<Order> &order)
{
    QSet<QString> ids;
    if (order && order->cartItems) {
        for (const CartItem &line : *order->cartItems) {
            ids.insert(line.id);
        }
    }
    return ids;
}

// The pointer leads into the order's own list, so it is valid until that order is changed or
// destroyed. runSave reads the old quantity before it assigns a new order to latest.
const CartItem *lineIn(const Order &order, const QString &itemId)
{
    if (!order.cartItems) {
        return nullptr;
    }
    for (const CartItem &line : *order.cartItems) {
        if (line.id == itemId) {
            return &line;
        }
    }
    return nullptr;
}

// The option requests of every group, in the order the groups are listed on the menu.
QList<AddProductOptionRequest> optionRequests(const MenuLevelState &state)
{
    QStringList order;
    for (const MenuItem &item : state.menuItems) {
        if (item.type == MenuItemType::productOption && state.selectedSides.contains(item.itemId)
            && !order.contains(item.itemId)) {
            order.append(item.itemId);
        }
    }
    // Chosen groups that the menu does not list go last. QHash has no stable order, so they are
    // sorted by id to give the same request each time: with 9 and 3 on the menu and 3, 7, 9
    // chosen, the result is 9, 3, 7.
    QStringList rest;
    for (auto it = state.selectedSides.cbegin(); it != state.selectedSides.cend(); ++it) {
        if (!order.contains(it.key())) {
            rest.append(it.key());
        }
    }
    rest.sort();
    order.append(rest);
    QList<AddProductOptionRequest> options;
    for (const QString &id : order) {
        // Every id in the list was found in selectedSides, so this lookup cannot miss.
        options.append(state.selectedSides.find(id)->toRequest());
    }
    return options;
}

} // namespace

const QString CartItemEdit::kSaved = QStringLiteral("Item updated successfully");

// What a save works from, taken when Save was pressed.
struct CartItemEdit::Snapshot
{
    QString cartId;
    int generation = 0;
    CartItem line;
    qint64 quantity = 1;
    // The edit serial at the time of Save; owns compares it to see whether that edit is still the
    // open one.
    quint64 serial = 0;
    OrderType orderType = OrderType::collection;
};

CartItemEdit::CartItemEdit(
    CartChain &chain, MenuNavigator &menu, CartItemEditDeps deps, QObject *parent)
    : QObject(parent)
    , m_chain(chain)
    , m_menu(menu)
    , m_deps(std::move(deps))
{ }

CartItemEdit::~CartItemEdit() = default;

void CartItemEdit::start(QCoro::Task<void> &&task)
{
    // The task runs on without being awaited; this is the context object of the empty callback,
    // not the owner of the task.
    QCoro::connect(std::move(task), this, [] {});
}

bool CartItemEdit::isMounted() const
{
    return m_menu.isMounted() && m_chain.isShown();
}

void CartItemEdit::notify(MenuNotice::Tone tone, QString text, std::chrono::milliseconds duration)
{
    // Messages are dropped quietly once the menu or the screen is gone, so callers may notify
    // after an await as long as this object still exists.
    if (isMounted() && m_deps.notify) {
        m_deps.notify(MenuNotice { tone, std::move(text), duration, true });
    }
}

void CartItemEdit::endEdit()
{
    // Moving the serial on makes option loads still in flight fail their serial check, so they
    // cannot reopen the level after the edit has ended.
    ++m_editSerial;
    // Read before the fields are cleared; otherwise the change signal could not tell an open edit
    // from none.
    const bool was = isEditing();
    m_editedItem.reset();
    m_editedQuantity.reset();
    m_menu.setEditMode(false);
    if (was) {
        Q_EMIT editChanged();
    }
}

void CartItemEdit::populateSelectedSideFromOrderProduct(
    SelectedSide &side, const QList<OrderProductOptionValue> &values)
{
    const QList<ProductOptionCustomValue> &offered = side.side().productOptionCustomValues;
    for (const OrderProductOptionValue &chosen : values) {
        const auto match = std::find_if(
            offered.cbegin(), offered.cend(), [&chosen](const ProductOptionCustomValue &value) {
                // Values are matched by name, and a chosen value without a name matches nothing. A
                // choice that the group no longer offers is skipped, so it will be missing from
                // the saved line too.
                return chosen.name && value.productOptionValue.name == *chosen.name;
            });
        if (match == offered.cend()) {
            continue;
        }
        // A quantity of 2 selects the value twice, -1 marks it as removed, and 0 leaves the side
        // as it was constructed.
        if (chosen.quantity > 0) {
            side.selectWithQuantity(*match, static_cast<int>(chosen.quantity));
        } else if (chosen.quantity < 0) {
            side.markAsRemoved(*match); // a default that was taken off
        }
    }
}

QCoro::Task<void> CartItemEdit::handleEditCartItem(CartItem item)
{
    const EditableProductType type = utils::getEditableProductType(item);
    if (type == EditableProductType::notEditable) {
        co_return;
    }
    const QPointer<CartItemEdit> self(this);
    // Starting another edit takes a new number, so when two lines are opened quickly the slower
    // load of the first is discarded.
    const quint64 serial = ++m_editSerial;
    m_editedItem = item;
    m_editedQuantity = item.quantity;
    m_menu.setEditMode(true);
    Q_EMIT editChanged();
    std::exception_ptr failure;
    try {
        // An editable line must have at least one order product with its product set; the type
        // check at the top is what stands before these two reads.
        const OrderProduct line = item.orderProducts.first();
        const Product product = *line.product;
        if (type == EditableProductType::typeC) {
            co_await navigateToEditTypeC(product, line, serial);
        } else {
            co_await navigateToEditTypeD(product, line, serial);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self) {
        co_return;
    }
    utils::logError(failure, utils::LogErrorOptions().withoutToast());
    // The failure is logged in any case, but an error from an edit that has been replaced must not
    // close the newer one.
    if (isMounted() && serial == m_editSerial) {
        endEdit();
        notify(MenuNotice::Tone::error,
            QStringLiteral("Error editing item: ") + humanizeError(failure), 3000ms);
    }
}

QCoro::Task<void> CartItemEdit::navigateToEditTypeC(
    Product product, OrderProduct line, quint64 serial)
{
    const QPointer<CartItemEdit> self(this);
    const std::shared_ptr<MenuService> menu = m_deps.menuService();
    const QList<Side> sides = co_await menu->getProductOptions(false, product.id);
    if (!self || serial != m_editSerial) {
        co_return; // the edit ended or another began meanwhile
    }
    QHash<QString, SelectedSide> selected;
    std::optional<QString> first;
    for (const Side &side : sides) {
        if (!side.id) {
            // Ends in the catch block of handleEditCartItem, which closes the edit and shows the
            // message. The variant path below skips such a group instead.
            throw std::runtime_error("An option group of the product has no id.");
        }
        SelectedSide choice(side, m_deps.snooze);
        populateSelectedSideFromOrderProduct(choice, line.orderProductOptionValues);
        selected.insert(*side.id, choice);
        // The hash loses the order of the groups, so the first one is remembered separately as the
        // group to open.
        if (!first) {
            first = side.id;
        }
    }
    if (isMounted()) {
        openLevel({}, MenuItem::fromProduct(product), std::move(selected), first);
    }
}

QCoro::Task<void> CartItemEdit::navigateToEditTypeD(
    Product product, OrderProduct line, quint64 serial)
{
    const QPointer<CartItemEdit> self(this);
    // The variant that carries option values is the one to edit; when none does, the first variant
    // is used, so the line needs at least one.
    const auto withValues = std::find_if(line.orderAttributes.cbegin(), line.orderAttributes.cend(),
        [](const OrderAttribute &a) { return !a.orderProductOptionValues.isEmpty(); });
    const OrderAttribute chosen
        = withValues != line.orderAttributes.cend() ? *withValues : line.orderAttributes.first();
    ProductAttribute attribute;
    attribute.id = QString::number(chosen.productAttributeId);
    attribute.name = chosen.name.value_or(QString());
    bool isNumber = false;
    const qint64 productNumber = product.id.toLongLong(&isNumber);
    // Product ids are text here but a number in the attribute: "42" gives 42, and an id that is
    // not a number gives 0.
    attribute.productId = isNumber ? productNumber : 0;
    attribute.price = 0;
    attribute.optionValues = true;

    const std::shared_ptr<MenuService> menu = m_deps.menuService();
    const QList<Side> sides = co_await menu->getProductOptions(true, attribute.id);
    if (!self || serial != m_editSerial) {
        co_return;
    }
    // No groups at all gives a warning. Groups that all lack an id get past this point and end in
    // the error further down; both cases close the edit.
    if (sides.isEmpty()) {
        if (isMounted()) {
            notify(MenuNotice::Tone::warning, QStringLiteral("No options found for this attribute"),
                4000ms);
            endEdit();
        }
        co_return;
    }
    QHash<QString, SelectedSide> selected;
    std::optional<QString> first;
    for (const Side &side : sides) {
        if (!side.id) {
            continue;
        }
        SelectedSide choice(side, m_deps.snooze);
        populateSelectedSideFromOrderProduct(choice, chosen.orderProductOptionValues);
        selected.insert(*side.id, choice);
        if (!first) {
            first = side.id;
        }
    }
    if (!isMounted()) {
        co_return;
    }
    if (selected.isEmpty()) {
        notify(
            MenuNotice::Tone::error, QStringLiteral("Failed to load options for editing"), 4000ms);
        endEdit();
        co_return;
    }
    // Back from the variant's groups leads to the product's variants.
    openLevel({ MenuItem::fromProduct(product) }, MenuItem::fromProductAttribute(attribute),
        std::move(selected), first);
}

void CartItemEdit::openLevel(QList<MenuItem> parents, MenuItem current,
    QHash<QString, SelectedSide> sides, std::optional<QString> firstSide)
{
    // The path is copied before the lambda moves parents and current into the menu state. For a
    // variant it holds the product and then the variant, for a plain product just that product.
    QList<MenuItem> path = parents;
    path.append(current);
    m_menu.setMenuState([&](MenuLevelState &s) {
        s.parentItems = std::move(parents);
        s.currentItem = std::move(current);
        s.selectedSides = std::move(sides);
        s.hasSelectedSides = true;
        s.openSideId = std::move(firstSide);
        s.editMode = true;
    });
    // Not awaited, so the menu refreshes without waiting for the navigation path to be written.
    start(layPath(std::move(path)));
    m_menu.refreshMenu();
}

QCoro::Task<void> CartItemEdit::layPath(QList<MenuItem> steps)
{
    const std::shared_ptr<NavigationController> path = m_deps.navigation;
    if (!path) {
        co_return;
    }
    try {
        // Clearing comes first because the steps are appended from the root. An empty list
        // therefore leaves the path at the root, which is how finishAtRoot uses it.
        co_await path->clearPath();
        for (const MenuItem &step : steps) {
            if (step.type == MenuItemType::attribute) {
                co_await path->navigateToAttribute(step.name, step.itemId);
            } else {
                co_await path->navigateToProduct(step.name, step.itemId);
            }
        }
    } catch (...) {
        // The menu level is set independently of the path, so a failure here is logged and the
        // edit goes on.
        utils::logWarning(QStringLiteral("Menu path not updated: %1")
                              .arg(humanizeError(std::current_exception())));
    }
}

void CartItemEdit::finishAtRoot()
{
    // This changes the serial, so owns is false for the finished save from here on; callers have
    // to test owns before calling.
    endEdit();
    m_menu.setMenuState([](MenuLevelState &s) {
        s.parentItems.clear();
        s.currentItem.reset();
        s.selectedSides.clear();
        s.hasSelectedSides = false;
        s.openSideId.reset();
        s.editMode = false;
    });
    start(layPath({}));
    m_menu.refreshMenu();
}

bool CartItemEdit::owns(const Snapshot &snapshot) const
{
    // If Save was pressed under serial 5 and another line was opened since, the serial is 6 and
    // the save must leave that newer edit open.
    return snapshot.serial == m_editSerial && m_editedItem && m_editedItem->id == snapshot.line.id;
}

QCoro::Task<void> CartItemEdit::handleSaveEditedCartItem()
{
    const MenuLevelState &menu = m_menu.state();
    if (!isMounted() || !m_editedItem || !m_chain.cart() || !menu.hasSelectedSides
        || !menu.currentItem) {
        co_return;
    }
    // The step may run much later, after the menu has moved on, so all it needs is copied now.
    Snapshot snapshot;
    snapshot.cartId = m_chain.cart()->id;
    snapshot.generation = m_chain.generation();
    snapshot.line = *m_editedItem;
    snapshot.quantity = m_editedQuantity.value_or(1);
    snapshot.serial = m_editSerial;
    snapshot.orderType = m_chain.context().orderType;
    // The generation is part of the key, so a save left over from an earlier generation does not
    // block the same line id in a newer one.
    const QString key = cart_lines::lineKey(snapshot.generation, snapshot.line.id);
    if (m_editsInFlight.contains(key)) {
        co_return; // that save is already queued
    }
    AddProductRequest request;
    request.orderType = snapshot.orderType;
    request.itemId = menu.currentItem->itemId;
    request.isAttribute = menu.currentItem->type == MenuItemType::attribute;
    // One unit per request; runSave repeats the request for each unit of the line.
    request.quantity = 1;
    try {
        request.options = optionRequests(menu);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        utils::logError(failure, utils::LogErrorOptions().withoutToast());
        notify(MenuNotice::Tone::error,
            QStringLiteral("Failed to update item: ") + humanizeError(failure), 3000ms);
        co_return;
    }
    // Marked after the request has been built, so a failure above leaves no key behind that would
    // block the next Save.
    m_editsInFlight.insert(key);
    const QPointer<CartItemEdit> self(this);
    const CartChain::Step step
        = [this, self, snapshot, request](CartTicket ticket) -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        co_await runSave(ticket, snapshot, request);
    };
    co_await m_chain.enqueue(step, CartChain::Counting::counted);
    // enqueue completes for skipped steps as well, so the key is released even when the cart
    // changed before the step's turn.
    if (self) {
        m_editsInFlight.remove(key);
    }
}

QCoro::Task<void> CartItemEdit::runSave(
    CartTicket ticket, Snapshot snapshot, AddProductRequest request)
{
    const QPointer<CartItemEdit> self(this);
    const QString &cartId = snapshot.cartId;
    const QString lineId = snapshot.line.id;
    // co_await is not allowed inside a catch block, so the exception is stored and handled after
    // it.
    std::exception_ptr failure;
    try {
        if (!m_chain.isCurrentItem(ticket, lineId)) {
            co_return;
        }
        if (!cart_lines::isOwnUnsentDraft(m_chain)) {
            // Approval starts as refused: without a requireManagerAuth callback, a cart that is
            // not this screen's own draft cannot be changed here.
            bool approved = false;
            if (m_deps.requireManagerAuth) {
                QCoro::Task<bool> approval
                    = m_deps.requireManagerAuth(manager_reasons::kChangeItem);
                approved = co_await std::move(approval);
            }
            // The cart or the line may have changed while the manager was being asked, so both are
            // checked again.
            if (!self || !approved || !m_chain.isCurrentItem(ticket, lineId)) {
                co_return; // refused: the line and the open edit stay as they are
            }
        }
        const CartItem *now = cart_lines::lineOf(m_chain, lineId);
        // Steps queued ahead may have changed the quantity since Save was pressed, so the line's
        // present quantity is preferred to the snapshot's.
        const qint64 units = now ? now->quantity : snapshot.quantity;
        // Collected before the first add, so that lines created by this save can be told from
        // those already there.
        const QSet<QString> before = lineIds(m_chain.cart());
        const std::shared_ptr<CartService> carts = m_deps.cartService();

        // The new configuration first: a failure from here on leaves an extra line, never a
        // missing one.
        std::optional<Order> latest;
        // A line of 3 units makes 3 add calls. The cart is checked after each, and a change of
        // cart stops the remaining ones.
        for (qint64 unit = 0; unit < units; ++unit) {
            const Order added = co_await carts->add(cartId, request);
            if (!self || !m_chain.isCurrent(ticket)) {
                co_return;
            }
            CartReplacedException::ensureSameOrder(added, cartId, kSaveLocation);
            latest = added;
        }
        if (!latest) {
            co_return;
        }

        // The line's note goes with it.
        const std::optional<QString> note = snapshot.line.orderProducts.isEmpty()
            ? std::nullopt
            : snapshot.line.orderProducts.first().note;
        if (note && !note->isEmpty() && latest->cartItems) {
            // A copy, because latest is assigned anew inside the loop while its lines are being
            // walked.
            const QList<CartItem> lines = *latest->cartItems;
            for (const CartItem &fresh : lines) {
                if (before.contains(fresh.id) || fresh.orderProducts.isEmpty()) {
                    continue;
                }
                bool isNumber = false;
                const qint64 productId = fresh.orderProducts.first().id.toLongLong(&isNumber);
                if (!isNumber) {
                    continue;
                }
                UpdateCartItemRequest withNote;
                // The quantity is sent back unchanged along with the note.
                withNote.quantity = fresh.quantity;
                withNote.orderProduct = OrderProductRequest { productId, note };
                const Order noted = co_await carts->updateItem(cartId, fresh.id, withNote);
                if (!self || !m_chain.isCurrent(ticket)) {
                    co_return;
                }
                CartReplacedException::ensureSameOrder(noted, cartId, kSaveLocation);
                latest = noted;
            }
        }

        // The old line last. When the server put the new units onto the old line itself (the
        // choices did not change), that line is set back to its quantity instead.
        const CartItem *old = lineIn(*latest, lineId);
        // Take a line of 2 units. Units merged onto it make it 4, which differs from 2, so it is
        // set back to 2; units on a line of their own leave it at 2, so it is removed. If the line
        // has already gone, neither call is made.
        if (old && old->quantity != units) {
            UpdateCartItemRequest back;
            back.quantity = units;
            latest = co_await carts->updateItem(cartId, lineId, back);
        } else if (old) {
            RemoveCartItemRequest removal;
            removal.orderType = snapshot.orderType;
            latest = co_await carts->removeItem(cartId, lineId, removal);
        }
        if (!self || !m_chain.isCurrent(ticket)) {
            co_return;
        }
        CartReplacedException::ensureSameOrder(*latest, cartId, kSaveLocation);
        cart_lines::applyCart(m_chain, m_deps.applyCart, *latest);
        // The cart is updated either way, but the menu returns to the root just when this edit is
        // still open.
        if (owns(snapshot)) {
            finishAtRoot();
        }
        notify(MenuNotice::Tone::success, kSaved, 2000ms);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        co_await saveFailed(ticket, snapshot, failure);
    }
}

QCoro::Task<void> CartItemEdit::saveFailed(
    CartTicket ticket, Snapshot snapshot, std::exception_ptr failure)
{
    const QPointer<CartItemEdit> self(this);
    std::optional<CartReplacedException> replaced;
    try {
        // Rethrowing is how the stored exception's type is found out; the replaced-cart case is
        // copied out so that recovery can be awaited outside the handler.
        std::rethrow_exception(failure);
    } catch (const CartReplacedException &e) {
        replaced = e;
    } catch (...) { }
    if (replaced) {
        // The edit is closed before recovery starts, since its line belongs to the cart that was
        // replaced.
        if (owns(snapshot) && m_chain.isCurrent(ticket)) {
            finishAtRoot();
        }
        if (m_deps.recoverReplacedCart) {
            QCoro::Task<void> recovery
                = m_deps.recoverReplacedCart(std::move(*replaced), ticket.generation);
            co_await std::move(recovery);
        }
        co_return;
    }
    const bool current = m_chain.isCurrent(ticket);
    // Reporting is switched off for this log call because the failure is reported just below with
    // the cart and line ids attached.
    utils::logError(failure, utils::LogErrorOptions().withoutToast().withoutReport());
    if (utils::loggingSwitchOn()) {
        try {
            utils::reportException(failure, platform::ReportLevel::Error, {},
                QVariantMap { { QStringLiteral("location"), kSaveLocation },
                    { QStringLiteral("cartId"), snapshot.cartId },
                    { QStringLiteral("cartItemId"), snapshot.line.id } });
        } catch (...) { }
    }
    if (current && isMounted()) {
        if (owns(snapshot)) {
            finishAtRoot();
        }
        notify(MenuNotice::Tone::error,
            QStringLiteral("Failed to update item: ") + humanizeError(failure), 3000ms);
    }
    if (!current) {
        co_return;
    }
    // Whatever the server kept (an extra line, a line without its note) is shown as it is.
    try {
        const std::shared_ptr<CartService> carts = m_deps.cartService();
        const Order fresh = co_await carts->get(snapshot.cartId);
        // The answer is used when the ticket still holds and the id is the one asked for;
        // otherwise the cart on screen stays as it is.
        if (self && m_chain.isCurrent(ticket) && fresh.id == snapshot.cartId) {
            cart_lines::applyCart(m_chain, m_deps.applyCart, fresh);
        }
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
}
