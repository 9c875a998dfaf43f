/*
 * Walks the operator through a deal one line at a time: picks gather in m_request, while the
 * progress the menu shows lives in the navigator's state. handleApplyDeal drives each step: the
 * first binds a cart through bindCart, record stores the pick, and then the menu is refreshed for
 * the next line or, after the last one, applyDeal sends the request and finishDeal clears up.
 * m_epoch links these coroutines: finishing, dropping or reopening moves it, and code resuming
 * after a co_await compares its own copy before touching shared state. The remaining methods turn
 * progress, picks and failures into texts, panel inputs and report hints.
 */
#include "pages/create_order/state/model/deal_builder.h"

#include "pages/create_order/state/model/cart_context_patches.h"
#include "pages/create_order/state/model/cart_replaced_exception.h"
#include "pages/create_order/state/model/menu_levels.h"
#include "server/app_http_exception.h"
#include "server/cart_service.h"
#include "server/deal_service.h"
#include "server/dto/requests/cart_requests.h"
#include "server/http_client_error.h"
#include "shared/components/menu/models/menu_inputs.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"
#include "utils/money.h"

#include <nlohmann/json.hpp>

#include <QScopeGuard>

#include <algorithm>

namespace {

// Shown for a failure whose status has no text of its own, and also when the picks belong to a
// cart that is no longer current.
const QString kApplyFailed = QStringLiteral("Failed to apply deal. Please try again.");
constexpr std::chrono::milliseconds kErrorNoticeTime { 8000 };

// Compares ids only and gives -1 when the line is absent. handleApplyDeal drops the step on -1;
// halfHalfDealLineLabel passes it on, and dealLineLabel then has no label for it.
int indexOfLine(const QList<DealLine> &lines, const QString &lineId)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).id == lineId) {
            return i;
        }
    }
    return -1;
}

} // namespace

// What the cart step on the chain came to.
struct DealBuilder::Binding
{
    // Set once the queued step is past its epoch check. Still false after the enqueue, it tells
    // bindCart that no create was attempted, so a cart now on the chain may be used.
    bool ran = false;
    // The step catches its own exception and leaves it here, so the failure reaches
    // handleApplyDeal as data instead of being thrown through the chain.
    std::exception_ptr failure;
    // Filled only after the created cart has been handed over, so it describes that cart and not
    // the state the step was queued with.
    std::optional<CartTicket> ticket;
};

