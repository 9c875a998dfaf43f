/*
 * Runs the PIN page's entry, clock actions and staff list. Digits from the view reach
 * onPinChanged, which in clock mode keeps the entry here and sends it at four digits, and
 * otherwise hands it to the root, whose value is set through setRootPin. Visible changes emit
 * changed(), and the page answers by drawing buildModel() afresh. The service calls are coroutines
 * that can outlive this object, so after the await they check that it still exists and is not
 * disposed. Two counters, m_modeGeneration and m_staffRead, tell stale answers from current ones.
 */
#include "pages/pin/model/pin_page_state.h"

#include "config/app_config.h"
#include "pages/pin/model/pin_ui_port.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "services/clock_in_out_service.h"
#include "utils/clock.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kPinStateClockPinLength = 4;
constexpr qint64 kPinStateDayMs = 24LL * 60 * 60 * 1000;
const QString kPinStateDefaultStore = QStringLiteral("Orvanta");
const QString kPinStateDefaultTerminal = QStringLiteral("Till");

QString pinStateFullName(const ClockInOutUser &user)
{
    // Trimming drops the joining space when one name is missing; with both missing the result is
    // empty, which callers test for.
    return (user.firstName + QLatin1Char(' ') + user.lastName).trimmed();
}

// The terminal's id as the clock call takes it; none when it is missing or not a whole number.
std::optional<qint64> pinStateTerminalId(const AppConfig &config)
{
    const auto &terminal = config.terminalDetails();
    if (!terminal || !terminal->id) {
        return std::nullopt;
    }
    bool ok = false;
    // Surrounding blanks are accepted and the base is fixed at ten: " 42 " gives 42, while "12a",
    // "0x1F" and an empty id leave ok false.
    const qint64 id = terminal->id->trimmed().toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return id;
}

} // namespace

const QString PinPageState::kNoTerminalIdText = QStringLiteral(
    "This terminal has no valid terminal id, so nothing was sent. Pair the terminal again or "
    "contact support.");

const QString PinPageState::kKeyRefusedText = QStringLiteral(
    "Back Office no longer accepts this till's key: it was removed or paired again elsewhere. "
    "A manager can pair it again.");

