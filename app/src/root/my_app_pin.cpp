// Pairing, staff sign-in and the start-up settings refresh of the root state.

#include "root/my_app_state.h"

#include "config/app_config.h"
#include "main/service_container.h"
#include "main/startup_tasks.h"
#include "main/terminal_runtime.h"
#include "order_processor.h"
#include "pages/pin/model/pin_page_state.h"
#include "peripheral/customer_display_service.h"
#include "peripheral/printer_service.h"
#include "server/app_http_exception.h"
#include "server/auth_service.h"
#include "server/company_service.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/menu_service.h"
#include "services/terminal_settings_application.h"
#include "utils/logging.h"

#include "platform/crash_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace {

const QString kPinErrorLocation = QStringLiteral("_onPinError");

bool isUnauthorized(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UnauthorizedException &) {
        return true;
    } catch (...) {
        return false;
    }
}

void logPinFlowFailure(const std::exception_ptr &error)
{
    utils::logError(error, utils::LogErrorOptions().withoutToast());
}

// A failed pairing or sign-in: shown on the root while it is still up, else only logged.
void pinFlowFailed(const QPointer<MyAppState> &root, const std::exception_ptr &error)
{
    if (root && root->isMounted()) {
        root->onPinError(error);
    } else {
        logPinFlowFailure(error);
    }
}

} // namespace

bool MyAppState::acceptEntry(const QString &text, int length)
{
    if (text.size() <= length) {
        m_currentPin = text;
        m_lastPinError.clear();
        rebuild();
    }
    return text.size() >= length;
}

void MyAppState::handlePairingPin(const QString &text)
{
    if (!m_mounted) {
        return;
    }
    if (!acceptEntry(text, kPairingCodeLength)) {
        // A shorter entry is a correction: a code waiting to be sent is no longer wanted.
        m_debouncer.cancel(kPairingKey);
        return;
    }
    m_debouncer.debounce(kPairingKey, std::chrono::milliseconds(m_options.pairingDelayMs),
        [this, code = text] { QCoro::connect(pairTerminal(code), this, [] {}); });
}

QCoro::Task<void> MyAppState::pairTerminal(QString code)
{
    ServiceContainer &services = m_services;
    const auto config = services.get<AppConfig>();
    const QPointer<MyAppState> self(this);

    std::shared_ptr<TerminalDetails> record;
    try {
        HttpService::Json body = HttpService::Json::object();
        body["pin"] = code.left(kPairingCodeLength).toStdString();
        const auto http = services.get<HttpService>();
        const ApiAnswer answer = co_await http->post(ApiPath("terminals/verify"), body);
        if (!answer.json().isObject()) {
            throw JsonTypeError(QStringLiteral("terminals/verify: the answer is not a map"));
        }
        const auto application = services.get<TerminalSettingsApplication>();
        record = co_await application->registerTerminal(answer.body());
    } catch (...) {
        pinFlowFailed(self, std::current_exception());
        co_return;
    }

    // The terminal is paired from here on. Each remaining step is best effort: a failure is
    // shown, logged and reported like any other pairing failure, and the terminal still goes on
    // to the sign-in page.
    std::vector<std::exception_ptr> failures;
    const auto attempt
        = [&failures](const std::exception_ptr &failure) { failures.push_back(failure); };
    if (!record->storeId) {
        try {
            co_await app_main::refreshTerminalSettings(services);
        } catch (...) {
            // The record of the pairing answer stays in force.
        }
    }
    try {
        const std::shared_ptr<TerminalDetails> registered = config->terminalDetails();
        co_await app_main::applyTerminalRuntime(services, registered);
    } catch (...) {
        attempt(std::current_exception());
    }
    if (!self) {
        std::for_each(failures.begin(), failures.end(), logPinFlowFailure);
        co_return;
    }
    // The store and company fill the customer display's idle (name, welcome images, brand
    // colour) and the store's discount templates. A terminal started paired reads them after its
    // settings refresh; one paired just now would otherwise go without them until its next start.
    // Not waited for, and it ends on its own.
    auto hydration = app_main::hydrateKioskSlideshow(services);
    Q_UNUSED(hydration);
    m_engine->start();
    try {
        co_await readCompany();
    } catch (...) {
        attempt(std::current_exception());
    }
    // The brand list is read at start-up only by a terminal already paired: one paired now reads
    // it here, or the menu's brand switcher and the settings' brand card stay away until the
    // next start. A failure leaves the stored selection, as at start-up.
    co_await app_main::loadVirtualBrands(
        services, services.get<MenuService>(), config->selectedVirtualBrandId());
    if (!self || !m_mounted) {
        std::for_each(failures.begin(), failures.end(), logPinFlowFailure);
        co_return;
    }
    m_settingsLoaded = true;
    m_currentPin.clear();
    if (!failures.empty()) {
        m_lastPinError = humanizeError(failures.front(), QStringLiteral("pin"));
    }
    rebuild();
    for (const std::exception_ptr &failure : failures) {
        reportPinFailure(failure);
    }
    const auto printing = services.get<PrinterService>();
    co_await printing->warnOnPendingDeliveries();
}

