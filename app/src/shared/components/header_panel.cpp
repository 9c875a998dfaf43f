/*
 * Joins three parties: the controller, which knows the facts and carries out the actions, the
 * header view, which draws them, and the screen, which hands in its settings. A refresh reads the
 * facts, builds a fresh model with its callbacks and gives it to the view; a tap runs a callback
 * into the controller. When the controller needs an answer it comes back through the HeaderUi
 * methods here, which put up a dialog and return the choice as a coroutine result. The search
 * fields belong to the panel and are only lent to the view, so they survive a redraw.
 */
#include "shared/components/header_panel.h"

#include "config/app_config.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_sheet.h"
#include "shared/components/manager_guard.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/pos_touch_picker.h"
#include "shared/components/screen_shell.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr std::chrono::milliseconds kShiftDebounce { 500 };
constexpr qreal kLinksSheetWidth = 560;
constexpr qreal kLinksSheetShare = 0.6;

// An absent time stays absent rather than turning into "0": 20 gives "20", 0 gives "0", none gives
// none.
std::optional<QString> minutesText(const std::optional<qint64> &minutes)
{
    return minutes ? std::optional<QString>(QString::number(*minutes)) : std::nullopt;
}

PosPickerTone pickerTone(StoreTimeItem::Tone tone)
{
    switch (tone) {
    case StoreTimeItem::Tone::primary:
        return PosPickerTone::primary;
    case StoreTimeItem::Tone::danger:
        return PosPickerTone::danger;
    // Neutral leaves the switch and shares the return below, which also gives any value outside
    // the enum a usable tone.
    case StoreTimeItem::Tone::neutral:
        break;
    }
    return PosPickerTone::neutral;
}

PosIcon linkIcon(QuickLink::Kind kind)
{
    switch (kind) {
    case QuickLink::Kind::kitchenDisplay:
        return PosIcon::kitchen;
    case QuickLink::Kind::collectionDisplay:
        return PosIcon::television;
    case QuickLink::Kind::deliveryMap:
        return PosIcon::map;
    // The back office shares the return below, so the function has a result for a value outside
    // the enum too.
    case QuickLink::Kind::backOffice:
        break;
    }
    return PosIcon::business;
}

// The exit question; true for "Yes".
QCoro::Task<bool> exitQuestion(QPointer<QWidget> context)
{
    // The pointer is weak because the widget may be gone by the time the question is asked; with
    // nothing to show it over, the answer is to stay.
    if (!context) {
        co_return false;
    }
    const std::function<QWidget *(PosDialogRoute *)> build = [](PosDialogRoute *route) {
        auto *no = new PosButton(QStringLiteral("No"), PosButtonKind::outline, PosButtonSize::lg);
        no->setObjectName(QStringLiteral("exitNo"));
        // The route is the connection's context, so the connection ends with the route that the
        // lambda points to.
        QObject::connect(no, &PosPressable::clicked, route, [route] { route->close(0); });
        auto *yes = new PosButton(QStringLiteral("Yes"), PosButtonKind::danger, PosButtonSize::lg);
        yes->setObjectName(QStringLiteral("exitYes"));
        QObject::connect(yes, &PosPressable::clicked, route, [route] { route->close(1); });
        PosDialogShellInputs inputs;
        inputs.title = QStringLiteral("Are you sure you want to exit?");
        inputs.actions = { no, yes };
        auto *shell = new PosDialogShell(std::move(inputs));
        shell->setObjectName(QStringLiteral("exitDialog"));
        return shell;
    };
    auto shown = pos_dialog::show(context, build, true);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // Only 1, the value of "Yes", leaves the program. "No" gives 0, and a dialog closed without a
    // value gives none; both come out as false.
    co_return answer && answer->toInt() == 1;
}

} // namespace

std::optional<PosOrderMode> orderModeOf(const std::optional<EnumValue<OrderType>> &type)
{
    if (!type) {
        return std::nullopt;
    }
    if (*type == OrderType::delivery || *type == OrderType::collection) {
        return PosOrderMode::phone;
    }
    if (*type == OrderType::tableOrder) {
        return PosOrderMode::table;
    }
    return PosOrderMode::takeaway;
}

