/*
 * Carries a call from the channel's handler through the filters of onIncomingCall to the pop-up's
 * state, then through a customer search that finishes later. The lookup key, which is the
 * normalised number or else the cleaned one, ties the steps together: an answer that arrives after
 * a wait is used only while its key is still the current one. Time-stamped tables, pruned as calls
 * are checked, hold back repeats. Caller ID starts off, so applyTerminalSettings has to turn it on
 * before a call gets through. Observed state is written through setters that signal a real change.
 */
#include "shared/controllers/caller_id_controller.h"

#include "config/app_config.h"
#include "peripheral/caller_id_channel.h"
#include "server/customer_service.h"
#include "shared/services/broadcast_service.h"
#include "shared/utils/phone_number/phone_number.h"
#include "utils/await_within.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QPointer>

#include <utility>

namespace {

// A caller's number as the pop-up shows it: what came over the wire may carry control or
// direction characters (which reorder or hide what staff read) and be of any length.
constexpr qsizetype kLongestCallerNumber = 40;

// Drops the unwanted characters first, so they don't count towards the length limit. The loop sees
// UTF-16 units, so a character stored as a surrogate pair is dropped whole.
QString callerNumberShown(const QString &received)
{
    QString kept;
    for (const QChar c : received) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            continue;
        default:
            kept.append(c);
        }
    }
    // The second trim is for a cut that falls just after a space: with 39 characters, a space and
    // more text, the first 40 end in that space.
    return kept.trimmed().left(kLongestCallerNumber).trimmed();
}

void logController(const QString &line)
{
    qCInfo(lcCallerId).noquote() << QStringLiteral("CallerIdController: ") + line;
}

void warnController(const QString &line)
{
    qCWarning(lcCallerId).noquote() << QStringLiteral("CallerIdController: ") + line;
}

QString trueOrFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Rethrowing is how the type behind an exception_ptr is reached. The pointer must not be null;
// both callers test it first.
QString describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QString callerIdSourceName(CallerIdSource source)
{
    // With no default case, a compiler can warn when a new source is added without a name. The
    // empty string below covers values outside the enum.
    switch (source) {
    case CallerIdSource::webSocket:
        return QStringLiteral("webSocket");
    }
    return QString();
}

// The handler holds a QPointer rather than a bare this, because the channel is shared and may
// outlive the controller.
CallerIdController::CallerIdController(std::shared_ptr<CallerIdChannel> channel,
    std::shared_ptr<CustomerService> customers, std::shared_ptr<BroadcastService> bus,
    Options options)
    : m_channel(std::move(channel))
    , m_customers(std::move(customers))
    , m_bus(std::move(bus))
    , m_options(options)
{
    if (m_channel) {
        const QPointer<CallerIdController> self(this);
        m_channel->setOnIncomingCall([self](const QString &number, const QString &callId) {
            if (self) {
                self->onIncomingCall(number, callId, CallerIdSource::webSocket);
            }
        });
    }
}

// Takes the handler back out of the shared channel, which others may still hold.
CallerIdController::~CallerIdController()
{
    if (m_channel) {
        m_channel->setOnIncomingCall({});
    }
}

// Call windows and the age of an open request are measured on this one clock, so a clock passed in
// the options governs them all.
std::chrono::milliseconds CallerIdController::now() const
{
    return (m_options.clock ? *m_options.clock : Clock::instance()).elapsed();
}

void CallerIdController::onInit()
{
    m_initialised = true;
    logController(QStringLiteral("onInit called"));
    logController(QStringLiteral("Loading terminal settings and connecting channel"));
    try {
        logController(QStringLiteral("Loading terminal settings"));
        const TerminalDetails *record = nullptr;
        // Declared outside the if so that the configuration stays held while the raw record
        // pointer taken from it is in use.
        std::shared_ptr<AppConfig> config;
        if (m_channel) {
            config = m_channel->config();
            record = config ? config->terminalDetails().get() : nullptr;
        }
        logController(QStringLiteral("Retrieved terminal configuration"));
        logController(
            QStringLiteral("Terminal settings - callerId: %1, callerIdType: %2, callerIdPopup: %3")
                .arg(trueOrFalse(record && record->callerId.value_or(false)),
                    record && record->callerIdType ? *record->callerIdType : QStringLiteral("null"),
                    trueOrFalse(record && record->callerIdPopup.value_or(false))));
        applyTerminalSettings(record);
    } catch (const std::exception &e) {
        warnController(
            QStringLiteral("Error loading terminal settings: %1").arg(QString::fromUtf8(e.what())));
        // A failure while reading the settings leaves caller ID off, so the connection below is
        // skipped and start-up still completes.
        setEnabled(false);
    }
    if (m_enabled) {
        if (m_channel) {
            m_channel->connect();
        }
    } else {
        logController(QStringLiteral("Caller ID disabled, skipping WebSocket connection"));
    }
    logController(QStringLiteral("Initialization complete"));
}

