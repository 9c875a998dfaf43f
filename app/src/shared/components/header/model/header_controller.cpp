/*
 * Gathers what the header shows about store times, terminal, card reader, shift and new orders,
 * and carries out its taps. facts() builds a fresh snapshot on each call, and changed announces
 * that an earlier one may be out of date. Taps become broadcasts, go through XzReadsGate, or run
 * as coroutines that put questions to the user through HeaderUi. A coroutine that needs the
 * controller after a wait first tests a QPointer to it, because the header may be gone by then.
 */
#include "shared/components/header/model/header_controller.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "services/diagnostics/prefs_diag_store.h"
#include "services/shift_status_service.h"
#include "shared/components/header/model/header_ui_port.h"
#include "shared/header/card_reader_state.h"
#include "shared/header/exit_flow.h"
#include "shared/header/quick_links.h"
#include "shared/header/xz_reads_gate.h"
#include "shared/new_order_controller.h"
#include "shared/services/broadcast_service.h"
#include "utils/logging.h"

#include <QDesktopServices>
#include <QPointer>

#include <stdexcept>

namespace {

constexpr std::chrono::milliseconds kSuccessShownFor { 3000 };
constexpr std::chrono::milliseconds kFailureShownFor { 8000 };

// The shift state read again; unknown without the service. (A free function: the coroutine
// keeps its own copy of the service, whatever happens to the gate's actions.)
QCoro::Task<ShiftStatus> refreshShift(std::shared_ptr<ShiftStatusService> shifts)
{
    if (!shifts) {
        co_return ShiftStatus::unknownStatus();
    }
    co_return co_await shifts->refresh();
}

// A manager's PIN before the reads of an open shift (a signed-in manager goes straight in), and
// the exit question: asked only while the header that wants them is there.
QCoro::Task<bool> managerApproves(QPointer<QObject> owner, HeaderUi *ui, QString reason)
{
    // ui is a plain pointer and cannot tell whether its target still exists, so the owner is
    // tested first. A missing owner counts as a refusal.
    if (!owner) {
        co_return false;
    }
    QCoro::Task<bool> asked = ui->requireManagerAuth(std::move(reason));
    co_return co_await std::move(asked);
}

QCoro::Task<bool> askToExit(QPointer<QObject> owner, HeaderUi *ui)
{
    if (!owner) {
        co_return false;
    }
    QCoro::Task<bool> asked = ui->askToExit();
    co_return co_await std::move(asked);
}

} // namespace