HeaderPanel::HeaderPanel(HeaderPanelServices services, PosHeaderMode mode, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_mode(mode)
    , m_view(new PosHeaderView(this))
    , m_controller(nullptr)
{
    // The fields are filled by position, so this order must match the declaration of
    // HeaderServices. The panel keeps its own shares: it still needs the configuration, and it
    // uses the sign-in and menu search services itself.
    HeaderServices header { m_services.config, m_services.bus, m_services.store, m_services.shifts,
        m_services.newOrders, m_services.exitProcess, m_services.openUrl };
    m_controller = new HeaderController(
        std::move(header), m_mode == PosHeaderMode::settings, *this, kShiftDebounce, this);
    connect(m_controller, &HeaderController::changed, this, &HeaderPanel::refresh);
    const QPointer<HeaderPanel> self(this);
    setObjectName(QStringLiteral("headerPanel"));
    // The width hint is ignored, so the header takes the width it is given instead of forcing the
    // screen wider; the height stays at the hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    if (m_mode == PosHeaderMode::create) {
        const std::optional<QString> currency
            = m_services.config ? m_services.config->currencySymbol() : std::nullopt;
        // Without a search service the search function is empty, and the field is then built but
        // disabled.
        m_menuSearch = new HeaderMenuSearch(menuSearchOver(m_services.menuSearch),
            currency.value_or(QString()), m_services.searchOptions, this);
        // The handler is looked up at the moment of the pick, so settings passed later count
        // without connecting again. It runs as a copy, because it may replace the settings or
        // delete the panel while it runs.
        m_menuSearch->setOnPicked([self](QString categoryId, QString productId) {
            if (const auto handler = self ? self->m_settings.onProductPicked : nullptr) {
                handler(std::move(categoryId), std::move(productId));
            }
        });
        // Swapping the button for the field changes the width the view has to place, hence the
        // redraw.
        connect(m_menuSearch, &HeaderMenuSearch::shapeChanged, this, &HeaderPanel::refresh);
    }
    refresh();
}

HeaderPanel::~HeaderPanel()
{
    // The view hands the search fields back rather than delete them; they are ours.
    delete m_menuSearch;
    // A mode that did not build a field leaves its pointer null, which delete accepts. Deleting a
    // child here also takes it off its parent's list, so Qt does not free it a second time.
    delete m_orderSearch;
}

void HeaderPanel::setSettings(HeaderPanelSettings settings)
{
    m_settings = std::move(settings);
    // The field is built once, on the first settings in this mode that carry a handler, and then
    // kept, so new settings do not discard what staff have typed. If the handler is later
    // withdrawn, the field stays in memory and model() leaves it out.
    if (m_mode == PosHeaderMode::track && m_settings.onOrderSearch && !m_orderSearch) {
        const QPointer<HeaderPanel> self(this);
        m_orderSearch = buildOrderSearchField(
            PosLayout::of(this),
            [self](QString text) {
                if (const auto handler = self ? self->m_settings.onOrderSearch : nullptr) {
                    handler(std::move(text));
                }
            },
            this);
    }
    refresh();
}

// The search fields are brought to the current layout before the view gets its content, so that it
// places them at their new size.
void HeaderPanel::refresh()
{
    const PosLayout layout = PosLayout::of(this);
    if (m_menuSearch) {
        // The company's currency may come after the screen was built.
        if (m_services.config) {
            m_menuSearch->setCurrencySymbol(
                m_services.config->currencySymbol().value_or(QString()));
        }
        m_menuSearch->setPosLayout(layout);
    }
    // The cast gives null while no order search has been built, which skips the fitting.
    if (auto *field = qobject_cast<PosSearchField *>(m_orderSearch)) {
        fitOrderSearchField(field, layout);
    }
    m_view->setContent(layout, model());
}

void HeaderPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize that leaves the layout as the view already has it needs no new model; Qt's own
    // layout handles the change of width.
    if (PosLayout::of(this) != m_view->posLayout()) {
        refresh();
    }
}