void CallerIdController::onClose()
{
    logController(QStringLiteral("onClose called, disposing caller ID channel"));
    if (m_channel) {
        m_channel->dispose();
    }
    logController(QStringLiteral("Controller disposed"));
}

void CallerIdController::applyTerminalSettings(const TerminalDetails *record)
{
    const bool enabled = record && record->callerId.value_or(false);
    const QString type = record ? record->callerIdType.value_or(QString()) : QString();
    // Compared before the setters run, since they overwrite the old values.
    const bool changed = enabled != m_enabled || type != m_callerIdType;
    setEnabled(enabled);
    setCallerIdType(type);
    // A missing pop-up flag counts as on, unlike a missing caller ID switch, which counts as off.
    m_popupEnabled = record ? record->callerIdPopup.value_or(true) : true;
    if (!enabled || !m_popupEnabled) {
        dismiss();
    }
    if (!m_channel) {
        return;
    }
    // Turning off closes the channel. A changed type while on closes it and then connects again
    // below; unchanged settings go straight to connect.
    if (!enabled || changed) {
        m_channel->dispose();
    }
    if (enabled) {
        m_channel->connect();
    }
}

// Forgets entries whose age has reached their window, so that a plain contains() is enough
// afterwards. With the 15 s window, a caller shown at 100 s is still held at 114 s and forgotten
// at 115 s.
void CallerIdController::prune(std::chrono::milliseconds at)
{
    const auto dropOlder
        = [at](QHash<QString, std::chrono::milliseconds> &times, std::chrono::milliseconds window) {
              for (auto it = times.begin(); it != times.end();) {
                  // erase() returns the iterator after the removed entry, so the loop must not
                  // advance again in that case.
                  it = at - it.value() >= window ? times.erase(it) : std::next(it);
              }
          };
    dropOlder(m_handledCalls, m_options.handledCallWindow);
    dropOlder(m_lastShown, m_options.lastShownWindow);
    dropOlder(m_dismissed, m_options.dismissedWindow);
}

void CallerIdController::onIncomingCall(
    const QString &number, const QString &callId, CallerIdSource source)
{
    if (!(m_enabled && m_popupEnabled)) {
        logController(QStringLiteral("caller ID disabled, ignoring call"));
        return;
    }
    const QString trimmed = callerNumberShown(number);
    if (trimmed.isEmpty()) {
        return;
    }
    const std::optional<QString> lookupForm = phone_number::normalisePhoneNumberForLookup(trimmed);
    // The normalised form lets different spellings of one number share a key. A number that can't
    // be normalised is still filtered, by its cleaned text.
    const QString key = lookupForm.value_or(trimmed);
    const std::chrono::milliseconds at = now();
    prune(at);
    if (m_handledCalls.contains(callId)) {
        logController(QStringLiteral("already handled call %1, ignoring").arg(callId));
        return;
    }
    // Pruning leaves only entries younger than their window.
    if (m_dismissed.contains(key)) {
        logController(QStringLiteral("%1 was dismissed recently, ignoring").arg(key));
        return;
    }
    if (m_lastShown.contains(key)) {
        logController(QStringLiteral("duplicate call for %1, ignoring").arg(key));
        return;
    }
    logController(QStringLiteral("incoming call from %1 via %2 (call %3)")
                      .arg(trimmed, callerIdSourceName(source), callId));
    // Recorded only once the call has passed every filter: a call turned away as dismissed or
    // duplicate does not use up its id. For example, a caller shown at 0 s and dismissed at 5 s is
    // held back until 35 s, although the 15 s repeat window ended at 15 s.
    m_handledCalls.insert(callId, at);
    m_lastShown.insert(key, at);
    // From here a search still running for another caller no longer matches, and its answer will
    // be discarded.
    m_currentLookupKey = key;
    setIncomingNumber(trimmed);
    setSource(source);
    if (!lookupForm) {
        logController(QStringLiteral("no usable number in \"%1\", skipping lookup").arg(trimmed));
        // An earlier call may have left the searching state on, and no search will follow here to
        // clear it.
        setLookingUp(false);
        setCustomer(std::nullopt);
        setPopupVisible(true);
        return;
    }
    // The caller's number shows at once, whatever the search takes; the customer follows when it
    // answers.
    setCustomer(std::nullopt);
    setLookingUp(true);
    setPopupVisible(true);
    lookUpInTurn(*lookupForm);
}

