/*
 * Turns settings documents from the server into the terminal's configuration. apply decodes and
 * checks a document, takes the safety gate, stores the new record and runs the runtime hook; if
 * that fails, it puts the previous record and document back and rethrows the first error.
 * applyWhenSafe repeats apply until the gate lets it through or the wait no longer holds. First
 * registration is a shorter path that demands an id and an API key. Refused documents are thrown
 * as SettingsApplicationException with a short code.
 */
#include "services/terminal_settings_application.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"
#include "services/terminal_settings_safety.h"
#include "utils/log_categories.h"

#include "platform/crash_report.h"
#include "platform/process_teardown.h"

#include <algorithm>
#include <optional>

namespace {

const QString kTerminalMismatch = QStringLiteral("terminal_mismatch");
const QString kIncompleteSnapshot = QStringLiteral("incomplete_settings_snapshot");
const QString kInvalidRegistration = QStringLiteral("invalid_terminal_registration");
const QString kUnsupportedPaymentMethods = QStringLiteral("unsupported_payment_methods");

// Ids may come as text or as an integer, so 42 and "42" both give "42". Anything else gives an
// empty text.
QString settingsIdText(JsonValue id)
{
    if (id.isText()) {
        return id.text();
    }
    if (id.isInteger()) {
        return QString::number(id.toInt());
    }
    return QString();
}

// Every record a relationship names must travel in "included": a settings document that
// leaves one out would silently drop printers or the store.
void requireIncluded(const Resource &terminal, const Included &included)
{
    for (const char *name : { "store", "kitchen_printers", "label_printers" }) {
        const JsonValue data = terminal.relationships()[name]["data"];
        // A relationship without data names no record, so there is nothing to look for.
        if (data.isAbsent()) {
            continue;
        }
        auto check = [&](JsonValue linkage) {
            if (!included.find(linkage["type"], linkage["id"])) {
                throw SettingsApplicationException(kIncompleteSnapshot);
            }
        };
        // A relationship links either a list of records or a single one. An empty list passes, as
        // it names nothing.
        if (data.isArray()) {
            for (const JsonValue linkage : data.elements()) {
                check(linkage);
            }
        } else {
            check(data);
        }
    }
}

// Writes the canonical form: object keys in ascending order at every level, lists in their
// order, no whitespace.
void appendCanonical(std::string &out, const Json &value)
{
    // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them and end the
    // comparison.
    constexpr auto replaceInvalid = Json::error_handler_t::replace;
    if (value.is_object()) {
        // Pointers to the members are sorted instead of the object, so no value is copied and the
        // input keeps its own order.
        std::vector<std::pair<const std::string *, const Json *>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            members.emplace_back(&it.key(), &it.value());
        }
        // Sorting by key makes {"b": 1, "a": [2, 1]} come out as {"a":[2,1],"b":1}; the list keeps
        // its order.
        std::sort(members.begin(), members.end(),
            [](const auto &a, const auto &b) { return *a.first < *b.first; });
        out += '{';
        bool first = true;
        for (const auto &[key, member] : members) {
            if (!first) {
                out += ',';
            }
            first = false;
            // Dumped as a JSON string so that the key gets its quotes and escapes.
            out += Json(*key).dump(-1, ' ', false, replaceInvalid);
            out += ':';
            appendCanonical(out, *member);
        }
        out += '}';
        return;
    }
    if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json &element : value) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendCanonical(out, element);
        }
        out += ']';
        return;
    }
    out += value.dump(-1, ' ', false, replaceInvalid);
}

// The payment methods a document carries: its relationship and the included payment methods,
// in their order. A missing or unreadable document counts as empty.
QByteArray paymentMethodsSignature(const std::optional<QByteArray> &document)
{
    Json relationship = nullptr;
    Json methods = Json::array();
    if (document) {
        try {
            const ParsedJson parsed = ParsedJson::parse(*document);
            const JsonValue linked = parsed.root()["data"]["relationships"]["payment_methods"];
            if (!linked.isMissing()) {
                relationship = toOrderedJson(linked);
            }
            // Only payment methods enter the signature, so a changed printer or store does not
            // alter it. Order counts: the same two methods swapped give a different signature.
            for (const JsonValue entry : parsed.root()["included"].elements()) {
                if (entry["type"].isText() && entry["type"].text() == u"payment_method") {
                    methods.push_back(toOrderedJson(entry));
                }
            }
        } catch (const JsonReadError &) { }
    }
    Json signature = Json::object();
    signature["relationship"] = relationship;
    signature["included"] = methods;
    return TerminalSettingsApplication::canonicalJson(signature);
}

} // namespace