PinPageState::PinPageState(std::shared_ptr<AppConfig> config, ClockServiceSource clockService,
    PinPageOptions options, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_clockService(std::move(clockService))
    , m_options(options)
    , m_firstLoad(new QTimer(this))
    , m_staffTimer(new QTimer(this))
{
    m_firstLoad->setSingleShot(true);
    m_firstLoad->setInterval(m_options.firstStaffLoad);
    m_staffTimer->setInterval(m_options.staffRefresh);
    connect(m_firstLoad, &QTimer::timeout, this, [this] { loadStaff(); });
    connect(m_staffTimer, &QTimer::timeout, this, [this] { loadStaff(); });
}

PinPageState::~PinPageState()
{
    dispose();
}

void PinPageState::setPairing(bool pairing)
{
    if (m_pairing == pairing) {
        return;
    }
    m_pairing = pairing;
    // A page kept across pairing follows the mode: staff are never read while pairing.
    if (m_started && !m_disposed) {
        // Before initState ran, only the flag is stored and initState acts on it; after dispose no
        // timer may start again.
        if (pairing) {
            stopStaff();
        } else {
            scheduleStaff();
        }
    }
    emit changed();
}

void PinPageState::setRootPin(const QString &pin)
{
    if (m_rootPin != pin) {
        m_rootPin = pin;
        emit changed();
    }
}

void PinPageState::setRootError(const QString &error)
{
    if (m_rootError != error) {
        m_rootError = error;
        emit changed();
    }
}

void PinPageState::setKeyRefused(bool refused)
{
    if (m_keyRefused != refused) {
        m_keyRefused = refused;
        emit changed();
    }
}

void PinPageState::setOnRootPinChanged(std::function<void(const QString &)> onPinChanged)
{
    m_onRootPinChanged = std::move(onPinChanged);
}

void PinPageState::initState()
{
    // The page calls this on every show event, so a second call must not restart the timers or the
    // loading sign.
    if (m_started || m_disposed) {
        return;
    }
    m_started = true;
    if (!m_pairing) {
        scheduleStaff();
    }
}

void PinPageState::scheduleStaff()
{
    // Loading is shown from here on, not from the first read, so the short wait does not look like
    // an empty staff list.
    m_loadingStaff = true;
    m_firstLoad->start();
    m_staffTimer->start();
    emit changed();
}

void PinPageState::stopStaff()
{
    m_firstLoad->stop();
    m_staffTimer->stop();
    m_loadingStaff = false;
}

void PinPageState::dispose()
{
    // Set first, because the coroutines test it when they resume. The page's destructor calls this
    // and then the state's own destructor does, so it has to tolerate a second run; it emits
    // nothing, as the listener may be on its way out.
    m_disposed = true;
    stopStaff();
    m_clockPin.clear();
    m_managerPin.clear();
}

bool PinPageState::staffTimerActive() const
{
    return m_staffTimer->isActive();
}

PosSignInMode PinPageState::mode() const
{
    // Pairing wins over clock mode without resetting it: m_clockMode keeps its value and counts
    // again once pairing ends.
    if (m_pairing) {
        return PosSignInMode::pair;
    }
    return m_clockMode ? PosSignInMode::clockInOut : PosSignInMode::signIn;
}

QString PinPageState::entry() const
{
    return mode() == PosSignInMode::clockInOut ? m_clockPin : m_rootPin;
}

void PinPageState::modeChanged(PosSignInMode mode)
{
    onToggleMode(mode == PosSignInMode::clockInOut);
}

void PinPageState::digit(const QString &digit)
{
    if (m_busy) {
        return;
    }
    // The length check keeps a fifth digit out of a four-digit entry. With "123" entered in clock
    // mode, "4" makes "1234", which onPinChanged sends at once.
    const QString current = entry();
    if (current.size() < pinLength()) {
        onPinChanged(current + digit);
    }
}

void PinPageState::backspace()
{
    if (m_busy) {
        return;
    }
    const QString current = entry();
    if (!current.isEmpty()) {
        onPinChanged(current.chopped(1));
    }
}

void PinPageState::clear()
{
    onPinChanged(QString());
}

void PinPageState::rootPinChanged(const QString &entry)
{
    if (m_onRootPinChanged) {
        m_onRootPinChanged(entry);
    }
}

void PinPageState::onPinChanged(const QString &entry)
{
    // Any edit removes the last clock outcome, so the banner does not linger over a new entry.
    m_message.clear();
    if (mode() == PosSignInMode::clockInOut) {
        m_clockPin = entry;
        // Emitted before the send so that the page draws the fourth digit too. The root is not
        // told of a clock entry while it is being typed.
        emit changed();
        if (entry.size() == kPinStateClockPinLength) {
            handleClockInOut(entry);
        }
        return;
    }
    // The entry is not stored here: m_rootPin changes only through setRootPin, so the dots follow
    // what the root accepted.
    emit changed();
    rootPinChanged(entry);
}

void PinPageState::onToggleMode(bool clockWanted)
{
    m_clockMode = clockWanted;
    m_message.clear();
    m_canClockOutAll = false;
    m_clockPin.clear();
    m_managerPin.clear();
    // A clock call may still be under way when the mode changes. Clearing the manager's PIN above
    // is not enough, since the late answer would store it again; the new number stops that.
    ++m_modeGeneration;
    emit changed();
    rootPinChanged(QString());
}

QCoro::Task<void> PinPageState::handleClockInOut(QString pin, bool clockOutAll)
{
    m_busy = true;
    m_message.clear();
    emit changed();

    // The one way out for failures: it frees the keypad, empties both entries and forgets the
    // manager's PIN, so after a failed clock-out of everyone a manager has to clock in again to
    // arm it.
    const auto fail = [this](const QString &text) {
        m_message = text;
        m_messageIsError = true;
        m_busy = false;
        m_clockPin.clear();
        m_canClockOutAll = false;
        m_managerPin.clear();
        emit changed();
        rootPinChanged(QString());
    };

    const std::optional<qint64> terminalId = pinStateTerminalId(*m_config);
    if (!terminalId) {
        // Sent under another terminal's id the clock record would land on the wrong till.
        fail(kNoTerminalIdText);
        co_return;
    }

    ClockInOutRequest request;
    // Copied into the request before the await, so a mode change that clears m_managerPin
    // meanwhile does not alter what is sent. For everyone's clock-out the pin argument is empty
    // and unused.
    request.userPin = clockOutAll ? m_managerPin : pin;
    request.terminalId = *terminalId;
    request.clockOutAll = clockOutAll;

    const QPointer<PinPageState> self(this);
    const int generation = m_modeGeneration;
    const std::shared_ptr<ClockInOutService> service = m_clockService();
    std::optional<ClockInOutResponse> answer;
    QString failureText;
    try {
        QCoro::Task<ClockInOutResponse> call = service->clockInOut(std::move(request));
        answer = co_await std::move(call);
    } catch (const ClockInOutException &e) {
        failureText = e.text();
    } catch (...) {
        failureText = humanizeError(std::current_exception(), QStringLiteral("pin"));
    }
    // The pointer is tested first: if the state was deleted during the call, reading m_disposed
    // would touch freed memory.
    if (!self || m_disposed) {
        co_return;
    }
    if (!answer) {
        fail(failureText);
        co_return;
    }

    m_message = answer->action;
    m_messageIsError = false;
    m_busy = false;
    m_clockPin.clear();
    const bool byManager = answer->user && answer->user->isManager;
    // A manager who has just clocked out has left the till: their PIN is not kept for later.
    const bool clockedOut = answer->userShift && answer->userShift->clockOutAt.has_value();
    // Arms "Clock out everyone" only after a manager's own clock-in. If the call began at
    // generation 3 and the mode was toggled since, the counter is 4: the outcome is still shown,
    // but nothing is armed. An everyone call always ends in the other branch, so the kept PIN
    // serves once.
    if (!clockOutAll && byManager && !clockedOut && generation == m_modeGeneration) {
        m_canClockOutAll = true;
        m_managerPin = pin;
    } else {
        m_canClockOutAll = false;
        m_managerPin.clear();
    }
    emit changed();
    // Not awaited: a QCoro task starts at once and runs on by itself, and the list refreshes when
    // its answer arrives.
    loadStaff();
    rootPinChanged(QString());
}

QCoro::Task<void> PinPageState::clockOutEveryone()
{
    // Tested again here because the confirmation may have been open for a while, and a mode change
    // in that time takes the manager's PIN away.
    if (!m_canClockOutAll || m_busy) {
        co_return;
    }
    QCoro::Task<void> clockOut = handleClockInOut(QString(), true);
    co_await std::move(clockOut);
}

QCoro::Task<void> PinPageState::loadStaff()
{
    if (m_disposed) {
        co_return;
    }
    // Takes a number for this read. If read 5 is still waiting when a clock action starts read 6,
    // answer 5 no longer equals m_staffRead and is dropped, and the loading sign stays until 6
    // arrives.
    const quint64 read = ++m_staffRead;
    m_loadingStaff = true;
    emit changed();

    const QPointer<PinPageState> self(this);
    const std::shared_ptr<ClockInOutService> service = m_clockService();
    QList<ClockInOut> staff;
    try {
        QCoro::Task<QList<ClockInOut>> read = service->getActiveClockInOuts();
        staff = co_await std::move(read);
    } catch (...) {
        // An unreadable list shows nobody; the next tick tries again.
        staff.clear();
    }
    if (!self || m_disposed || read != m_staffRead) {
        co_return;
    }
    m_staff = std::move(staff);
    m_loadingStaff = false;
    emit changed();
}

QString PinPageState::clockOutAllTitle() const
{
    if (m_staff.isEmpty()) {
        return tr("Clock out everyone?");
    }
    return tr("Clock out all %1 staff?").arg(m_staff.size());
}

QString PinPageState::clockOutAllBody(const QDateTime &now) const
{
    QStringList names;
    for (const ClockInOut &record : m_staff) {
        // Records without a name are left out here though the title counts them, so the title can
        // say 3 while the text names two.
        const QString name = pinStateFullName(record.user);
        if (!name.isEmpty()) {
            names.append(name);
        }
    }
    const QString who = names.isEmpty() ? tr("Everyone still clocked in") : joinNames(names);
    // Both values go into one arg call, which fills the places in a single pass; with chained
    // calls a "%2" inside a name would be replaced by the time.
    return tr("%1 will be clocked out at %2. Anyone still working will need to clock in again.")
        .arg(who, hhmm(now));
}

PosSignInModel PinPageState::buildModel(const QDateTime &now) const
{
    PosSignInModel model;
    const auto &terminal = m_config->terminalDetails();
    model.storeName = kPinStateDefaultStore;
    model.terminalName = kPinStateDefaultTerminal;
    if (terminal) {
        if (terminal->store && !terminal->store->name.isEmpty()) {
            model.storeName = terminal->store->name;
        }
        if (terminal->name && !terminal->name->isEmpty()) {
            model.terminalName = *terminal->name;
        }
    }
    model.mode = mode();
    model.pinLength = pinLength();
    // Only the count leaves the state, not the digits themselves.
    model.enteredCount = static_cast<int>(entry().size());
    // One banner, in order of precedence: the root's error, then the last clock outcome, then the
    // refused key. The last is held back while pairing, since pairing is its remedy.
    if (!m_rootError.isEmpty()) {
        model.message = PosSignInMessage { m_rootError, PosStatusTone::negative };
    } else if (!m_message.isEmpty()) {
        model.message = PosSignInMessage { m_message,
            m_messageIsError ? PosStatusTone::negative : PosStatusTone::positive };
    } else if (m_keyRefused && !m_pairing) {
        model.message = PosSignInMessage { kKeyRefusedText, PosStatusTone::negative };
    }
    model.offerPairAgain = m_keyRefused && !m_pairing;
    model.busy = m_busy;
    model.loadingStaff = m_loadingStaff;
    model.canClockOutAll = m_canClockOutAll;
    for (const ClockInOut &record : m_staff) {
        model.staff.append(staffRow(record, now));
    }
    return model;
}

PosStaffRow PinPageState::staffRow(const ClockInOut &record, const QDateTime &now)
{
    PosStaffRow row;
    row.id = QString::number(record.id);
    const ClockInOutUser &user = record.user;
    const QString name = pinStateFullName(user);
    row.name = name.isEmpty() ? tr("Unknown user") : name;
    // Takes the first letter of each name that is present: "ann" and "lee" give "AL", "ann" alone
    // gives "A", and no name falls through to "?".
    for (const QString &part : { user.firstName.trimmed(), user.lastName.trimmed() }) {
        if (!part.isEmpty()) {
            row.initials.append(part.at(0).toUpper());
        }
    }
    if (row.initials.isEmpty()) {
        row.initials = QStringLiteral("?");
    }
    row.isManager = user.isManager;
    if (!record.clockInAt) {
        // The server sent no readable time: say so rather than guess one.
        row.clockedInLabel = tr("In —");
        row.durationLabel = tr("time unknown");
        return row;
    }
    const QDateTime clockIn = *record.clockInAt;
    row.clockedInLabel = tr("In %1").arg(hhmm(clockIn));
    const qint64 elapsed = clockIn.msecsTo(now);
    // Negative when the recorded clock-in lies ahead of the given time, as when two clocks
    // disagree. From exactly 24 hours on the date is shown instead, so the longest duration reads
    // "23h 59m so far".
    if (elapsed < 0) {
        row.durationLabel = tr("just now");
    } else if (elapsed >= kPinStateDayMs) {
        row.durationLabel
            = tr("since %1")
                  .arg(QLocale().toString(clockIn.toLocalTime().date(), QStringLiteral("d MMM")));
    } else {
        // Whole minutes, rounded down: 5,430,000 ms is 90 minutes, shown as "1h 30m so far".
        const qint64 minutes = elapsed / 60000;
        row.durationLabel = tr("%1h %2m so far").arg(minutes / 60).arg(minutes % 60);
    }
    return row;
}

QString PinPageState::joinNames(const QStringList &names)
{
    if (names.size() <= 1) {
        return names.isEmpty() ? QString() : names.first();
    }
    // Commas join all but the last name: two give "A and B", three give "A, B and C".
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + tr(" and ") + names.last();
}

QString PinPageState::hhmm(const QDateTime &time)
{
    return QLocale().toString(time.toLocalTime().time(), QStringLiteral("HH:mm"));
}

void PinPageState::setOnPairAgain(std::function<void()> onPairAgain)
{
    m_onPairAgain = std::move(onPairAgain);
}

QCoro::Task<void> PinPageState::confirmClockOutAll()
{
    PinUi *ui = m_ui;
    if (!ui) {
        co_return;
    }
    const QPointer<PinPageState> self(this);
    QCoro::Task<bool> asked
        = ui->confirmClockOutAll(clockOutAllTitle(), clockOutAllBody(Clock::instance().now()));
    const bool confirmed = co_await std::move(asked);
    // The page, and this state with it, can go away while the question is open, so self is tested
    // before any member is used again.
    if (!confirmed || !self) {
        co_return;
    }
    co_await clockOutEveryone();
}

QCoro::Task<void> PinPageState::pairAgain()
{
    PinUi *ui = m_ui;
    if (!ui) {
        co_return;
    }
    const QPointer<PinPageState> self(this);
    QCoro::Task<bool> asked = ui->approvePairAgain(kPairAgainReason);
    const bool approved = co_await std::move(asked);
    if (!approved || !self) {
        co_return;
    }
    // Taken by value: forgetting the registration rebuilds the root, which frees this state.
    const std::function<void()> onPairAgain = m_onPairAgain;
    // Nothing after this call may use a member, as this object may be gone when it returns.
    if (onPairAgain) {
        onPairAgain();
    }
}