HeaderController::HeaderController(HeaderServices services, bool onSettings, HeaderUi &ui,
    std::chrono::milliseconds shiftDebounce, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_onSettings(onSettings)
    , m_ui(ui)
    , m_xzReads(nullptr)
{
    // The gate's actions can be called after a wait, so they capture this guarded pointer instead
    // of a bare this.
    const QPointer<HeaderController> self(this);
    XzReadsGate::Actions xz;
    const std::shared_ptr<ShiftStatusService> shifts = m_services.shifts;
    xz.refresh = [shifts] { return refreshShift(shifts); };
    HeaderUi *port = &m_ui;
    xz.managerApproves = [self, port] { return managerApproves(self.data(), port, kXzReason); };
    xz.showReads = [self](std::optional<Shift> shift) {
        if (self) {
            self->m_ui.showXzReads(std::move(shift));
        }
    };
    xz.showError = [self](QString text) {
        if (self) {
            self->m_ui.toast({ ScreenNotice::Tone::error, std::move(text), kFailureShownFor });
        }
    };
    m_xzReads = new XzReadsGate(std::move(xz), shiftDebounce, this);
    // The gate's busy state is part of facts() as shiftChecking, so a change of it makes the
    // snapshot stale.
    connect(m_xzReads, &XzReadsGate::busyChanged, this, &HeaderController::changed);
    if (m_services.shifts) {
        connect(m_services.shifts.get(), &ShiftStatusService::statusChanged, this,
            &HeaderController::changed);
    }
    if (m_services.newOrders) {
        // Queued: the primary button lowers the flag while its own press is still running.
        connect(m_services.newOrders.get(), &FlagController::flagChanged, this,
            &HeaderController::changed, Qt::QueuedConnection);
    }
}

HeaderFacts HeaderController::facts() const
{
    HeaderFacts f;
    const std::shared_ptr<TerminalDetails> terminal
        = m_services.config ? m_services.config->terminalDetails() : nullptr;
    // Without a terminal or its store the fields keep their HeaderFacts defaults. A pause flag
    // that is not set counts as not paused.
    if (terminal && terminal->store) {
        const Store &store = *terminal->store;
        f.prepMinutes = store.collectionTimeEta;
        f.prepPaused = store.collectionTempDisabled.value_or(false);
        f.deliveryMinutes = store.deliveryTimeEta;
        f.deliveryPaused = store.deliveryTempDisabled.value_or(false);
        f.storeName = store.name;
    }
    if (terminal) {
        f.terminalName = terminal->name;
    }
    if (m_services.config) {
        f.readerConnected = cardReaderConnected(m_services.config->cardReaderSelection(), false);
    }
    // A missing service or any availability other than open, unknown included, gives false.
    f.shiftOpen = m_services.shifts && m_services.shifts->availability() == ShiftAvailability::open;
    f.shiftChecking = m_xzReads->busy();
    // Hidden on the settings screen, where primary() leads to the settings and leaves the flag
    // raised; the mark can show again elsewhere.
    f.hasNewOrder = !m_onSettings && m_services.newOrders && m_services.newOrders->hasNewOrder();
    return f;
}

void HeaderController::tapShift()
{
    m_xzReads->tap();
}

void HeaderController::primary()
{
    if (m_onSettings) {
        openSettings();
        return;
    }
    // Going to the hub (or back) is how staff see the new web order.
    const std::shared_ptr<BroadcastService> bus = m_services.bus;
    // The flag is lowered before the broadcast, so receivers of toggleOrderHub find it cleared.
    // bus is a local copy and stays usable whatever the flag's listeners do.
    if (const std::shared_ptr<NewOrderController> newOrders = m_services.newOrders) {
        newOrders->setHasNewOrder(false);
    }
    if (bus) {
        bus->broadcast(BroadcastMessage::toggleOrderHub);
    }
}

void HeaderController::openSettings()
{
    if (m_services.bus) {
        m_services.bus->broadcast(BroadcastMessage::toggleSettings);
    }
}

void HeaderController::lock()
{
    if (m_services.bus) {
        m_services.bus->broadcast(BroadcastMessage::lock);
    }
}

QCoro::Task<void> HeaderController::pickTime(StoreTimeKind kind)
{
    // The picker is offered the minutes and pause flag as they are now; changes made while it is
    // open do not reach it.
    const HeaderFacts now = facts();
    const bool prep = kind == StoreTimeKind::prep;
    const StoreTimePicker offer = storeTimePicker(kind,
        prep ? now.prepMinutes : now.deliveryMinutes, prep ? now.prepPaused : now.deliveryPaused);
    const QPointer<HeaderController> self(this);
    QCoro::Task<std::optional<QString>> picked = m_ui.pickStoreTime(offer);
    const std::optional<QString> choice = co_await std::move(picked);
    // No choice means the picker was left without a change, so nothing is sent or shown. self has
    // to be tested before m_services, which belongs to the controller.
    if (!choice || !self || !m_services.store) {
        co_return;
    }
    StoreTimesUpdater updater(m_services.store, m_services.config);
    const QString outcome = co_await updater.apply(kind, *choice);
    // The update is a second wait, so the controller is tested again before its port and signal
    // are used.
    if (!self) {
        co_return;
    }
    // The outcome is itself the text to show: kUpdated marks success, and any other text is shown
    // as an error.
    if (outcome == StoreTimesUpdater::kUpdated) {
        m_ui.toast({ ScreenNotice::Tone::success, outcome, kSuccessShownFor });
    } else {
        m_ui.toast({ ScreenNotice::Tone::error, outcome, kFailureShownFor });
    }
    // Sent after a failure too, so the header reads the facts again in either case.
    emit changed();
}

QCoro::Task<void> HeaderController::confirmExit()
{
    const QPointer<HeaderController> self(this);
    ExitSteps steps;
    HeaderUi *port = &m_ui;
    steps.ask = [self, port] { return askToExit(self.data(), port); };
    // A store of its own: the mark must not wait for anything the screens hold.
    const auto diag = std::make_shared<PrefsDiagStore>(
        m_services.config ? m_services.config->preferences() : nullptr);
    // The lambda shares ownership of diag, which keeps the store alive for as long as the steps
    // hold it.
    steps.markCleanShutdown = [diag] { return diag->markCleanShutdown(); };
    steps.exitProcess = m_services.exitProcess ? m_services.exitProcess : quitApplication;
    // The leading :: is needed: inside the class, the plain name would find this member function
    // instead of the free one.
    co_await ::confirmExit(std::move(steps));
}

QCoro::Task<void> HeaderController::showQuickLinks()
{
    // The list stays in the coroutine during the wait, so the chosen index refers to the same
    // links that were offered.
    const QList<QuickLink> links
        = quickLinks(m_services.config ? m_services.config->apiUrl() : QString());
    const QPointer<HeaderController> self(this);
    QCoro::Task<std::optional<int>> chosen = m_ui.chooseQuickLink(links);
    const std::optional<int> index = co_await std::move(chosen);
    if (!self || !index) {
        co_return;
    }
    // An index outside the list is ignored: with three links, 0 to 2 open one, while -1 and 3 do
    // nothing.
    if (*index >= 0 && *index < links.size()) {
        openLink(links.at(*index).address);
    }
}

void HeaderController::openLink(const QString &address)
{
    const QUrl url(address);
    const bool opened
        = m_services.openUrl ? m_services.openUrl(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        try {
            // Thrown and caught on the spot because logError() is given an exception_ptr. The
            // failure is logged without a toast.
            throw std::runtime_error(quickLinkFailure(address).toStdString());
        } catch (...) {
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
    }
}
