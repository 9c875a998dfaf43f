/*
 * Assembles the callbacks that the payment screen, the end of a payment and the payment-complete
 * screen run on, and wraps them into a payment dialog. The lambdas look up many services when they
 * are called, lock the configuration weakly and watch the context widget through a QPointer, so a
 * late call finds them gone instead of dangling. The ServiceContainer is captured by reference, so
 * it has to outlive the bundles made here. The small coroutines take their arguments by value,
 * because the lambda or caller that started them may be gone while they are suspended.
 */
#include "root/payment_setup.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/service_container.h"
#include "pages/create_order/state/model/order_context_edits.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_end_flow.h"
#include "pages/payment/model/payment_wiring.h"
#include "pages/payment/order_details_payment.h"
#include "pages/payment/payment_success_dialog.h"
#include "pages/payment/pos_card_pending_view.h"
#include "peripheral/cash_drawer/cash_drawer.h"
#include "peripheral/escpos/guest_bill.h"
#include "peripheral/print_manager.h"
#include "peripheral/printer_service.h"
#include "peripheral/track_receipts_controller.h"
#include "root/discounts_setup.h"
#include "server/auth_service.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"
#include "services/card_reader_resolver.h"
#include "services/stripe_terminal_service.h"
#include "services/terminal_settings_safety.h"
#include "services/viva_app_bridge.h"
#include "services/viva_payment_service.h"
#include "services/wisepos_payment_service.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/manager_guard.h"

#include <QPointer>

#include <stdexcept>