// Keeps a single waiting place. If A is being searched when B and then C call, C overwrites B, and
// the searches run are A and C.
void CallerIdController::lookUpInTurn(const QString &lookupForm)
{
    if (m_lookUpRunning) {
        // The search under way was for an earlier caller: this one's waits for it.
        m_nextLookUp = lookupForm;
        return;
    }
    // The task runs at once up to its first wait, so the running flag is already set when this
    // returns. Dropping the task object does not stop the search.
    auto running = runLookUps(lookupForm);
    Q_UNUSED(running);
}

// Takes the number by value, because the coroutine outlives the caller's string.
QCoro::Task<void> CallerIdController::runLookUps(QString lookupForm)
{
    const QPointer<CallerIdController> self(this);
    m_lookUpRunning = true;
    std::optional<QString> next = lookupForm;
    while (next) {
        co_await lookUp(*next);
        // The controller may have been destroyed during the wait, so no member may be touched
        // before this check.
        if (!self) {
            co_return;
        }
        // Takes and clears the waiting number in one step. When there is none, the flag is reset
        // without another wait in between.
        next = std::exchange(self->m_nextLookUp, std::nullopt);
    }
    m_lookUpRunning = false;
}

// Dismissal clears the key and a later caller replaces it, so comparing keys detects both.
bool CallerIdController::stillShowing(const QString &lookupForm) const
{
    return m_enabled && m_popupEnabled && m_currentLookupKey == lookupForm;
}

// Searches for one caller and publishes the result if that caller is still on show. A timeout, a
// failure, an empty answer or no customer service all end the same way: the pop-up stays up
// without a customer.
QCoro::Task<void> CallerIdController::lookUp(QString lookupForm)
{
    const QPointer<CallerIdController> self(this);
    // A copy of its own keeps the service alive across the wait, even if the controller goes away.
    const std::shared_ptr<CustomerService> customers = m_customers;
    std::optional<Customer> match;
    if (customers) {
        // Copied because the timeout message below may be written after the controller is gone.
        const std::chrono::milliseconds limit = m_options.searchLimit;
        std::optional<QList<Customer>> found;
        std::exception_ptr failure;
        try {
            found = co_await utils::valueWithin(customers->getCustomers(lookupForm), limit);
        } catch (...) {
            failure = std::current_exception();
        }
        const bool answered = found || failure;
        if (found && !found->isEmpty()) {
            // When several customers match, the first in the answer is taken.
            match = found->first();
        }
        if (!answered) {
            warnController(QStringLiteral("customer search for \"%1\" gave no answer in %2 ms")
                               .arg(lookupForm)
                               .arg(limit.count()));
        } else if (failure) {
            warnController(
                QStringLiteral("customer lookup failed: %1").arg(describeFailure(failure)));
        } else if (match) {
            logController(QStringLiteral("matched %1 %2")
                              .arg(match->firstName.value_or(QString()),
                                  match->lastName.value_or(QString())));
        } else {
            logController(QStringLiteral("no customer matched \"%1\"").arg(lookupForm));
        }
    }
    // A later call, a dismissal or settings that turned caller ID off have taken over.
    if (!self || !self->stillShowing(lookupForm)) {
        co_return;
    }
    self->setLookingUp(false);
    self->setCustomer(match);
    self->setPopupVisible(true);
    if (match && match->id) {
        // Not awaited, so loading the full record does not hold up the next caller's search. The
        // record from the search is on show meanwhile.
        auto running = self->enrich(lookupForm, *match->id);
        Q_UNUSED(running);
    }
}