PosHeaderModel HeaderPanel::model()
{
    const HeaderFacts facts = m_controller->facts();
    PosHeaderModel m;
    m.mode = m_mode;
    m.prepTime = minutesText(facts.prepMinutes);
    m.prepPaused = facts.prepPaused;
    m.deliveryTime = minutesText(facts.deliveryMinutes);
    m.deliveryPaused = facts.deliveryPaused;
    m.storeName = facts.storeName;
    m.terminalName = facts.terminalName;
    m.readerConnected = facts.readerConnected;
    m.shiftOpen = facts.shiftOpen;
    m.shiftChecking = facts.shiftChecking;
    m.hasNewOrder = facts.hasNewOrder;
    // The order mode comes from the screen's settings and not from the controller, so it changes
    // only when the screen passes new settings and the panel redraws.
    m.orderMode = orderModeOf(m_settings.orderType);
    m.onOrderMode = m_settings.onOrderModeChanged;
    if (m_mode == PosHeaderMode::create) {
        m.search = m_menuSearch;
    } else if (m_mode == PosHeaderMode::track && m_settings.onOrderSearch) {
        m.search = m_orderSearch;
    }

    // The callbacks are stored in the view's model, so they hold the controller weakly and do
    // nothing once it is gone.
    const QPointer<HeaderController> c(m_controller);
    // Turns a plain controller method into a callback without arguments.
    const auto forward = [c](void (HeaderController::*action)()) {
        return [c, action] {
            if (c) {
                (c.data()->*action)();
            }
        };
    };
    const auto pick = [c](StoreTimeKind kind) {
        return [c, kind] {
            if (c) {
                // Nobody waits for the task here: the continuation is empty, and the controller as
                // context ties it to the controller's lifetime.
                QCoro::connect(c->pickTime(kind), c.data(), [] {});
            }
        };
    };
    m.onShift = forward(&HeaderController::tapShift);
    m.onPrepTime = pick(StoreTimeKind::prep);
    m.onDeliveryTime = pick(StoreTimeKind::delivery);
    // The card reader control has no action of its own; it leads to the settings, like the button
    // below.
    m.onReader = forward(&HeaderController::openSettings);
    m.onSettings = forward(&HeaderController::openSettings);
    m.onLock = forward(&HeaderController::lock);
    m.onPrimary = forward(&HeaderController::primary);
    m.onExit = [c] {
        if (c) {
            QCoro::connect(c->confirmExit(), c.data(), [] {});
        }
    };
    m.onQuickLinks = [c] {
        if (c) {
            QCoro::connect(c->showQuickLinks(), c.data(), [] {});
        }
    };
    return m;
}

void HeaderPanel::toast(const ScreenNotice &notice)
{
    screen_shell::toast(this, notice);
}

QCoro::Task<bool> HeaderPanel::confirm(ScreenQuestion question)
{
    return screen_shell::confirm(this, std::move(question));
}

QCoro::Task<bool> HeaderPanel::requireManagerAuth(QString reason)
{
    // The user is read when the approval is asked for, so a change of user since the panel was
    // built counts.
    return manager_guard::requireManagerAuth(QPointer<QWidget>(this),
        m_services.config ? m_services.config->user() : nullptr, m_services.auth,
        std::move(reason));
}

QCoro::Task<bool> HeaderPanel::requireOpenShift(QString)
{
    // The header takes no trading action of its own.
    co_return true;
}

void HeaderPanel::showXzReads(std::optional<Shift> shift)
{
    // The screen's handler is copied before it runs: it may pass new settings at once.
    if (const auto handler = m_settings.onShowXZReads) {
        handler(std::move(shift));
    }
}

QCoro::Task<bool> HeaderPanel::askToExit()
{
    return exitQuestion(QPointer<QWidget>(this));
}

// The offer is taken by value, so it stays alive in the coroutine while the picker is open. What
// comes back is the tile's value, not its label.
QCoro::Task<std::optional<QString>> HeaderPanel::pickStoreTime(StoreTimePicker offer)
{
    QList<PosTouchPickerItem<QString>> items;
    for (const StoreTimeItem &item : offer.items) {
        PosTouchPickerItem<QString> tile;
        tile.value = item.value;
        tile.label = item.label;
        tile.tone = pickerTone(item.tone);
        items.push_back(tile);
    }
    PosTouchPickerOptions<QString> options;
    options.subtitle = offer.subtitle;
    options.footerHint = offer.hint;
    co_return co_await PosTouchPicker::show<QString>(
        this, offer.title, items, offer.selected, offer.columns, offer.tileHeight, options);
}

QCoro::Task<std::optional<int>> HeaderPanel::chooseQuickLink(QList<QuickLink> links)
{
    // The links are copied into the builder, so it does not depend on the parameter. Their order
    // is kept, since the position of a tile is the answer.
    const std::function<QWidget *(PosDialogRoute *)> build = [links](PosDialogRoute *route) {
        route->setBottomSheet(kLinksSheetWidth, kLinksSheetShare);
        QList<PosSheetLink> tiles;
        for (int i = 0; i < links.size(); ++i) {
            // Each tile captures its own copy of the index: a tap on the third tile closes the
            // route with 2, which the caller uses as the index into the list it passed.
            tiles.push_back(
                { links.at(i).label, linkIcon(links.at(i).kind), [route, i] { route->close(i); } });
        }
        auto *sheet = new PosLinkGridSheetView(
            tiles, [route] { route->close(); }, 4);
        sheet->setObjectName(QStringLiteral("quickLinks"));
        return sheet;
    };
    auto shown = pos_dialog::show(this, build, true);
    const std::optional<QVariant> chosen = co_await std::move(shown);
    // Closing without a choice has to stay apart from index 0, the first link.
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return chosen->toInt();
}