namespace app_main {

namespace {

// One drawer pulse through the customer printer. A free function, so what it needs lives in its
// own frame while the pulse is held. The payment screen shows the printer client's own result
// ("Error. Printer connection timeout") where there is one, else the drawer's sentence.
QCoro::Task<void> pulsePaymentDrawer(std::weak_ptr<AppConfig> config,
    std::shared_ptr<PrinterService> printers, CashDrawerOptions options)
{
    // The local shared_ptr keeps the configuration alive across the co_await below. If it is
    // already gone, the coroutine ends without a pulse and without an exception, which the caller
    // can't tell from success.
    const std::shared_ptr<AppConfig> current = config.lock();
    if (!current) {
        co_return;
    }
    // Stays null unless the catch below stores a text. With an empty result() the drawer's
    // message() is stored; with a result such as "Error. Printer connection timeout" that text is
    // stored instead.
    QString failure;
    try {
        CashDrawerPulse drawer(current, std::move(printers), std::move(options));
        co_await drawer.pulse();
    } catch (const CashDrawerError &e) {
        failure = e.result().isEmpty() ? e.message() : e.result();
    }
    if (!failure.isNull()) {
        // Thrown as a std::runtime_error, so callers need not know CashDrawerError. Exceptions of
        // other types leave the pulse unchanged.
        throw std::runtime_error(failure.toStdString());
    }
}

// The bills through a printer service of their own, kept while they print.
QCoro::Task<bool> printBillsWith(
    std::shared_ptr<PrinterService> printers, Order order, QList<GuestBill> bills)
{
    // Awaited here instead of handing the inner task back: the coroutine frame owns `printers`
    // until the printing has answered, while a plain return would drop that reference at once.
    co_return co_await printers->printGuestBills(std::move(order), std::move(bills));
}

// The discounts sheet over the payment dialog, kept while it is open.
QCoro::Task<std::optional<Order>> openDiscountsWith(
    std::shared_ptr<DiscountsSheetOpener> sheet, Order order)
{
    // `sheet` is a by-value parameter, so this frame owns the opener until open() has answered.
    co_return co_await sheet->open(std::move(order));
}

// The server-driven readers, their sessions timed as asked.
PaymentReaderServices readerServices(
    ServiceContainer &services, std::optional<ReaderSessionTiming> timing)
{
    PaymentReaderServices readers;
    const std::shared_ptr<CardReaderResolver> resolver = services.get<CardReaderResolver>();
    // Without a timing, or with one that carries no timers, the resolver keeps the timers it has.
    if (timing && timing->timers) {
        // The reader lists' time-out runs on the sessions' timers too.
        resolver->useTimers(timing->timers);
    }
    readers.resolve = [resolver] { return resolver->resolve(); };
    readers.vivaAppRoute
        = [resolver](QString readerId) { return resolver->vivaAppRoute(std::move(readerId)); };
    const std::shared_ptr<VivaAppBridge> bridge = services.get<VivaAppBridge>();
    readers.vivaAppInstalled = [bridge] { return bridge->appInstalled(); };
    // Looks the service up and applies the timing on each call, not while the bundle is built.
    readers.wisepos = [&services, timing] {
        const std::shared_ptr<WiseposPaymentService> wisepos
            = services.get<WiseposPaymentService>();
        if (timing) {
            // A copy, because the captured timing has to stay as given for the next call.
            ReaderSessionTiming own = *timing;
            // setTiming() replaces the whole timing, so the service's own interval is copied in
            // first. If the service polls every 2000 ms and the given timing says 10 ms, it goes
            // on polling every 2000 ms.
            own.pollInterval = wisepos->pollInterval();
            wisepos->setTiming(std::move(own));
        }
        return wisepos;
    };
    readers.viva = [&services, timing] {
        const std::shared_ptr<VivaPaymentService> viva = services.get<VivaPaymentService>();
        if (timing) {
            ReaderSessionTiming own = *timing;
            own.pollInterval = viva->pollInterval();
            // Viva keeps its own timeout as well as its interval; the WisePOS callback above takes
            // the timeout from the given timing.
            own.timeout = viva->timeout();
            viva->setTiming(std::move(own));
        }
        return viva;
    };
    return readers;
}

// The names of the store's server-driven readers.
QCoro::Task<QStringList> storeReaderNames(std::shared_ptr<CardReaderResolver> resolver)
{
    // The names keep the order of the reader list, and repeated names stay in. No readers gives an
    // empty list, and an exception from the lookup reaches the caller.
    const QList<TerminalReader> readers = co_await resolver->readers();
    QStringList names;
    for (const TerminalReader &reader : readers) {
        names << card_reader_resolver::readerDisplayName(reader);
    }
    co_return names;
}

// The till's own card reader, and what its payments need from the terminal and the store.
PaymentTerminalServices terminalServices(
    ServiceContainer &services, QPointer<QWidget> where, std::weak_ptr<AppConfig> weakConfig)
{
    PaymentTerminalServices terminal;
    terminal.service = [&services] { return services.get<StripeTerminalService>(); };
    const std::shared_ptr<CardReaderResolver> resolver = services.get<CardReaderResolver>();
    terminal.storeReaderNames = [resolver] { return storeReaderNames(resolver); };
    // Empty in three cases: the configuration is gone, no terminal details are there, or the
    // details have no store id. The raw pointer owns nothing, so it is used at once and not kept.
    terminal.storeId = [weakConfig]() -> std::optional<QString> {
        const std::shared_ptr<AppConfig> current = weakConfig.lock();
        const TerminalDetails *details = current ? current->terminalDetails().get() : nullptr;
        return details ? details->storeId : std::nullopt;
    };
    terminal.currencyCode = [weakConfig]() -> std::optional<QString> {
        const std::shared_ptr<AppConfig> current = weakConfig.lock();
        return current ? current->currencyCode() : std::nullopt;
    };
    terminal.notice = [where](QString title, QString text) {
        return pos_card_pending_view::notice(where.data(), std::move(title), std::move(text));
    };
    // With the widget gone there is nothing to show the toast over, so the text is dropped.
    terminal.toast = [where](QString text) {
        if (where) {
            PosToast::show(where.data(), text);
        }
    };
    return terminal;
}

// What the payment-complete screen's "Print again" and its note use.
PaymentSuccessServices successServices(ServiceContainer &services,
    std::weak_ptr<AppConfig> weakConfig, QPointer<TerminalSettingsSafety> gate)
{
    PaymentSuccessServices s;
    s.orders = [&services] { return services.get<OrderService>(); };
    s.printers = [&services] { return services.get<PrinterService>(); };
    s.gate = std::move(gate);
    // Builds fresh notes on each call, so a changed terminal setting shows up the next time they
    // are asked for. kitchenPrinted stays a callback, which puts off the question until an order
    // id is known.
    s.terminalFlags = [&services, weakConfig] {
        TerminalNotes notes;
        notes.kitchenPrinted = [&services](const QString &orderId) {
            const std::shared_ptr<PrintManager> printing = services.get<PrintManager>();
            // Having no print manager counts as not printed.
            return printing && printing->hasBeenPrinted(orderId, PrintType::Kitchen);
        };
        const std::shared_ptr<AppConfig> current = weakConfig.lock();
        // Without a configuration or terminal details both flags keep the defaults of
        // TerminalNotes; with details, an unset flag counts as false.
        if (const TerminalDetails *terminal
            = current ? current->terminalDetails().get() : nullptr) {
            notes.customerReceipt = terminal->customerReceipt.value_or(false);
            notes.kitchen = terminal->kitchen.value_or(false);
        }
        return notes;
    };
    return s;
}

// The payment-complete screen over `where` while it is there; answers once it has gone.
QCoro::Task<void> showSuccessOver(
    QPointer<QWidget> where, PaymentScreenServices screens, PaymentSuccessData data)
{
    // If the widget has gone, the task finishes at once, so whoever awaits it goes on without a
    // screen.
    if (where) {
        co_await payment_success::show(where.data(), std::move(screens), std::move(data), {});
    }
}

} // namespace

PaymentScreenServices paymentScreenServices(ServiceContainer &services, QWidget *context,
    CashDrawerOptions drawer, std::optional<ReaderSessionTiming> readerTiming)
{
    const QPointer<QWidget> where(context);
    PaymentScreenServices screens;
    const std::shared_ptr<AppConfig> config = services.get<AppConfig>();
    const std::weak_ptr<AppConfig> weakConfig = config;
    // The safety object is reached through the configuration, so the QPointer lets later users
    // notice when it has been destroyed.
    const QPointer<TerminalSettingsSafety> gate = &config->settingsSafety();
    // Looked up once per bundle. Where no such controller is registered this is null, and the
    // automatic receipt marks below are dropped.
    const std::shared_ptr<TrackReceiptsController> receipts
        = ControllerRegistry::global().findOrNull<TrackReceiptsController>();
    // Runs anew for each request, so the configuration and the services are current each time.
    screens.payment = [&services, where, weakConfig, drawer, readerTiming, gate, receipts] {
        const std::shared_ptr<AppConfig> current = weakConfig.lock();
        // This is payment_wiring's function, not the one of the same name above, which fills just
        // `s.terminal`. It has to come first, because the assignments after it would otherwise be
        // lost with the old value of `s`.
        PaymentServices s = payment_wiring::terminalServices(
            current, services.get<OrderService>(), services.get<CacheOrderService>());
        s.gate = gate;
        s.markCustomerReceiptAuto = [receipts](QString orderId) {
            if (receipts) {
                receipts->mark(orderId, PrintType::Customer, PrintSource::Auto);
            }
        };
        // A negative tone becomes an error toast and other tones a plain one. The requested
        // duration is ignored.
        s.snackBar = [where](QString text, SnackTone tone, std::chrono::milliseconds) {
            if (!where) {
                return;
            }
            if (tone == SnackTone::negative) {
                PosToast::error(where.data(), text);
            } else {
                PosToast::show(where.data(), text);
            }
        };
        // The captured `drawer` is copied into each pulse, so the options remain for the next one.
        s.pulseDrawer = [&services, weakConfig, drawer] {
            return pulsePaymentDrawer(weakConfig, services.get<PrinterService>(), drawer);
        };
        const std::shared_ptr<AuthService> auth = services.get<AuthService>();
        // The user is read when the question comes up, so a change of user since the screen opened
        // counts.
        s.requireManagerAuth = [where, weakConfig, auth](QString reason) {
            const std::shared_ptr<AppConfig> now = weakConfig.lock();
            return manager_guard::requireManagerAuth(
                where, now ? now->user() : nullptr, auth, std::move(reason));
        };
        s.readers = readerServices(services, readerTiming);
        s.terminal = terminalServices(services, where, weakConfig);
        s.printGuestBills = [&services](Order order, QList<GuestBill> bills) {
            return printBillsWith(
                services.get<PrinterService>(), std::move(order), std::move(bills));
        };
        return s;
    };
    // The source is made once, but the sheet is made per opening, since the widget it goes over is
    // known only then.
    screens.openDiscounts = [sheets = discountsSheetSource(services)](QWidget *over, Order order) {
        return openDiscountsWith(sheets(over), std::move(order));
    };
    const std::shared_ptr<CardReaderResolver> resolver = services.get<CardReaderResolver>();
    screens.readerSubtitle = [weakConfig, resolver] {
        const std::shared_ptr<AppConfig> current = weakConfig.lock();
        return payment_view_model::readerSubtitleFor(
            current ? current->cardReaderSelection() : std::nullopt, resolver->vivaActive());
    };
    screens.currencySymbol = [weakConfig] {
        const std::shared_ptr<AppConfig> current = weakConfig.lock();
        return money::symbolOr(current ? current->currencySymbol() : std::nullopt);
    };
    // A registered controller is shared with whoever else finds it in the registry. Otherwise the
    // bundle gets one of its own, so `splits` isn't null.
    screens.splits = ControllerRegistry::global().findOrNull<PaymentController>();
    if (!screens.splits) {
        screens.splits = std::make_shared<PaymentController>();
    }
    screens.success = successServices(services, weakConfig, gate);
    // The end shows the payment-complete screen over the same context, built from the same
    // services.
    PaymentEndServices end;
    end.config = config;
    end.printManager = [&services] { return services.get<PrintManager>(); };
    // `shown` is a copy taken at this point, so it holds the fields set above, but not `end`. The
    // order matters: a copy that included `end` would make the flow own a lambda that owns the
    // flow, and neither would be freed.
    end.showSuccess = [where, shown = screens](PaymentSuccessData data) {
        return showSuccessOver(where, shown, std::move(data));
    };
    screens.end = std::make_shared<PaymentEndFlow>(std::move(end));
    return screens;
}

std::shared_ptr<PaymentDialog> paymentDialog(QWidget *context, PaymentScreenServices screens)
{
    return std::make_shared<order_details_payment::Payment>(context, std::move(screens));
}

std::shared_ptr<PaymentDialog> paymentDialog(ServiceContainer &services, QWidget *context,
    CashDrawerOptions drawer, std::optional<ReaderSessionTiming> readerTiming)
{
    return paymentDialog(
        context, paymentScreenServices(services, context, std::move(drawer), readerTiming));
}

} // namespace app_main