// Reached only with a match, which needs a customer service, so the pointer is not tested here. On
// failure the record already on show is kept.
QCoro::Task<void> CallerIdController::enrich(QString lookupForm, QString customerId)
{
    const QPointer<CallerIdController> self(this);
    const std::shared_ptr<CustomerService> customers = m_customers;
    std::optional<Customer> full;
    std::exception_ptr failure;
    try {
        full = co_await customers->getCustomer(customerId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        warnController(QStringLiteral("could not load full customer record: %1")
                           .arg(describeFailure(failure)));
        co_return;
    }
    // The caller may have been dismissed or replaced during the wait, and the record must not
    // appear under another number.
    if (self && self->m_currentLookupKey == lookupForm && self->m_popupVisible) {
        self->setCustomer(std::move(full));
    }
}

void CallerIdController::dismiss()
{
    setLookingUp(false);
    setPopupVisible(false);
    // The key is stamped before it is reset below. With no call on show there is no key, and
    // nothing is recorded as dismissed.
    if (m_currentLookupKey) {
        m_dismissed.insert(*m_currentLookupKey, now());
    }
    setIncomingNumber(QString());
    setCustomer(std::nullopt);
    setSource(std::nullopt);
    m_currentLookupKey.reset();
}

void CallerIdController::closePopup()
{
    dismiss();
}

void CallerIdController::viewCustomerDetails()
{
    // Customer and number are copied first because dismiss() clears both.
    const std::optional<Customer> caller = m_customer;
    const QString shown = m_incomingNumber.trimmed();
    std::optional<QString> phone;
    if (phone_number::normalisePhoneNumberForLookup(shown)) {
        // Normalising serves only as a test here; the number is passed on as it was shown.
        phone = shown;
    }
    // Stored before the broadcast, so a listener that reacts at once already finds the request.
    m_pendingOpen = CallerIdOpenRequest { caller, phone, now() };
    dismiss();
    if (!m_bus) {
        return;
    }
    if (caller) {
        m_bus->broadCastCustomer(*caller);
    }
    m_bus->broadcast(BroadcastMessage::openCustomerDetails);
}

std::optional<CallerIdOpenRequest> CallerIdController::takePendingOpen()
{
    // The request is removed even when it proves too old. With the default 30 s lifetime, one made
    // at 100 s is handed over at 129 s but refused at 130 s.
    std::optional<CallerIdOpenRequest> taken = std::exchange(m_pendingOpen, std::nullopt);
    if (taken && now() - taken->createdAt >= m_options.openRequestLifetime) {
        return std::nullopt;
    }
    return taken;
}

void CallerIdController::setIncomingNumber(const QString &number)
{
    // The setters write the field before signalling, so a slot reads the new value, and stay
    // silent when nothing changed.
    if (m_incomingNumber != number) {
        m_incomingNumber = number;
        emit incomingNumberChanged();
        emit changed();
    }
}

void CallerIdController::setPopupVisible(bool visible)
{
    if (m_popupVisible != visible) {
        m_popupVisible = visible;
        emit popupVisibleChanged();
        emit changed();
    }
}

void CallerIdController::setLookingUp(bool lookingUp)
{
    if (m_lookingUp != lookingUp) {
        m_lookingUp = lookingUp;
        // Has no signal of its own, so observers learn of it through changed().
        emit changed();
    }
}

void CallerIdController::setEnabled(bool enabled)
{
    if (m_enabled != enabled) {
        m_enabled = enabled;
        emit enabledChanged();
        emit changed();
    }
}

void CallerIdController::setCustomer(std::optional<Customer> customer)
{
    // Records have no equality; a new record is a change.
    if (!m_customer && !customer) {
        return;
    }
    m_customer = std::move(customer);
    emit customerChanged();
    emit changed();
}

void CallerIdController::setSource(std::optional<CallerIdSource> source)
{
    if (m_source != source) {
        m_source = source;
        emit sourceChanged();
        emit changed();
    }
}

void CallerIdController::setCallerIdType(const QString &type)
{
    if (m_callerIdType != type) {
        m_callerIdType = type;
        emit callerIdTypeChanged();
        emit changed();
    }
}