// Documents that differ only in key order or spacing give equal bytes, so callers can compare them
// with a plain ==.
QByteArray TerminalSettingsApplication::canonicalJson(const Json &value)
{
    std::string out;
    appendCanonical(out, value);
    return QByteArray::fromStdString(out);
}

TerminalSettingsApplication::TerminalSettingsApplication(
    std::shared_ptr<AppConfig> config, RuntimeHook runtime, ValidationHook validate)
    : m_config(std::move(config))
    , m_runtime(std::move(runtime))
    , m_validate(std::move(validate))
{ }

QCoro::Task<std::shared_ptr<TerminalDetails>> TerminalSettingsApplication::registerTerminal(
    QByteArray answer)
{
    std::shared_ptr<TerminalDetails> record;
    {
        // The parsed document lives only in this block and is gone before the coroutine first
        // suspends; the record is what remains.
        const ServerDocument document = ServerDocument::parse(answer);
        record = std::make_shared<TerminalDetails>(
            TerminalDetails::fromJson(document.resource(), document.included()));
    }
    // Checked before anything is stored, so a refused answer leaves the configuration as it was.
    if (!record->id || record->id->isEmpty() || !record->apiKey || record->apiKey->isEmpty()) {
        throw SettingsApplicationException(kInvalidRegistration);
    }
    // The raw answer is handed over with the record, because apply later compares and puts back
    // the document together with it.
    co_await m_config->registerTerminal(record, answer);
    co_return record;
}

std::shared_ptr<TerminalDetails> TerminalSettingsApplication::decode(
    const QByteArray &envelope, const QString &terminalId)
{
    const ServerDocument document = ServerDocument::parse(envelope);
    const Resource terminal = document.resource();
    // The document has to name the terminal the caller meant; the checks further down require that
    // the same terminal is registered here.
    if (!terminal.type().isText() || terminal.type().text() != u"terminal"
        || settingsIdText(terminal.id()) != terminalId) {
        throw SettingsApplicationException(kTerminalMismatch);
    }
    requireIncluded(terminal, document.included());
    auto record = std::make_shared<TerminalDetails>(
        TerminalDetails::fromJson(terminal, document.included()));

    // A settings document never changes the key the terminal calls the server with.
    const auto &registered = m_config->terminalDetails();
    // Replaces whatever key the document carried. With no registration the key becomes empty, but
    // the next check then refuses the document anyway.
    record->apiKey = registered ? registered->apiKey : std::nullopt;
    if (!registered || registered->id != terminalId) {
        throw SettingsApplicationException(kTerminalMismatch);
    }
    // Once a store is known it cannot be changed by a settings document. A registration without a
    // store accepts the one the document names.
    if (registered->storeId && record->storeId != registered->storeId) {
        throw SettingsApplicationException(kTerminalMismatch);
    }
    return record;
}

void TerminalSettingsApplication::validateSupported(const TerminalDetails &incoming) const
{
    if (incoming.resetDevice.value_or(false)) {
        throw SettingsApplicationException(QStringLiteral("unsupported_reset_device"));
    }
    const auto &current = m_config->terminalDetails();
    // With nothing registered, an empty record stands in, so the comparisons below measure against
    // unset values.
    const TerminalDetails none;
    const TerminalDetails &was = current ? *current : none;
    // Unset counts as false: going from unset to false is no change, from unset to true is one.
    const auto differs = [](const std::optional<bool> &a, const std::optional<bool> &b) {
        return a.value_or(false) != b.value_or(false);
    };
    if (differs(incoming.trainingMode, was.trainingMode)) {
        throw SettingsApplicationException(QStringLiteral("unsupported_training_mode"));
    }
    if (differs(incoming.autoDiscount, was.autoDiscount)) {
        throw SettingsApplicationException(QStringLiteral("unsupported_auto_discount"));
    }
    if (differs(incoming.kitchenAutoSelect, was.kitchenAutoSelect)) {
        throw SettingsApplicationException(QStringLiteral("unsupported_kitchen_auto_select"));
    }
    // Compared as it stands, without the false default that `differs` applies to the switches.
    if (incoming.automaticallyLogout != was.automaticallyLogout) {
        throw SettingsApplicationException(QStringLiteral("unsupported_automatically_logout"));
    }
    if (differs(incoming.pushNotifications, was.pushNotifications)) {
        throw SettingsApplicationException(QStringLiteral("unsupported_push_notifications"));
    }
}

