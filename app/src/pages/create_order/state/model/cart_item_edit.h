#pragma once

#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/cart_replaced_exception.h"
#include "pages/create_order/state/model/menu_navigator.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AddProductRequest;
class CartService;
class MenuService;
class MenuSnoozeService;
class NavigationController;
class OrderProduct;
class OrderProductOptionValue;
class Product;
class SelectedSide;

// What re-configuring a cart line needs from the screen.
struct CartItemEditDeps
{
    std::function<std::shared_ptr<MenuService>()> menuService;
    std::function<std::shared_ptr<CartService>()> cartService;
    std::shared_ptr<NavigationController> navigation; // the menu path; may be none
    const MenuSnoozeService *snooze = nullptr; // may be none
    // True when a manager approves (a signed-in manager passes at once); the reason is shown.
    std::function<QCoro::Task<bool>(QString reason)> requireManagerAuth;
    // The screen's replaced-cart recovery, given the generation the failed save captured.
    std::function<QCoro::Task<void>(CartReplacedException error, int generation)>
        recoverReplacedCart;
    // Makes a server answer the screen's cart and tells the screen's owner. None: the chain's
    // setCart alone.
    std::function<void(Order)> applyCart;
    // The snack bar under the menu.
    std::function<void(const MenuNotice &)> notify;
};

// Re-configuring a line already in the cart: the line's product (or its variant) opens in the
// options panel with the line's choices made again, and "Save changes" replaces the line on the
// server. The save adds the new configuration before it removes the old line, so a failure part
// way leaves an extra line rather than a missing one; whatever fails, the cart is read again and
// shown. The line's note goes over to the new line. A line of an order that is not the terminal's
// own unsent draft is replaced only after a manager approves. Widget-free; lives with the screen.
class CartItemEdit : public QObject
{
    Q_OBJECT

public:
    static const QString kSaved; // "Item updated successfully"

    CartItemEdit(
        CartChain &chain, MenuNavigator &menu, CartItemEditDeps deps, QObject *parent = nullptr);
    ~CartItemEdit() override;

    bool isEditing() const { return m_editedItem.has_value(); }
    const std::optional<CartItem> &editedItem() const { return m_editedItem; }
    std::optional<qint64> editedQuantity() const { return m_editedQuantity; }
    // Saves queued or running, by "<generation>:<line id>".
    const QSet<QString> &editsInFlight() const { return m_editsInFlight; }

    // The order panel's edit of a line; lines that cannot be edited are ignored.
    QCoro::Task<void> handleEditCartItem(CartItem item);
    // The options panel's "Save changes" while an edit is open.
    QCoro::Task<void> handleSaveEditedCartItem();
    // Drops the edit (home, rail, brand, Back at the top, till reset). The menu stays where it is.
    void endEdit();

    // Copies a line's choices into a fresh selection. Values are matched by name, not by id: the
    // menu may have given a value a new id since the line was made.
    static void populateSelectedSideFromOrderProduct(
        SelectedSide &side, const QList<OrderProductOptionValue> &values);

Q_SIGNALS:
    // The edit began or ended.
    void editChanged();

private:
    struct Snapshot;

    QCoro::Task<void> navigateToEditTypeC(Product product, OrderProduct line, quint64 serial);
    QCoro::Task<void> navigateToEditTypeD(Product product, OrderProduct line, quint64 serial);
    // Shows the prepared level: its parents, the item whose groups are edited, the choices.
    void openLevel(QList<MenuItem> parents, MenuItem current, QHash<QString, SelectedSide> sides,
        std::optional<QString> firstSide);
    QCoro::Task<void> layPath(QList<MenuItem> steps);
    QCoro::Task<void> runSave(CartTicket ticket, Snapshot snapshot, AddProductRequest request);
    QCoro::Task<void> saveFailed(CartTicket ticket, Snapshot snapshot, std::exception_ptr failure);
    // The edit still belongs to this save.
    bool owns(const Snapshot &snapshot) const;
    // Ends the edit and leaves the options for the top of the menu.
    void finishAtRoot();
    bool isMounted() const;
    void notify(MenuNotice::Tone tone, QString text, std::chrono::milliseconds duration);
    void start(QCoro::Task<void> &&task);

    CartChain &m_chain;
    MenuNavigator &m_menu;
    CartItemEditDeps m_deps;
    std::optional<CartItem> m_editedItem;
    std::optional<qint64> m_editedQuantity;
    quint64 m_editSerial = 0; // moves on with every edit begun or ended
    QSet<QString> m_editsInFlight;
};