void MyAppState::handleSignInPin(const QString &text)
{
    if (!m_mounted || !acceptEntry(text, kPinLength)) {
        return;
    }
    if (m_keyRefused) {
        // No PIN can open the till with a key the back office refuses.
        m_currentPin.clear();
        m_lastPinError = PinPageState::kKeyRefusedText;
        rebuild();
        return;
    }
    QCoro::connect(signIn(text.left(kPinLength)), this, [] {});
}

QCoro::Task<void> MyAppState::signIn(QString pin)
{
    ServiceContainer &services = m_services;
    const auto config = services.get<AppConfig>();
    const QPointer<MyAppState> self(this);
    std::exception_ptr failure;
    try {
        const auto auth = services.get<AuthService>();
        const User user = co_await auth->login(std::move(pin));
        config->setUser(std::make_shared<const User>(user));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A refused PIN and a refused key both answer 401: the terminal's own record tells them
        // apart.
        bool keyRefused = false;
        if (isUnauthorized(failure) && self) {
            QCoro::Task<bool> check = keyStillAccepted(config, services.get<HttpService>());
            const bool accepted = co_await std::move(check);
            keyRefused = !accepted;
        }
        if (keyRefused && self) {
            m_keyRefused = true;
        }
        pinFlowFailed(self, failure);
        if (keyRefused && self && m_mounted) {
            m_lastPinError = PinPageState::kKeyRefusedText;
            rebuild();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The staff member is signed in: a company that cannot be read leaves the currency held.
    try {
        co_await readCompany();
    } catch (...) {
        logPinFlowFailure(std::current_exception());
    }
    if (!self || !m_mounted) {
        co_return;
    }
    m_signedIn = true;
    m_currentPin.clear();
    rebuild();
}

QCoro::Task<bool> MyAppState::keyStillAccepted(
    std::shared_ptr<AppConfig> config, std::shared_ptr<HttpService> http)
{
    const std::shared_ptr<TerminalDetails> terminal = config ? config->terminalDetails() : nullptr;
    if (!terminal || !terminal->id || terminal->id->isEmpty() || !http) {
        co_return true;
    }
    try {
        co_await http->get(ApiPath("terminals", *terminal->id));
    } catch (const UnauthorizedException &) {
        co_return false;
    } catch (...) {
        // Any other failure says nothing about the key.
    }
    co_return true;
}

QCoro::Task<void> MyAppState::pairAgain()
{
    ServiceContainer &services = m_services;
    const QPointer<MyAppState> self(this);
    const auto config = services.get<AppConfig>();
    std::exception_ptr failure;
    try {
        co_await config->unregisterTerminal();
    } catch (...) {
        // The registration is gone from memory all the same; the stored one may linger.
        failure = std::current_exception();
    }
    app_main::forgetTerminalRuntime();
    if (failure) {
        utils::logError(failure);
    }
    if (!self || !m_mounted) {
        co_return;
    }
    m_engine->stop();
    m_keyRefused = false;
    m_signedIn = false;
    m_currentPin.clear();
    m_lastPinError.clear();
    rebuild();
}

QCoro::Task<void> MyAppState::readCompany()
{
    const auto config = m_services.get<AppConfig>();
    const auto companies = m_services.get<CompanyService>();
    const Company company = co_await companies->getCompany();
    config->setCurrencySymbol(company.currencySymbol);
    config->setCurrencyCode(company.currency);
    const bool hasLogo = company.logo && company.logo->url && !company.logo->url->isEmpty();
    co_await config->setCompanyBranding(hasLogo, company.whiteLabel);
    // The customer display's amounts carry the company's symbol too.
    m_services.get<CustomerDisplayService>()->refreshIdleConfig();
}

void MyAppState::onPinError(std::exception_ptr error)
{
    m_currentPin.clear();
    m_lastPinError = humanizeError(error, QStringLiteral("pin"));
    rebuild();
    reportPinFailure(error);
}

void MyAppState::reportPinFailure(const std::exception_ptr &error)
{
    logPinFlowFailure(error);
    if (!m_services.get<AppConfig>()->loggingEnabled()) {
        return;
    }
    // The entered characters are never part of the report.
    const QVariantMap hint { { QStringLiteral("location"), kPinErrorLocation },
        { QStringLiteral("error"), platform::reportExceptionFrom(error).value },
        { QStringLiteral("lastPinError"), m_lastPinError } };
    utils::reportException(error, platform::ReportLevel::Error, {}, hint);
}

QCoro::Task<void> MyAppState::initializeTerminal()
{
    ServiceContainer &services = m_services;
    const QPointer<MyAppState> self(this);
    try {
        // Named before the await: a lambda written inside a co_await operand is destroyed twice.
        std::function<bool()> stillMounted = [self] { return self && self->m_mounted; };
        co_await app_main::refreshTerminalSettings(services, std::move(stillMounted));
        if (!self) {
            // The screen and the services it was given may be gone by now.
            co_return;
        }
        // Not waited for, and it ends on its own: the sign-in page need not wait for the store's
        // name and idle images.
        auto hydration = app_main::hydrateKioskSlideshow(services);
        Q_UNUSED(hydration);
        m_keyRefused = false;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self && isUnauthorized(error)) {
            m_keyRefused = true;
        }
        utils::logError(error, utils::LogErrorOptions().withoutReport().withoutToast());
    }
    if (!self || !m_mounted) {
        co_return;
    }
    m_settingsLoaded = true;
    rebuild();
    startBackgroundSync();
}
