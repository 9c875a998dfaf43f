#pragma once

#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "server/dto/requests/deal_request.h"
#include "shared/components/menu/models/menu_item.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CartService;
class DealService;
struct MenuInputs;

// How one chosen deal step came out.
enum class DealStepOutcome {
    recorded, // the step is in the deal request; the next step opens
    applied, // it was the last step: the deal is on the cart and the menu is back at the root
    failed, // the server refused or could not be reached; staff were told
    dropped, // overtaken (the deal was left, the cart replaced or another step still running)
};

// What the deal builder borrows from the order-taking screen.
struct DealBuilderDeps
{
    MenuNavigator *navigator = nullptr; // the menu levels and the deal progress they show
    CartChain *chain = nullptr; // the cart, its generation and the order context
    std::function<std::shared_ptr<CartService>()> cartService;
    std::function<std::shared_ptr<DealService>()> dealService;
    std::function<std::optional<QString>()> currencySymbol; // none: "£"
    // Lowers the menu's busy flag (the options panel's Add waits on it).
    std::function<void()> clearBusy;
    // The terminal's "enable_logging": failures are then reported with their hint too. None:
    // the application's logging switch.
    std::function<bool()> loggingEnabled;
    // "terminalId", "storeId", "storeName" for the failure hints.
    std::function<QVariantMap()> reportContext;
    // Hands a cart the server answered with to the screen's owner; none: the chain's setCart.
    std::function<void(Order)> adoptCart;
};

// The deal being built on the order-taking screen. Each deal line is one step: the operator picks
// one product (or size) per line in order, the picks are collected into one deal application,
// and the last pick sends it; the server answers with the cart holding the deal.
//
// The menu side of the deal (selected deal, lines, active and completed lines, the first half's
// size) lives in the navigator's DealProgress so that the menu levels load from it; this class
// keeps the request and changes the progress through the navigator.
//
// A step is recorded only once the server accepted what it needed (the cart at the first step),
// and choosing a line again replaces that line's pick. The request remembers the cart and the
// cart generation it was made for: an answer that arrives after the deal was left or the cart
// replaced is dropped, never adopted. Widget-free; lives as long as the screen.
class DealBuilder : public QObject
{
    Q_OBJECT

public:
    static inline const QString kHalfHalf = QStringLiteral("half_half");
    static inline const QString kCreateCartLocation
        = QStringLiteral("_handleApplyDeal - Create Cart");
    static inline const QString kApplyDealLocation
        = QStringLiteral("_handleApplyDeal - Apply Deal");

    explicit DealBuilder(DealBuilderDeps deps, QObject *parent = nullptr);
    ~DealBuilder() override;

    // Fills the navigator's deal hooks (applyDeal, dropDealRequest, afterLoad) with this builder
    // (they do nothing once it is gone). The navigator is made with those hooks, so it is handed
    // to the builder afterwards.
    static void attach(MenuNavigatorDeps &deps, const QPointer<DealBuilder> &builder);
    void setNavigator(MenuNavigator *navigator) { m_deps.navigator = navigator; }

    // The deal application being put together; none before the first step.
    const std::optional<DealRequest> &dealRequest() const { return m_request; }
    // The cart the request was made for.
    const CartTicket &requestTicket() const { return m_ticket; }
    bool isStepRunning() const { return m_runningEpoch == m_epoch; }

    // Opens the only line that can be filled when the level just loaded is a deal's line list.
    void autoOpenDealStep(const QList<MenuItem> &items);
    // Records the chosen product or size, with the current option choices, as the active line's
    // step; the last line applies the deal.
    QCoro::Task<DealStepOutcome> handleApplyDeal(MenuItem item);
    // Shows a filled line's products again; every later line has to be filled again.
    void reopenDealLine(int position);
    // Leaves the deal: back to the list of deals when the rail has it, else home.
    void cancelDeal();
    // Forgets the request (the navigator dropped the deal); answers still on their way are
    // dropped.
    void dropRequest();

    // One text per filled step ("" when the pick is not among the line's products).
    QStringList dealStepSummaries() const;
    // "+ £1.50 split charge" for a half-and-half deal with a split charge above 0.
    std::optional<QString> splitChargeText() const;
    // "First half" / "Second half" for the first two lines of a half-and-half deal.
    std::optional<QString> halfHalfDealLineLabel(const DealLine &line) const;

    // The deal fields and actions of the menu panel's inputs.
    void fillInputs(MenuInputs &inputs) const;

    // The text staff read when applying failed: by the answer's status, else the generic one.
    static QString applyErrorText(const std::exception_ptr &failure);
    static std::optional<int> failureStatus(const std::exception_ptr &failure);
    // A pick described against its line: the product's name, or "<product> · <size>".
    static std::optional<QString> describe(const DealLineRequest &pick, const DealLine &line);

Q_SIGNALS:
    // A message for the snack bar (the application's failure texts).
    void notice(const MenuNotice &notice);

private:
    struct Binding;

    QCoro::Task<std::optional<CartTicket>> bindCart(
        Deal deal, DealLine line, quint64 epoch, std::shared_ptr<Binding> binding);
    QCoro::Task<DealStepOutcome> applyDeal(Deal deal, quint64 epoch);
    void record(const DealLine &line, DealLineRequest pick, const MenuItem &item, int position);
    void finishDeal(std::optional<Order> cart);
    void reportFailure(const std::exception_ptr &failure, QVariantMap hint) const;
    QVariantMap hintBase(const QString &location, const Deal &deal) const;
    bool isMounted() const;
    bool loggingOn() const;

    DealBuilderDeps m_deps;
    std::optional<DealRequest> m_request;
    CartTicket m_ticket;
    quint64 m_epoch = 0; // moves whenever the deal is left, so late answers are dropped
    std::optional<quint64> m_runningEpoch; // the deal whose step is running
};