DealBuilder::DealBuilder(DealBuilderDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{ }

DealBuilder::~DealBuilder() = default;

void DealBuilder::attach(MenuNavigatorDeps &deps, const QPointer<DealBuilder> &builder)
{
    // The step's outcome ends here and is not passed on to the navigator.
    deps.applyDeal = [builder](MenuItem item) -> QCoro::Task<void> {
        if (builder) {
            co_await builder->handleApplyDeal(std::move(item));
        }
    };
    deps.dropDealRequest = [builder] {
        if (builder) {
            builder->dropRequest();
        }
    };
    deps.afterLoad = [builder](const QList<MenuItem> &items) {
        if (builder) {
            builder->autoOpenDealStep(items);
        }
    };
}

bool DealBuilder::loggingOn() const
{
    return m_deps.loggingEnabled ? m_deps.loggingEnabled() : utils::loggingSwitchOn();
}

// A missing navigator counts as not mounted, so callers may dereference the navigator once this
// returns true.
bool DealBuilder::isMounted() const
{
    return m_deps.navigator && m_deps.navigator->isMounted();
}

void DealBuilder::autoOpenDealStep(const QList<MenuItem> &items)
{
    if (!isMounted() || !m_deps.navigator->state().deal.selectedDeal || items.isEmpty()) {
        return;
    }
    const bool allLines = std::all_of(items.begin(), items.end(),
        [](const MenuItem &item) { return item.type == MenuItemType::dealLine; });
    if (!allLines) {
        return;
    }
    const MenuItem *open = nullptr;
    for (const MenuItem &item : items) {
        if (item.enabled && !item.dealLineSelected) {
            if (open) {
                return; // more than one line could be opened: the operator chooses
            }
            open = &item;
        }
    }
    if (!open) {
        return;
    }
    // open points into the caller's list, so the line is copied before the navigator's state is
    // changed.
    const MenuItem line = *open;
    // Side choices left from the line before must go first: handleApplyDeal sends whatever is
    // selected as options of the active line.
    m_deps.navigator->setMenuState([&line](MenuLevelState &s) {
        s.openSideId.reset();
        s.selectedSides.clear();
        s.hasSelectedSides = false;
        // After a recorded step there is no current item, so nothing is pushed and the parent
        // levels keep their depth.
        if (s.currentItem) {
            s.parentItems.append(*s.currentItem);
        }
        s.currentItem = line;
    });
    m_deps.navigator->refreshMenu();
}

// Only one step runs per epoch. If a step started at epoch 3 is still waiting when the deal is
// dropped, m_epoch becomes 4 and a new step is admitted; the old one finds the mismatch when it
// resumes. An empty m_runningEpoch never equals m_epoch.
QCoro::Task<DealStepOutcome> DealBuilder::handleApplyDeal(MenuItem item)
{
    if (!m_deps.navigator || !m_deps.chain || m_runningEpoch == m_epoch) {
        co_return DealStepOutcome::dropped; // the step still running for this deal decides
    }
    const quint64 started = m_epoch;
    m_runningEpoch = started;
    QPointer<DealBuilder> self(this);
    // Runs on each way out, exceptions included. The marker is cleared only while it is still this
    // step's, since a step of a later epoch may have put its own there during a co_await.
    const auto running = qScopeGuard([self, started] {
        if (self && self->m_runningEpoch == started) {
            self->m_runningEpoch.reset();
        }
    });
    // Comes after the check for a running step, so a second tap that is turned away does not lower
    // the flag for the first.
    if (m_deps.clearBusy) {
        m_deps.clearBusy();
    }
    // Taken as a copy because the navigator's state can change during the awaits below; the
    // position and the number of lines must come from the same moment.
    const DealProgress progress = m_deps.navigator->state().deal;
    if (!progress.selectedDeal || !progress.activeDealLine) {
        co_return DealStepOutcome::dropped;
    }
    const Deal deal = *progress.selectedDeal;
    const DealLine line = *progress.activeDealLine;
    const int position = indexOfLine(progress.dealLines, line.id);
    if (position < 0) {
        co_return DealStepOutcome::dropped;
    }
    const quint64 epoch = m_epoch;

    // The pick is read before anything is sent: an option that cannot be sent fails the step
    // before a cart is made for it.
    DealLineRequest pick;
    pick.dealLineId = line.id;
    pick.itemId = item.itemId;
    pick.isAttribute = item.type == MenuItemType::attribute;
    // A reference to live state, read only up to the first co_await.
    const MenuLevelState &menu = m_deps.navigator->state();
    if (menu.hasSelectedSides) {
        for (const SelectedSide &side : menu.selectedSides) {
            pick.options.append(side.toRequest());
        }
    }

    // The first step binds the request to the screen's cart, creating one when there is none.
    if (!m_request || !m_request->dealLines || m_request->dealLines->isEmpty()) {
        // Shared with the step queued on the chain, which keeps its own reference and can still
        // write to it if this coroutine has gone.
        const auto binding = std::make_shared<Binding>();
        const std::optional<CartTicket> bound = co_await bindCart(deal, line, epoch, binding);
        // self is tested first, because m_epoch may not be read once the builder is destroyed.
        if (!self || epoch != m_epoch) {
            co_return DealStepOutcome::dropped;
        }
        // Already reported inside the step, so only the outcome is left to give.
        if (binding->failure) {
            co_return DealStepOutcome::failed;
        }
        if (!bound || !bound->cartId) {
            co_return DealStepOutcome::dropped;
        }
        DealRequest request;
        request.orderId = *bound->cartId;
        // record dereferences dealLines, so the list has to exist even while it is empty.
        request.dealLines = QList<DealLineRequest> {};
        m_request = std::move(request);
        m_ticket = *bound;
    }

    // Must come before the test for the last line: applyDeal copies m_request and would otherwise
    // send it without this pick.
    record(line, std::move(pick), item, position);

    // Positions count from 0. In a two-line deal, position 0 gives 1 < 2 and goes on to the next
    // line; position 1 gives 2 < 2, which is false, so the deal is applied.
    if (position + 1 < progress.dealLines.size()) {
        m_deps.navigator->setMenuState([](MenuLevelState &s) {
            s.currentItem.reset();
            // The two outermost levels stay, so four parents lose the last two. With no current
            // item and activeDealLine still set, getChildItems answers with the deal's line list
            // and enables the line after the active one.
            while (s.parentItems.size() > 2) {
                s.parentItems.removeLast();
            }
        });
        m_deps.navigator->refreshMenu();
        co_return DealStepOutcome::recorded;
    }
    const DealStepOutcome outcome = co_await applyDeal(deal, epoch);
    co_return outcome;
}

// Returns the ticket of the cart already there, or queues a step that creates one. An empty result
// means that the create failed, that its cart was not adopted, or that the step was skipped and
// there is still no cart. The arguments are taken by value because they must outlive the
// suspension.
QCoro::Task<std::optional<CartTicket>> DealBuilder::bindCart(
    Deal deal, DealLine line, quint64 epoch, std::shared_ptr<Binding> binding)
{
    CartChain *chain = m_deps.chain;
    if (chain->cart()) {
        co_return chain->ticket();
    }
    QPointer<DealBuilder> self(this);
    // Read before queueing, so the cart gets the order type in force when the pick was made,
    // however long the step waits.
    const OrderType orderType = chain->context().orderType;
    // The cart is created on the chain so that it waits for an add already creating one.
    CartChain::Step step
        = [self, binding, deal, line, orderType, epoch](CartTicket ticket) -> QCoro::Task<void> {
        // The step may have waited behind others; if the deal was left meanwhile, no cart is
        // created for it.
        if (!self || epoch != self->m_epoch) {
            co_return;
        }
        binding->ran = true;
        try {
            const std::shared_ptr<CartService> carts = self->m_deps.cartService();
            CreateCartRequest request;
            request.orderTypeCode = EnumCodec<OrderType>::toCode(orderType);
            Order created = co_await carts->create(std::move(request));
            // The epoch is deliberately not part of this test: a cart created for a deal that has
            // since been left is still adopted, and the next bindCart finds it through
            // chain->cart().
            if (!self || !self->m_deps.chain->isCurrent(ticket)) {
                co_return; // the till moved on meanwhile: the cart is not adopted
            }
            // Copied first, because both branches below move the order away.
            const QString id = created.id;
            if (self->m_deps.adoptCart) {
                self->m_deps.adoptCart(std::move(created));
            } else {
                self->m_deps.chain->setCart(std::move(created));
            }
            self->m_deps.chain->setOwnDraftCartId(id);
            // Read after the cart is handed over; a ticket taken earlier would not carry the new
            // cart.
            binding->ticket = self->m_deps.chain->ticket();
        } catch (...) {
            binding->failure = std::current_exception();
        }
        if (binding->failure && self) {
            QVariantMap hint = self->hintBase(kCreateCartLocation, deal);
            hint.insert(QStringLiteral("dealLineId"), line.id);
            self->reportFailure(binding->failure, std::move(hint));
        }
    };
    co_await chain->enqueue(step);
    // A failure also returns here, with an empty ticket, which is why handleApplyDeal looks at
    // binding->failure before it looks at the ticket.
    if (!self || binding->failure || binding->ticket) {
        const std::optional<CartTicket> bound = binding->ticket; // copied: never co_return *ptr
        co_return bound;
    }
    if (!binding->ran && self->m_deps.chain->cart()) {
        // Overtaken by an add that created the cart meanwhile: the deal goes on that cart.
        co_return self->m_deps.chain->ticket();
    }
    co_return std::nullopt;
}

// Needs m_request with a dealLines list. A repeated pick overwrites the old one in place, so picks
// keep the order of completedDealLines, which dealStepSummaries relies on when it pairs the two by
// index.
void DealBuilder::record(
    const DealLine &line, DealLineRequest pick, const MenuItem &item, int position)
{
    QList<DealLineRequest> &picks = *m_request->dealLines;
    const auto same = [&line](const DealLineRequest &r) { return r.dealLineId == line.id; };
    const auto found = std::find_if(picks.begin(), picks.end(), same);
    if (found != picks.end()) {
        *found = std::move(pick);
    } else {
        picks.append(std::move(pick));
    }
    // Only a size picked for the first line of a half-and-half deal counts. Its name is what
    // getChildItems later compares with the sizes of the second half.
    const bool firstHalf = m_deps.navigator->state().deal.selectedDeal
        && m_deps.navigator->state().deal.selectedDeal->code == kHalfHalf && position == 0
        && item.type == MenuItemType::attribute;
    const QString size = item.name;
    m_deps.navigator->setMenuState([&line, firstHalf, &size](MenuLevelState &s) {
        QList<DealLine> &done = s.deal.completedDealLines;
        const bool already = std::any_of(
            done.begin(), done.end(), [&line](const DealLine &l) { return l.id == line.id; });
        // Choosing a line again must not list it twice, or the completed lines would outnumber the
        // picks.
        if (!already) {
            done.append(line);
        }
        if (firstHalf) {
            s.deal.firstHalfAttributeName = size;
        }
    });
}

// Sends the collected picks and ends the deal on success. Request, ticket and context are copied
// up front, since dropRequest or reopenDealLine can change the members while the server is
// answering.
QCoro::Task<DealStepOutcome> DealBuilder::applyDeal(Deal deal, quint64 epoch)
{
    QPointer<DealBuilder> self(this);
    const DealRequest request = *m_request;
    const CartTicket ticket = m_ticket;
    const OrderContext context = m_deps.chain->context();
    if (!m_deps.chain->isCurrent(ticket) || !ticket.cartId) {
        // The cart the picks were made for is no longer this screen's: sending would put the
        // deal on another order. Reopening the first step binds the cart now shown.
        utils::logWarning(QStringLiteral("Deal not applied: its cart is no longer the screen's"),
            { { QStringLiteral("dealId"), deal.id } });
        if (isMounted()) {
            Q_EMIT notice(
                MenuNotice { MenuNotice::Tone::error, kApplyFailed, kErrorNoticeTime, true });
        }
        co_return DealStepOutcome::failed;
    }
    std::exception_ptr failure;
    try {
        const std::shared_ptr<DealService> deals = m_deps.dealService();
        const std::shared_ptr<CartService> carts = m_deps.cartService();
        Order applied = co_await deals->applyDeal(request, deal.id);
        // A stale ticket is treated like a left deal: the answer is for a cart this screen no
        // longer shows, so neither the menu nor the chain is touched.
        if (!self || epoch != m_epoch || !m_deps.chain->isCurrent(ticket)) {
            co_return DealStepOutcome::dropped;
        }
        // Placed before the context is attached, so an exception from here goes to the outer catch
        // and that order is not patched.
        CartReplacedException::ensureSameOrder(applied, *ticket.cartId, kApplyDealLocation);
        // Kept apart from the outer failure: the deal is already on the cart, and reporting the
        // step as failed would invite staff to apply it twice. When the patch throws, applied
        // still holds the deal service's answer, and that cart is the one passed on.
        std::exception_ptr patchFailure;
        try {
            applied = co_await cart_context::attachOrderContext(*carts, applied, context.customer,
                context.orderDate, context.orderType, context.orderSourceCode, context.tableId);
        } catch (...) {
            patchFailure = std::current_exception();
        }
        if (!self || epoch != m_epoch) {
            co_return DealStepOutcome::dropped;
        }
        // The deal is on the server's cart either way; a late answer is not adopted.
        finishDeal(m_deps.chain->isCurrent(ticket) ? std::optional<Order>(std::move(applied))
                                                   : std::nullopt);
        if (patchFailure) {
            utils::logError(patchFailure);
        }
        co_return DealStepOutcome::applied;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that arrives after the deal was left is dropped without a log entry or notice.
    if (!self || epoch != m_epoch) {
        co_return DealStepOutcome::dropped;
    }
    const QString text = applyErrorText(failure);
    QVariantMap hint = hintBase(kApplyDealLocation, deal);
    hint.insert(QStringLiteral("customerId"),
        context.customer && context.customer->id ? QVariant(*context.customer->id) : QVariant());
    hint.insert(
        QStringLiteral("tableId"), context.tableId ? QVariant(*context.tableId) : QVariant());
    // Building the JSON text can throw; the hint then carries an empty value and the original
    // failure is still logged and reported.
    try {
        hint.insert(QStringLiteral("dealRequest"), QString::fromStdString(request.toJson().dump()));
    } catch (...) {
        hint.insert(QStringLiteral("dealRequest"), QVariant());
    }
    hint.insert(QStringLiteral("errorMessage"), text);
    // Staff read the text chosen by status rather than the failure's own.
    utils::logError(failure, utils::LogErrorOptions().withoutToast());
    if (loggingOn()) {
        utils::reportException(failure, platform::ReportLevel::Error, {}, hint);
    }
    if (isMounted()) {
        Q_EMIT notice(MenuNotice { MenuNotice::Tone::error, text, kErrorNoticeTime, true });
    }
    co_return DealStepOutcome::failed;
}

// Request, ticket and epoch are reset before the navigator or the chain is called, so code they
// trigger already sees the deal as over. Without a cart only the menu is reset.
void DealBuilder::finishDeal(std::optional<Order> cart)
{
    m_request.reset();
    m_ticket = {};
    ++m_epoch;
    // With neither a current item nor an active deal line left, getChildItems loads the root level
    // of deals and categories.
    m_deps.navigator->setMenuState([](MenuLevelState &s) {
        s.currentItem.reset();
        s.parentItems.clear();
        s.deal = DealProgress {};
        s.selectedSides.clear();
        s.hasSelectedSides = false;
        s.openSideId.reset();
    });
    if (cart) {
        if (m_deps.adoptCart) {
            m_deps.adoptCart(std::move(*cart));
        } else {
            m_deps.chain->setCart(std::move(*cart));
        }
    }
    m_deps.navigator->refreshMenu();
}

// Goes back to one line and forgets its pick and the later ones. With three picks, reopening
// position 1 keeps only the first pick and makes the second line active.
void DealBuilder::reopenDealLine(int position)
{
    if (!isMounted()) {
        return;
    }
    const DealProgress &progress = m_deps.navigator->state().deal;
    if (!progress.selectedDeal || position < 0 || position >= progress.dealLines.size()) {
        return;
    }
    // A pick still on its way belongs to the steps being dropped.
    ++m_epoch;
    if (m_request && m_request->dealLines) {
        QList<DealLineRequest> &picks = *m_request->dealLines;
        // Reopening position 0 empties the list, and handleApplyDeal takes an empty list as a
        // first step, so the cart is bound afresh.
        while (picks.size() > position) {
            picks.removeLast();
        }
    }
    // progress refers to live state that the lambda below edits, so the line and its menu item are
    // made beforehand.
    const DealLine line = progress.dealLines.at(position);
    const MenuItem item = MenuItem::fromDealLine(
        line, MenuLevels::dealLineLabel(progress.selectedDeal, position), true);
    m_deps.navigator->setMenuState([position, &line, &item](MenuLevelState &s) {
        while (s.deal.completedDealLines.size() > position) {
            s.deal.completedDealLines.removeLast();
        }
        // The size chosen for the first half no longer holds once that half is picked again; kept,
        // it could narrow the second half to the wrong size.
        if (position == 0) {
            s.deal.firstHalfAttributeName.reset();
        }
        s.selectedSides.clear();
        s.hasSelectedSides = false;
        s.openSideId.reset();
        while (s.parentItems.size() > 2) {
            s.parentItems.removeLast();
        }
        s.deal.activeDealLine = line;
        s.currentItem = item;
    });
    m_deps.navigator->refreshMenu();
}

// Only navigates. The request is left alone here and is cleared by dropRequest, which the
// navigator reaches through its dropDealRequest hook.
void DealBuilder::cancelDeal()
{
    if (!m_deps.navigator) {
        return;
    }
    for (const MenuItem &entry : m_deps.navigator->state().rootItems) {
        if (entry.type == MenuItemType::deals) {
            // Copied because entry refers into rootItems, which the tap may cause to be replaced.
            const MenuItem deals = entry;
            m_deps.navigator->onRailTap(deals);
            return;
        }
    }
    m_deps.navigator->onHomeTap();
}

void DealBuilder::dropRequest()
{
    m_request.reset();
    m_ticket = {};
    // Besides making late answers stale, this lets a new step start while the old one is still
    // waiting.
    ++m_epoch;
}

// The result has one entry per completed line, in order. A line without a matching pick gets an
// empty text instead of being skipped, so indexes still line up with the steps.
QStringList DealBuilder::dealStepSummaries() const
{
    QStringList out;
    if (!m_deps.navigator) {
        return out;
    }
    const QList<DealLine> &done = m_deps.navigator->state().deal.completedDealLines;
    for (int i = 0; i < done.size(); ++i) {
        std::optional<QString> text;
        if (m_request && m_request->dealLines && i < m_request->dealLines->size()) {
            text = describe(m_request->dealLines->at(i), done.at(i));
        }
        out.append(text.value_or(QString()));
    }
    return out;
}

// A size pick is looked up among the attributes of the line's products and a plain pick among the
// products themselves, so an id is never compared with the wrong kind. A size "Large" of product
// "Pizza" reads "Pizza · Large".
std::optional<QString> DealBuilder::describe(const DealLineRequest &pick, const DealLine &line)
{
    for (const Product &product : line.products) {
        if (!pick.isAttribute) {
            if (product.id == pick.itemId) {
                return product.name;
            }
            continue;
        }
        for (const ProductAttribute &attribute :
            product.productAttributes.value_or(QList<ProductAttribute> {})) {
            if (attribute.id == pick.itemId) {
                return product.name + QStringLiteral(" · ") + attribute.name;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> DealBuilder::splitChargeText() const
{
    if (!m_deps.navigator) {
        return std::nullopt;
    }
    const std::optional<Deal> &deal = m_deps.navigator->state().deal.selectedDeal;
    // An unset, zero or negative charge gives no text.
    if (!deal || deal->code != kHalfHalf || !deal->splitProductsCharge
        || !(*deal->splitProductsCharge > 0)) {
        return std::nullopt;
    }
    const std::optional<QString> configured
        = m_deps.currencySymbol ? m_deps.currencySymbol() : std::nullopt;
    return QStringLiteral("+ %1 split charge")
        .arg(money::format(
            money::symbolOr(configured), money::fromDecimal(*deal->splitProductsCharge)));
}

std::optional<QString> DealBuilder::halfHalfDealLineLabel(const DealLine &line) const
{
    if (!m_deps.navigator) {
        return std::nullopt;
    }
    const DealProgress &progress = m_deps.navigator->state().deal;
    return MenuLevels::dealLineLabel(
        progress.selectedDeal, indexOfLine(progress.dealLines, line.id));
}

// Without a navigator the inputs are left as they were. The callbacks change the builder, hence
// the const_cast in this const method, and they hold a QPointer because the inputs may outlive it.
void DealBuilder::fillInputs(MenuInputs &inputs) const
{
    if (!m_deps.navigator) {
        return;
    }
    const DealProgress &progress = m_deps.navigator->state().deal;
    inputs.deal = progress.selectedDeal;
    inputs.dealLines = progress.dealLines;
    inputs.completedDealLines = progress.completedDealLines;
    inputs.currentDealLine = progress.activeDealLine;
    inputs.dealStepSummaries = dealStepSummaries();
    inputs.halfSizeLabel = progress.firstHalfAttributeName;
    inputs.splitChargeText = splitChargeText();
    const QPointer<DealBuilder> self(const_cast<DealBuilder *>(this));
    inputs.onCancelDeal = [self] {
        if (self) {
            self->cancelDeal();
        }
    };
    inputs.onReopenDealLine = [self](int position) {
        if (self) {
            self->reopenDealLine(position);
        }
    };
}

// Rethrows to sort the failure by type, so the pointer must not be null. A NonIgnoredError is
// unwrapped by recursion: one holding an HttpClientError with status 409 gives 409. Failures
// without a known status give no value.
std::optional<int> DealBuilder::failureStatus(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientError &e) {
        return e.statusCode();
    } catch (const ApiException &e) {
        return e.transportError() ? e.transportError()->statusCode() : std::nullopt;
    } catch (const UnauthorizedException &) {
        return 401;
    } catch (const ForbiddenException &) {
        return 403;
    } catch (const NotFoundException &) {
        return 404;
    } catch (const ServerException &) {
        return 500;
    } catch (const NonIgnoredError &e) {
        return failureStatus(e.error());
    } catch (...) {
        return std::nullopt;
    }
}

// No status becomes 0 and lands in the default branch, as does a status not listed: 502 gets the
// generic text, not the one for 500.
QString DealBuilder::applyErrorText(const std::exception_ptr &failure)
{
    switch (failureStatus(failure).value_or(0)) {
    case 401:
        return QStringLiteral("Session expired. Please login again.");
    case 403:
        return QStringLiteral("You do not have permission to perform this action.");
    case 404:
        return QStringLiteral("Deal not found. Please try again.");
    case 409:
        return QStringLiteral("Conflict detected. Please refresh and try again.");
    case 500:
        return QStringLiteral("Server error. Please try again later.");
    default:
        return kApplyFailed;
    }
}

// The fields inserted here replace entries of the same name from reportContext. Without a chain
// the order type falls back to takeAway.
QVariantMap DealBuilder::hintBase(const QString &location, const Deal &deal) const
{
    QVariantMap hint = m_deps.reportContext ? m_deps.reportContext() : QVariantMap {};
    hint.insert(QStringLiteral("location"), location);
    hint.insert(QStringLiteral("orderType"),
        EnumCodec<OrderType>::text(
            m_deps.chain ? m_deps.chain->context().orderType : OrderType::takeAway));
    hint.insert(QStringLiteral("dealId"), deal.id);
    return hint;
}

// Used for a failed cart creation. Unlike applyDeal it logs without the withoutToast option and
// emits no notice of its own.
void DealBuilder::reportFailure(const std::exception_ptr &failure, QVariantMap hint) const
{
    utils::logError(failure);
    if (loggingOn()) {
        utils::reportException(failure, platform::ReportLevel::Error, {}, hint);
    }
}