QCoro::Task<bool> TerminalSettingsApplication::apply(
    QByteArray envelope, QString terminalId, bool remote)
{
    const std::shared_ptr<TerminalDetails> record = decode(envelope, terminalId);
    // All the refusals come before the gate is taken, so a refused document changes nothing and
    // has nothing to release.
    if (remote) {
        validateSupported(*record);
        if (m_validate) {
            co_await m_validate(record);
        }
        // Compares the stored document with the incoming one, so a remote document can change
        // other settings but not the payment methods.
        if (paymentMethodsSignature(m_config->terminalDocument())
            != paymentMethodsSignature(envelope)) {
            throw SettingsApplicationException(kUnsupportedPaymentMethods);
        }
    }

    TerminalSettingsSafety &gate = m_config->settingsSafety();
    // False tells the caller that nothing was changed and that the same document can be tried
    // again later.
    if (!gate.acquire()) {
        co_return false;
    }
    // Read after the gate is taken, because the validation hook may have suspended and the
    // settings may have changed meanwhile. The shared pointer keeps the old record alive while it
    // is replaced.
    const std::shared_ptr<TerminalDetails> previous = m_config->terminalDetails();
    const std::optional<QByteArray> previousDocument = m_config->terminalDocument();
    // The error is kept in a variable because co_await is not allowed inside a catch handler, and
    // putting the old settings back has to await.
    std::exception_ptr failure;
    try {
        // Stored before the runtime hook runs, so a hook that reads the configuration finds the
        // new settings. If either step throws, both are undone below.
        co_await m_config->registerTerminal(record, envelope);
        if (m_runtime) {
            co_await m_runtime(record);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        m_lastApplySucceeded = true;
        gate.release();
        co_return true;
    }

    m_lastApplySucceeded = false;
    std::exception_ptr restoreFailure;
    // Follows the same order as the apply: first the stored record, then the runtime hook. On a
    // terminal without an earlier record there is nothing to put back.
    if (previous) {
        try {
            co_await m_config->registerTerminal(previous, previousDocument);
            if (m_runtime) {
                co_await m_runtime(previous);
            }
        } catch (...) {
            restoreFailure = std::current_exception();
        }
    }
    // Released only after the put-back has ended, so the next holder does not meet half-restored
    // settings. An error in the put-back is caught above, so it cannot skip this line.
    gate.release();
    // The caller needs to know why the new settings failed; a failed put-back is only logged
    // beside it, so that it cannot hide that reason.
    if (restoreFailure) {
        qCWarning(lcConfig).noquote()
            << QStringLiteral("The previous terminal settings could not be put back (%1) after "
                              "applying new ones failed (%2)")
                   .arg(platform::reportExceptionFrom(restoreFailure).value,
                       platform::reportExceptionFrom(failure).value);
    }
    std::rethrow_exception(failure);
}

// Without a `waitWhileCurrent` callback the loop is not entered and the answer is false.
QCoro::Task<bool> TerminalSettingsApplication::applyWhenSafe(
    QByteArray envelope, QString terminalId, std::function<bool()> waitWhileCurrent)
{
    // Remembered to notice a new registration during the wait: a changed key means the document
    // belongs to the earlier one.
    const QString keyAtCall = m_config->apiKey();
    // A close ends the wait: nothing is applied while the terminal shuts down.
    while (waitWhileCurrent && waitWhileCurrent() && !platform::isClosing()) {
        // Checked again on each round, since other code can replace the registration while this
        // coroutine is paused.
        const auto &registered = m_config->terminalDetails();
        if (!registered || registered->id != terminalId || m_config->apiKey() != keyAtCall) {
            break;
        }
        // Only a gate that could not be taken gives false and leads to another round. A refused or
        // failed document throws out of the loop and ends the wait.
        const bool applied = co_await apply(envelope, terminalId);
        if (applied) {
            co_return true;
        }
        co_await platform::pause(kRetryInterval);
    }
    co_return false;
}
