#include "shared/components/header_panel.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "services/diagnostics/prefs_diag_store.h"
#include "services/shift_status_service.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_sheet.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/manager_guard.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/pos_touch_picker.h"
#include "shared/header/card_reader_state.h"
#include "shared/header/exit_flow.h"
#include "shared/header/quick_links.h"
#include "shared/new_order_controller.h"
#include "shared/services/broadcast_service.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"
#include "utils/logging.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kXzReason = QStringLiteral("Access XZ Reads");
constexpr qreal kLinksSheetWidth = 560;
constexpr qreal kLinksSheetShare = 0.6;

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
    case QuickLink::Kind::backOffice:
        break;
    }
    return PosIcon::business;
}

// The exit question; true for "Yes".
QCoro::Task<bool> askToExit(QPointer<QWidget> context)
{
    if (!context) {
        co_return false;
    }
    const std::function<QWidget *(PosDialogRoute *)> build = [](PosDialogRoute *route) {
        auto *no = new PosButton(QStringLiteral("No"), PosButtonKind::outline, PosButtonSize::lg);
        no->setObjectName(QStringLiteral("exitNo"));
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
    co_return answer && answer->toInt() == 1;
}

// The shift state read again; unknown without the service. (Free functions: the coroutines
// keep their own copies of what they use, whatever happens to the gate's actions.)
QCoro::Task<ShiftStatus> refreshShift(std::shared_ptr<ShiftStatusService> shifts)
{
    if (!shifts) {
        co_return ShiftStatus::unknownStatus();
    }
    co_return co_await shifts->refresh();
}

// A manager's PIN before the reads of an open shift.
// A signed-in manager goes straight in; anyone else is asked for a manager's PIN.
QCoro::Task<bool> managerApproves(QPointer<QWidget> context, std::shared_ptr<const User> signedIn,
    std::shared_ptr<AuthService> auth)
{
    if (!context) {
        co_return false;
    }
    co_return co_await manager_guard::requireManagerAuth(
        std::move(context), std::move(signedIn), std::move(auth), kXzReason);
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
    , m_xzReads(nullptr)
{
    const QPointer<HeaderPanel> self(this);
    XzReadsGate::Actions xz;
    const std::shared_ptr<ShiftStatusService> shifts = m_services.shifts;
    xz.refresh = [shifts] { return refreshShift(shifts); };
    const std::shared_ptr<AuthService> auth = m_services.auth;
    const std::shared_ptr<AppConfig> config = m_services.config;
    xz.managerApproves = [self, config, auth] {
        return managerApproves(self.data(), config ? config->user() : nullptr, auth);
    };
    // The screen's handlers are copied before they run: one may pass new settings at once.
    xz.showReads = [self](std::optional<Shift> shift) {
        if (const auto handler = self ? self->m_settings.onShowXZReads : nullptr) {
            handler(std::move(shift));
        }
    };
    xz.showError = [self](QString text) {
        if (self) {
            PosToast::error(self.data(), text);
        }
    };
    m_xzReads = new XzReadsGate(std::move(xz), std::chrono::milliseconds(500), this);
    connect(m_xzReads, &XzReadsGate::busyChanged, this, &HeaderPanel::refresh);
    setObjectName(QStringLiteral("headerPanel"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    if (m_mode == PosHeaderMode::create) {
        const std::optional<QString> currency
            = m_services.config ? m_services.config->currencySymbol() : std::nullopt;
        m_menuSearch = new HeaderMenuSearch(menuSearchOver(m_services.menuSearch),
            currency.value_or(QString()), m_services.searchOptions, this);
        m_menuSearch->setOnPicked([self](QString categoryId, QString productId) {
            if (const auto handler = self ? self->m_settings.onProductPicked : nullptr) {
                handler(std::move(categoryId), std::move(productId));
            }
        });
        connect(m_menuSearch, &HeaderMenuSearch::shapeChanged, this, &HeaderPanel::refresh);
    }
    if (m_services.shifts) {
        connect(m_services.shifts.get(), &ShiftStatusService::statusChanged, this,
            &HeaderPanel::refresh);
    }
    if (m_services.newOrders) {
        // Queued: the primary button lowers the flag while its own press is still running.
        connect(m_services.newOrders.get(), &FlagController::flagChanged, this,
            &HeaderPanel::refresh, Qt::QueuedConnection);
    }
    refresh();
}

HeaderPanel::~HeaderPanel()
{
    // The view hands the search fields back rather than delete them; they are ours.
    delete m_menuSearch;
    delete m_orderSearch;
}

void HeaderPanel::setSettings(HeaderPanelSettings settings)
{
    m_settings = std::move(settings);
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
    if (auto *field = qobject_cast<PosSearchField *>(m_orderSearch)) {
        fitOrderSearchField(field, layout);
    }
    m_view->setContent(layout, model());
}

void HeaderPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (PosLayout::of(this) != m_view->posLayout()) {
        refresh();
    }
}

PosHeaderModel HeaderPanel::model()
{
    PosHeaderModel m;
    m.mode = m_mode;
    const std::shared_ptr<TerminalDetails> terminal
        = m_services.config ? m_services.config->terminalDetails() : nullptr;
    if (terminal && terminal->store) {
        const Store &store = *terminal->store;
        m.prepTime = minutesText(store.collectionTimeEta);
        m.prepPaused = store.collectionTempDisabled.value_or(false);
        m.deliveryTime = minutesText(store.deliveryTimeEta);
        m.deliveryPaused = store.deliveryTempDisabled.value_or(false);
        m.storeName = store.name;
    }
    if (terminal) {
        m.terminalName = terminal->name;
    }
    if (m_services.config) {
        m.readerConnected = cardReaderConnected(m_services.config->cardReaderSelection(), false);
    }
    m.shiftOpen = m_services.shifts && m_services.shifts->availability() == ShiftAvailability::open;
    m.orderMode = orderModeOf(m_settings.orderType);
    m.onOrderMode = m_settings.onOrderModeChanged;
    if (m_mode == PosHeaderMode::create) {
        m.search = m_menuSearch;
    } else if (m_mode == PosHeaderMode::track && m_settings.onOrderSearch) {
        m.search = m_orderSearch;
    }
    m.hasNewOrder = m_mode != PosHeaderMode::settings && m_services.newOrders
        && m_services.newOrders->hasNewOrder();

    const QPointer<HeaderPanel> self(this);
    const auto publish = [self](BroadcastMessage message) {
        return [self, message] {
            if (self && self->m_services.bus) {
                self->m_services.bus->broadcast(message);
            }
        };
    };
    const auto pick = [self](StoreTimeKind kind) {
        return [self, kind] {
            if (self) {
                QCoro::connect(self->pickTime(kind), self.data(), [] {});
            }
        };
    };
    m.shiftChecking = m_xzReads && m_xzReads->busy();
    m.onShift = [self] {
        if (self && self->m_xzReads) {
            self->m_xzReads->tap();
        }
    };
    m.onPrepTime = pick(StoreTimeKind::prep);
    m.onDeliveryTime = pick(StoreTimeKind::delivery);
    m.onReader = publish(BroadcastMessage::toggleSettings);
    m.onSettings = publish(BroadcastMessage::toggleSettings);
    m.onLock = publish(BroadcastMessage::lock);
    if (m_mode == PosHeaderMode::settings) {
        m.onPrimary = publish(BroadcastMessage::toggleSettings);
    } else {
        m.onPrimary = [self] {
            if (!self) {
                return;
            }
            // Going to the hub (or back) is how staff see the new web order.
            const auto bus = self->m_services.bus;
            if (const auto newOrders = self->m_services.newOrders) {
                newOrders->setHasNewOrder(false);
            }
            if (bus) {
                bus->broadcast(BroadcastMessage::toggleOrderHub);
            }
        };
    }
    m.onExit = [self] {
        if (self) {
            QCoro::connect(self->confirmExit(), self.data(), [] {});
        }
    };
    m.onQuickLinks = [self] {
        if (self) {
            QCoro::connect(self->showQuickLinks(), self.data(), [] {});
        }
    };
    return m;
}

QCoro::Task<void> HeaderPanel::pickTime(StoreTimeKind kind)
{
    const PosHeaderModel current = model();
    const bool prep = kind == StoreTimeKind::prep;
    const std::optional<QString> minutes = prep ? current.prepTime : current.deliveryTime;
    const StoreTimePicker offer = storeTimePicker(kind,
        minutes ? std::optional<qint64>(minutes->toLongLong()) : std::nullopt,
        prep ? current.prepPaused : current.deliveryPaused);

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

    const QPointer<HeaderPanel> self(this);
    const std::optional<QString> choice = co_await PosTouchPicker::show<QString>(
        this, offer.title, items, offer.selected, offer.columns, offer.tileHeight, options);
    if (!choice || !self || !m_services.store) {
        co_return;
    }
    StoreTimesUpdater updater(m_services.store, m_services.config);
    const QString outcome = co_await updater.apply(kind, *choice);
    if (!self) {
        co_return;
    }
    if (outcome == StoreTimesUpdater::kUpdated) {
        PosToast::success(this, outcome);
    } else {
        PosToast::error(this, outcome);
    }
    refresh();
}

QCoro::Task<void> HeaderPanel::confirmExit()
{
    const QPointer<HeaderPanel> self(this);
    ExitSteps steps;
    steps.ask = [self] { return askToExit(self.data()); };
    // A store of its own: the mark must not wait for anything the screens hold.
    const auto diag = std::make_shared<PrefsDiagStore>(
        m_services.config ? m_services.config->preferences() : nullptr);
    steps.markCleanShutdown = [diag] { return diag->markCleanShutdown(); };
    steps.exitProcess = m_services.exitProcess ? m_services.exitProcess : quitApplication;
    co_await ::confirmExit(std::move(steps));
}

QCoro::Task<void> HeaderPanel::showQuickLinks()
{
    const QList<QuickLink> links
        = quickLinks(m_services.config ? m_services.config->apiUrl() : QString());
    const std::function<QWidget *(PosDialogRoute *)> build = [links](PosDialogRoute *route) {
        route->setBottomSheet(kLinksSheetWidth, kLinksSheetShare);
        QList<PosSheetLink> tiles;
        for (int i = 0; i < links.size(); ++i) {
            tiles.push_back(
                { links.at(i).label, linkIcon(links.at(i).kind), [route, i] { route->close(i); } });
        }
        auto *sheet = new PosLinkGridSheetView(
            tiles, [route] { route->close(); }, 4);
        sheet->setObjectName(QStringLiteral("quickLinks"));
        return sheet;
    };
    const QPointer<HeaderPanel> self(this);
    auto shown = pos_dialog::show(this, build, true);
    const std::optional<QVariant> chosen = co_await std::move(shown);
    if (!self || !chosen) {
        co_return;
    }
    const int index = chosen->toInt();
    if (index >= 0 && index < links.size()) {
        openLink(links.at(index).address);
    }
}

void HeaderPanel::openLink(const QString &address)
{
    const QUrl url(address);
    const bool opened
        = m_services.openUrl ? m_services.openUrl(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        try {
            throw std::runtime_error(quickLinkFailure(address).toStdString());
        } catch (...) {
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
    }
}
