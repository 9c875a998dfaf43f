/*
 * Runs a demo back office on a fake server, with its data held in memory as JSON and kept in one
 * file in the data folder. Standing answers are set with on(); the other requests pass through
 * route(), which has an answer queued as the request arrives, books new payments into the shift
 * and saves. Orders gather in m_orders from the seed, the saved file, placed carts and pushed web
 * orders. Web orders, hub changes and calls go out on the push channel. The constructor seeds
 * first and restores second, so saved state wins.
 */
#include "demo_back_office.h"

#include "demo_display.h"
#include "demo_tables.h"

#include "fake_back_office.h"
#include "fake_push_channel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace demo {

namespace {

using Json = nlohmann::json;
using testing_support::FakeResponse;

// Channel identifiers are compared as whole strings with what a client sends when it subscribes,
// so spacing and key order inside this JSON matter.
const QString kOrdersChannel = QStringLiteral(R"({"channel":"OrdersChannel"})");
const QString kCallCentreChannel = QStringLiteral(R"({"channel":"CallcentreWebhooksChannel"})");
const QString kUnknownCaller = QStringLiteral("07700 900999");

// Reduces a phone number to its digits so that spacing does not affect a search: "07700 900999"
// becomes "07700900999". Text without digits gives an empty string, which routeCallerId() takes as
// no search at all.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits.append(c);
        }
    }
    return digits;
}

// Gives an empty string for a missing key, a non-string value or a non-object. The contains() test
// has to come before the lookup, because operator[] on a const object must not be given an absent
// key.
QString textMember(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_string()
        ? QString::fromStdString(object[key].get<std::string>())
        : QString();
}
// The closing slash matters: handlers get request.path.mid(kApi.size()), so "/api/v3/customers"
// reaches them as "customers", without a leading slash.
const QString kApi = QStringLiteral("/api/v3/");

// What the header changes on the store, as the terminal's record carries it too.
constexpr const char *kStoreKeys[] = { "collection_time_eta", "delivery_time_eta",
    "collection_temp_disabled", "delivery_temp_disabled" };

// The port the last start listened on, kept in the data folder; 0 when there is none.
quint16 keptPort(const QString &dataDir)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("backoffice.json")));
    // An empty folder name would resolve to the working directory, so it is ruled out before any
    // file there can be opened.
    if (dataDir.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object. A
    // damaged file therefore just gives 0 here; restore() is what reports it.
    const Json state = Json::parse(file.readAll().toStdString(), nullptr, false);
    const Json port = state.is_object() ? state.value("port", Json()) : Json();
    // The range is tested before narrowing, as 70000 cast to 16 bits would pass for port 4464.
    return port.is_number_unsigned() && port.get<unsigned>() <= 65535
        ? quint16(port.get<unsigned>())
        : 0;
}

// The store's preparation time in minutes ("collection_time_eta" of the terminal's store).
int prepMinutesOf(const DemoSeed &seed)
{
    const Json &terminal = seed.terminalDocument;
    if (terminal.is_object() && terminal.contains("included") && terminal["included"].is_array()) {
        // The first store record with a whole, non-negative time decides. 0 is accepted; a
        // missing, fractional or negative time moves on to the next record, and 20 is the answer
        // when none qualifies.
        for (const Json &r : terminal["included"]) {
            const Json eta = r.value("type", "") == "store"
                ? r.value("attributes", Json::object()).value("collection_time_eta", Json())
                : Json();
            if (eta.is_number_integer() && eta.get<int>() >= 0) {
                return eta.get<int>();
            }
        }
    }
    return 20;
}

// Draws 24 random bytes from the system generator as six 32-bit words. In hex they make 48
// characters, so a key is 53 characters long with its prefix. The byte count has to stay a
// multiple of 4, or the tail would be left uninitialised.
QString freshKey()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / int(sizeof(quint32)));
    return QStringLiteral("demo-") + QString::fromLatin1(bytes.toHex());
}

FakeResponse refusal(const char *message, int status)
{
    const Json body = { { "success", false }, { "messages", message } };
    return FakeResponse::json(QByteArray::fromStdString(body.dump()), status);
}

// The "pin" of a JSON request body, or "" when the body is not such a map.
QString pinOf(const QByteArray &body)
{
    const Json json = Json::parse(body.toStdString(), nullptr, false);
    // A PIN sent as a JSON number counts as absent: 1234 gives "", while "1234" is returned as it
    // is.
    if (!json.is_object() || !json.contains("pin") || !json["pin"].is_string()) {
        return QString();
    }
    return QString::fromStdString(json["pin"].get<std::string>());
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here. m_seed
// has to be declared ahead of the members built from it, m_dataDir ahead of m_server, and m_server
// and m_openedAt ahead of m_hub.
DemoBackOffice::DemoBackOffice(
    DemoSeed seed, std::chrono::seconds pushInterval, QString dataDir, QObject *parent)
    : QObject(parent)
    , m_seed(std::move(seed))
    , m_menu(m_seed)
    , m_dataDir(std::move(dataDir))
    , m_server(std::make_unique<testing_support::FakeBackOffice>(keptPort(m_dataDir)))
    , m_openedAt(QDateTime::currentDateTimeUtc())
    , m_apiKey(freshKey())
    , m_prepMinutes(prepMinutesOf(m_seed))
    , m_carts(m_seed)
    , m_shifts(m_seed.terminalId.toLongLong())
    , m_readers(readerOrders(), Timers::eventLoop())
    , m_hub(m_server->baseUrl().resolved(QUrl(kApi.mid(1))), m_openedAt)
{
    serveSeedFiles(*m_server, m_seed);
    Json tableAreas;
    // Each seeded route is first served unchanged. Some bodies are also parsed into members,
    // because later requests change them or are answered from them; several are then registered
    // again further down.
    for (const SeedRoute &r : std::as_const(m_seed.routes)) {
        m_server->on(r.method, r.path, FakeResponse::json(r.body));
        if (r.method == "GET" && r.path == kApi + QStringLiteral("table_areas")) {
            tableAreas = Json::parse(r.body.toStdString(), nullptr, false);
            for (const Json &t : tableAreas.value("included", Json::array())) {
                // These ids are what pushOpenTables() later uses to tell an order at a known table
                // from any other order.
                if (t.value("type", "") == "table" && t.value("id", Json()).is_string()) {
                    m_tableIds.insert(t["id"].get<std::string>());
                }
            }
        }
        if (r.method == "GET" && r.path == kApi + QStringLiteral("customers")) {
            m_customers = Json::parse(r.body.toStdString(), nullptr, false);
        }
        if (r.method == "GET" && r.path == kApi + QStringLiteral("store")) {
            m_store = Json::parse(r.body.toStdString(), nullptr, false);
        }
        if (r.method == "GET" && r.path == kApi + QStringLiteral("clock_in_outs")) {
            m_clockIns = Json::parse(r.body.toStdString(), nullptr, false);
        }
        if (r.method == "GET" && r.path == kApi + QStringLiteral("payment_methods")) {
            m_payments = DemoPayments(Json::parse(r.body.toStdString(), nullptr, false));
        }
        if (r.method == "GET" && r.path == kApi + QStringLiteral("orders")) {
            // The listed orders can be opened, printed and confirmed one by one.
            const Json page = Json::parse(r.body.toStdString(), nullptr, false);
            // The list page is split into single-order documents. Each one takes the page's whole
            // "included" array, so its relationships can still be resolved when the order is
            // served alone.
            if (page.is_object() && page.contains("data") && page["data"].is_array()) {
                for (const Json &order : page["data"]) {
                    if (order.is_object() && order.contains("id") && order["id"].is_string()) {
                        Json one = { { "data", order } };
                        if (page.contains("included")) {
                            one["included"] = page["included"];
                        }
                        // Made of the menu's products, as the till's own orders are.
                        m_menu.putLines(one, DemoMenu::linesOf(one));
                        m_orders[QString::fromStdString(order["id"].get<std::string>())] = one;
                    }
                }
            }
        }
    }
    for (const auto &[id, order] : m_refunds.paidOrders(m_menu)) {
        addOrder(id, order);
    }
    // tableAreas is still null here when the seed has no table_areas route.
    const auto [tableId, tableOrder] = tableFiveOrder(tableAreas, m_menu);
    addOrder(tableId, tableOrder);
    m_hub.seed(m_orders, m_menu);
    // This has to follow the seeding, since a saved order replaces the seeded one with the same
    // id. It also has to precede the serve calls below, which build their answers from the
    // restored store, customers and opening time.
    restore();
    // The preparation time was first taken from the terminal's record. The store's own record,
    // with any saved change already merged in, overrides it when it holds a whole number.
    if (m_store.is_object() && m_store.contains("data")) {
        const Json eta = m_store["data"]["attributes"].value("collection_time_eta", Json());
        m_prepMinutes = eta.is_number_integer() ? eta.get<int>() : m_prepMinutes;
    }
    serveStore();
    serveCustomers();
    serveClockIns();
    serveCardTerminals(false);
    // Pairing and signing in depend on what was sent: the answer is queued as the request
    // arrives, before the server picks it.
    connect(m_server.get(), &testing_support::FakeBackOffice::requestReceived, this,
        &DemoBackOffice::route, Qt::DirectConnection);
    connect(&m_server->cable(), &testing_support::FakePushChannel::frameReceived, this,
        [this](const testing_support::FakePushChannel::ClientFrame &frame) {
            const Json command = Json::parse(frame.text.toStdString(), nullptr, false);
            // Answered after the channel confirmed the subscription.
            if (command.is_object() && command.value("command", "") == "subscribe"
                && command.value("identifier", "") == kOrdersChannel.toStdString()) {
                pushOpenTables();
            }
        });
    m_server->cable().setPingInterval(std::chrono::seconds(3));
    // Set after restore(), which may have replaced the key made in the initialiser list with the
    // saved one.
    m_server->cable().requireQueryItem(QStringLiteral("x-api-key"), m_apiKey);
    // An interval of zero or less leaves the timer stopped, so web orders then come from direct
    // calls to pushWebOrder() alone.
    if (pushInterval.count() > 0) {
        connect(&m_pushTimer, &QTimer::timeout, this, [this] { pushWebOrder(); });
        m_pushTimer.start(pushInterval);
    }
}

DemoBackOffice::~DemoBackOffice() = default;

QUrl DemoBackOffice::baseUrl() const
{
    return m_server->baseUrl();
}

QByteArray DemoBackOffice::configAsset() const
{
    const Json asset = { { "apiUrl", baseUrl().toString().toStdString() },
        { "useWebSockets", true }, { "sentryDsn", "" } };
    return QByteArray::fromStdString(asset.dump(2)) + '\n';
}

// Registers both card lists again, so calling it with another flag switches the provider. The
// Stripe readers are listed either way; the flag decides the provider name and whether the Viva
// list has its one terminal or is empty.
void DemoBackOffice::serveCardTerminals(bool viva)
{
    const auto reader
        = [](const char *id, const char *label, const char *serial, const char *status) {
              // The first reader's id comes from DemoReaders, which keeps this list in step with
              // the simulated reader that answers payment requests.
              return Json { { "id", id }, { "type", "terminal_reader" },
                  { "attributes",
                      { { "stripe_reader_id", std::string("tmr_demo_") + id }, { "label", label },
                          { "device_type", "bbpos_wisepos_e" }, { "serial_number", serial },
                          { "status", status } } } };
          };
    const Json readers = { { "data",
        Json::array(
            { reader(DemoReaders::kWiseposReader, "Counter reader", "WSC-513-000-001", "online"),
                reader("2", "Drive-thru", "WSC-513-000-002", "offline") }) } };
    m_server->on("GET", kApi + QStringLiteral("stripe/terminal_readers"),
        FakeResponse::json(QByteArray::fromStdString(readers.dump())));
    Json terminals = { { "data", Json::array() },
        { "meta", { { "card_terminal_provider", viva ? "viva" : "stripe" } } } };
    if (viva) {
        terminals["data"].push_back({ { "id", DemoReaders::kVivaTerminal },
            { "attributes", { { "terminal_id", "16009876" }, { "label", "Front desk Viva" } } } });
    }
    m_server->on("GET", kApi + QStringLiteral("viva/terminals"),
        FakeResponse::json(QByteArray::fromStdString(terminals.dump())));
}

// Builds the record from a copy of the seed, so the seed itself is never altered. The key goes in
// for a pairing answer alone; serveStore() asks for the document without it.
QByteArray DemoBackOffice::terminalDocument(bool withKey) const
{
    Json document = m_seed.terminalDocument;
    // The store as it now stands: its times and pauses may have changed since the seed.
    for (Json &r : document["included"]) {
        if (r.value("type", "") == "store" && m_store.is_object() && m_store.contains("data")) {
            // A key the store does not hold is written as null, replacing the seed's value.
            for (const char *key : kStoreKeys) {
                r["attributes"][key] = m_store.at("data").at("attributes").value(key, Json());
            }
        }
    }
    // The back office stamps the record with the time it was read.
    document["data"]["attributes"]["last_synced"]
        = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    if (withKey) {
        document["data"]["attributes"]["api_key"] = m_apiKey.toStdString();
    }
    return QByteArray::fromStdString(document.dump());
}

QString DemoBackOffice::stateFile() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("backoffice.json"));
}

// Without a data folder nothing is restored. Without a file the current state is written at once,
// which fixes the new key and port for the next start. A file that cannot be read or has no key
// throws, and as this runs in the constructor, the back office then does not start.
void DemoBackOffice::restore()
{
    if (m_dataDir.isEmpty()) {
        return;
    }
    QFile file(stateFile());
    if (!file.exists()) {
        keep();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2")
                                     .arg(file.fileName(), file.errorString())
                                     .toStdString());
    }
    const Json state = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (!state.is_object() || !state.value("api_key", Json()).is_string()) {
        throw std::runtime_error(
            QStringLiteral("%1 is not what the demo back office keeps; remove it to start afresh.")
                .arg(file.fileName())
                .toStdString());
    }
    m_apiKey = QString::fromStdString(state["api_key"].get<std::string>());
    m_keyHandedOut
        = state.value("key_handed_out", Json()).is_boolean() && state["key_handed_out"].get<bool>();
    // The counters carry on from the saved values so that a restart does not hand out an id that a
    // saved order already has.
    if (state.value("carts_made", Json()).is_number_integer()) {
        m_carts.continueNumbering(state["carts_made"].get<int>());
    }
    if (state.value("web_orders_pushed", Json()).is_number_integer()) {
        // max() keeps the counter from going backwards. With 3 saved and a lower count in memory,
        // the next web order is web-4 with number 9004.
        m_pushed = std::max(m_pushed, state["web_orders_pushed"].get<int>());
    }
    m_shifts.restore(state.value("shifts", Json()));
    m_drivers.restore(state.value("drivers", Json()));
    // An absent or unparsable time leaves m_openedAt at this start's time.
    const QDateTime opened = QDateTime::fromString(
        QString::fromStdString(state.value("opened_at", std::string())), Qt::ISODate);
    if (opened.isValid()) {
        m_openedAt = opened;
    }
    const Json store = state.value("store", Json());
    if (store.is_object() && m_store.is_object()) {
        // update() overwrites the saved keys and leaves the seed's other attributes in place.
        m_store["data"]["attributes"].update(store);
    }
    const Json customers = state.value("customers", Json());
    if (customers.is_object() && customers.value("data", Json()).is_array()) {
        m_customers = customers;
        // The carts hold their own knowledge of customers, so they have to be told of the restored
        // ones separately.
        for (const Json &customer : m_customers["data"]) {
            m_carts.remember(customer);
        }
    }
    const Json orders = state.value("orders", Json());
    if (orders.is_object()) {
        // Saved orders are laid over the seeded ones; a seeded order whose id is not in the file
        // stays.
        for (const auto &[id, order] : orders.items()) {
            const QString own = QString::fromStdString(id);
            addOrder(own, order);
        }
    }
}

// Rewrites the whole state and throws when that fails. route(), the reader's payment and
// pushWebOrder() catch this and warn, so a full disk does not stop the running demo; restore()
// lets it through. The key names have to match those read by restore() and keptPort().
void DemoBackOffice::keep() const
{
    if (m_dataDir.isEmpty()) {
        return;
    }
    Json orders = Json::object();
    for (const auto &[id, order] : m_orders) {
        orders[id.toStdString()] = order;
    }
    // The port is saved so that the next start can listen on the same one, which keeps an address
    // already given to a till valid.
    const Json state = { { "api_key", m_apiKey.toStdString() },
        { "key_handed_out", m_keyHandedOut }, { "port", m_server->port() },
        { "opened_at", m_openedAt.toString(Qt::ISODate).toStdString() },
        { "carts_made", m_carts.cartsMade() }, { "web_orders_pushed", m_pushed },
        { "shifts", m_shifts.state() }, { "drivers", m_drivers.state() },
        { "store", m_store.value("data", Json::object()).value("attributes", Json::object()) },
        { "customers", m_customers }, { "orders", orders } };
    const QByteArray bytes = QByteArray::fromStdString(state.dump(1));
    QDir().mkpath(m_dataDir);
    // QSaveFile writes to a temporary file and replaces the real one on commit(), so a failed
    // write leaves the previous state intact. The permissions are narrowed before the first byte
    // is written, and the && chain stops at the first step that fails.
    QSaveFile file(stateFile());
    // The API key is in it: for this user's eyes only.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2")
                                     .arg(file.fileName(), file.errorString())
                                     .toStdString());
    }
}

// Wraps routeRequest() with the bookkeeping that its branches share. The payment legs are noted
// before the request is handled, and m_shifts.took() gets that earlier set, so legs that were
// already there can be told from new ones.
void DemoBackOffice::route(const testing_support::RecordedRequest &request)
{
    // Whatever a payment, a refund or a driver's cash collected added to the orders, the till
    // took: it goes into the till's open shift.
    const std::set<std::string> legs = demoPaymentLegs(m_orders);
    routeRequest(request);
    m_shifts.took(m_orders, legs);
    // A GET is saved only if a payment leg appeared while it was answered. Requests with other
    // methods are saved even when they were refused.
    if (request.method == "GET" && demoPaymentLegs(m_orders) == legs) {
        return;
    }
    try {
        keep();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

// Offers the request to one handler after another; the first that recognises it queues an answer
// and ends the search. When none does, nothing is queued, which leaves the request to the standing
// answers. The key check comes first so that no handler can change state for a request with a
// wrong key.
void DemoBackOffice::routeRequest(const testing_support::RecordedRequest &request)
{
    // Pairing is exempt from the key check because its answer is where a terminal gets the key.
    const bool pairing
        = request.method == "POST" && request.path == kApi + QStringLiteral("terminals/verify");
    // A replaced key opens nothing, a manager's PIN check included, as a real back office has it.
    const bool keyAccepted = QString::fromUtf8(request.header("X-API-Key")) == m_apiKey;
    if (!pairing && request.path.startsWith(kApi) && !keyAccepted) {
        m_server->enqueue(request.method, request.path, refusal("Unauthorized", 401));
        return;
    }
    if (request.path.startsWith(kApi)) {
        if (const std::optional<PaymentAnswer> viva
            = m_refunds.terminal(request.method, request.path.mid(kApi.size()))) {
            m_server->enqueue(request.method, request.path,
                FakeResponse::json(QByteArray::fromStdString(viva->body.dump()), viva->status));
            return;
        }
        // Evaluation stops at the first handler that returns true, so at most one of the three
        // queues an answer.
        if (routeHub(request) || routeStore(request) || routeCustomerSave(request)) {
            return;
        }
        const std::optional<ShiftAnswer> shift
            = m_shifts.answer(request.method, request.path.mid(kApi.size()), request.body);
        if (shift) {
            m_server->enqueue(request.method, request.path,
                FakeResponse::json(QByteArray::fromStdString(shift->body.dump()), shift->status));
            // Ending a shift is also announced as a line of text. Amounts are printed with two
            // decimals, so 99.5 reads 99.50, and a missing amount reads 0.00.
            if (shift->ended) {
                const Json &ended = shift->body["shift"];
                emit shiftEnded(
                    QStringLiteral("shift %1 ended: counted %2, expected cash %3")
                        .arg(QString::fromStdString(ended.value("id", std::string())))
                        .arg(ended.value("closing_amount", 0.0), 0, 'f', 2)
                        .arg(ended["cash_drawer"].value("expected_cash_total", 0.0), 0, 'f', 2));
            }
            return;
        }
        // The drivers get the orders and the payments as well, because cash collected by a driver
        // is booked on the order itself.
        const std::optional<DriversAnswer> drivers = m_drivers.answer(
            request.method, request.path.mid(kApi.size()), request.body, m_orders, m_payments);
        if (drivers) {
            m_server->enqueue(request.method, request.path,
                FakeResponse::json(
                    QByteArray::fromStdString(drivers->body.dump()), drivers->status));
            return;
        }
        const std::optional<CartAnswer> cart
            = m_carts.answer(request.method, request.path.mid(kApi.size()), request.body);
        if (cart) {
            m_server->enqueue(request.method, request.path,
                FakeResponse::json(QByteArray::fromStdString(cart->body.dump()), cart->status));
            return;
        }
        const std::optional<ReaderAnswer> reader
            = m_readers.answer(request.method, request.path.mid(kApi.size()), request.body);
        if (reader) {
            m_server->enqueue(request.method, request.path,
                FakeResponse::json(QByteArray::fromStdString(reader->body.dump()), reader->status));
            return;
        }
    }
    // These two are tried for paths outside the API prefix too, as the caller's notification
    // address lies elsewhere. Past this line only POST requests remain, for pairing and for PIN
    // sign-in.
    if (routeOrder(request) || routeCallerId(request) || request.method != "POST") {
        return;
    }
    if (pairing) {
        // Letter case is ignored, so a code typed in lower case still pairs.
        const bool known
            = pinOf(request.body).compare(m_seed.pairingCode, Qt::CaseInsensitive) == 0;
        // The first successful pairing gives out the current key; each later one makes a new key,
        // after which a terminal holding the old key gets 401. The push channel has to be told as
        // well. All this precedes terminalDocument(true), which reads m_apiKey. A wrong code
        // changes neither the key nor the flag.
        if (known && m_keyHandedOut) {
            m_apiKey = freshKey();
            m_server->cable().requireQueryItem(QStringLiteral("x-api-key"), m_apiKey);
        }
        m_keyHandedOut = m_keyHandedOut || known;
        m_server->enqueue("POST", request.path,
            known ? FakeResponse::json(terminalDocument(true))
                  : refusal("That pairing code is not known.", 422));
    } else if (request.path == kApi + QStringLiteral("users/sign_in_with_pin")) {
        const QString pin = pinOf(request.body);
        FakeResponse answer = refusal("Invalid PIN", 401);
        // The loop runs to the end, so if two members share a PIN the later one is signed in. An
        // empty PIN matches nobody.
        for (const StaffMember &member : std::as_const(m_seed.staff)) {
            if (!pin.isEmpty() && member.pin == pin) {
                answer = FakeResponse::json(member.userDocument);
            }
        }
        m_server->enqueue("POST", request.path, answer);
    }
}

// Handles one order or receipt by id: reading, status change, confirming and paying. It returns
// true once an answer is queued, refusals included, and false when the address or method is not
// one of these.
bool DemoBackOffice::routeOrder(const testing_support::RecordedRequest &request)
{
    // For "/api/v3/orders/web-1/confirm" the captures are "orders", "web-1" and "/confirm". The
    // bare "/api/v3/orders" does not match, so the list is left to others.
    static const QRegularExpression address(
        QStringLiteral("^/api/v3/(orders|receipts)/([^/]+)(/confirm|/payments)?$"));
    const QRegularExpressionMatch match = address.match(request.path);
    if (!match.hasMatch()
        || (match.captured(1) == QLatin1String("receipts") && match.hasCaptured(3))) {
        return false;
    }
    const bool confirm = match.captured(3) == QLatin1String("/confirm");
    const bool pay = match.captured(3) == QLatin1String("/payments");
    // A status change (a cart held for the card reader, or let go again) answers the order as
    // it stands: a cart stays a cart until it is confirmed or paid.
    const bool update = !confirm && !pay && request.method == "PUT"
        && match.captured(1) == QLatin1String("orders");
    // Confirming and paying need POST. The plain address takes GET, and PUT for orders but not for
    // receipts.
    if (((confirm || pay) && request.method != "POST")
        || (!confirm && !pay && !update && request.method != "GET")) {
        return false;
    }
    // Decoding comes after the match, so an escaped slash inside an id cannot split the address.
    const QString id = QUrl::fromPercentEncoding(match.captured(2).toUtf8());
    // The till has to confirm a cart before paying. A card reader's payment takes another way:
    // orderToPay() places the cart itself.
    if (pay && m_carts.contains(id)) {
        m_server->enqueue("POST", request.path, refusal("Confirm the order before paying", 422));
        return true;
    }
    // Reading a cart and changing its status both answer the cart as it is; the body of the PUT is
    // not looked at. Confirming turns it into an order through placeCart().
    if (m_carts.contains(id) && match.captured(1) == QLatin1String("orders")) {
        const Json cart = confirm ? placeCart(id) : m_carts.document(id);
        m_server->enqueue(request.method, request.path,
            FakeResponse::json(QByteArray::fromStdString(cart.dump())));
        return true;
    }
    const auto order = m_orders.find(id);
    if (order == m_orders.end()) {
        m_server->enqueue(request.method, request.path, refusal("Order not found", 404));
        return true;
    }
    if (confirm) {
        DemoHub::takeIn(order->second, QDateTime::currentDateTimeUtc(), m_prepMinutes);
        m_shifts.orderConfirmed(id);
    }
    if (update) {
        const Json body = Json::parse(request.body.toStdString(), nullptr, false);
        // Only order_status is taken from the body. A malformed body changes nothing and still
        // gets the order back with the usual answer.
        if (body.is_object() && body.contains("order") && body["order"].is_object()
            && body["order"].contains("order_status")) {
            order->second["data"]["attributes"]["order_status"] = body["order"]["order_status"];
        }
    }
    if (pay) {
        QStringList managerPins;
        for (const StaffMember &member : std::as_const(m_seed.staff)) {
            if (member.manager) {
                managerPins.append(member.pin);
            }
        }
        // Refunds get the first look, along with the managers' PINs. An empty result means the
        // body was not for them, and it is booked as a payment instead.
        std::optional<PaymentAnswer> answer
            = m_refunds.record(order->second, request.body, managerPins);
        // Noted before answer is overwritten, because the loss of answers below applies to
        // payments and not to refunds.
        const bool payment = !answer;
        if (payment) {
            answer = m_payments.record(order->second, request.body);
        }
        const Json paid
            = answer->status == 200 ? DemoHub::served(answer->body, m_drivers) : answer->body;
        FakeResponse response
            = FakeResponse::json(QByteArray::fromStdString(paid.dump()), answer->status);
        // Counts down only on payments that were booked. With the counter at 1, the next booked
        // payment loses its answer and the one after it is answered normally, so a till can be
        // seen coping with a payment it never heard back about.
        if (payment && answer->status == 200 && m_paymentAnswersToLose > 0) {
            --m_paymentAnswersToLose;
            response.action = FakeResponse::Action::CutOff; // booked, but the answer is lost
        }
        m_server->enqueue("POST", request.path, response);
        return true;
    }
    m_server->enqueue(request.method, request.path,
        FakeResponse::json(
            QByteArray::fromStdString(DemoHub::served(order->second, m_drivers).dump())));
    return true;
}

// Queues the hub's answer and, when the hub reports a changed order, broadcasts it to the tills
// subscribed to orders. An empty result means the request is not the hub's.
bool DemoBackOffice::routeHub(const testing_support::RecordedRequest &request)
{
    const std::optional<HubAnswer> answer = m_hub.answer(request.method,
        request.path.mid(kApi.size()), request.queryItems(), request.body, m_orders, m_drivers);
    if (!answer) {
        return false;
    }
    FakeResponse response
        = FakeResponse::json(QByteArray::fromStdString(answer->body.dump()), answer->status);
    // Only PUT answers are delayed. The change is already made by then and is broadcast below
    // without waiting, so the push can arrive ahead of the answer.
    if (request.method == "PUT" && m_lateStatus.count() > 0) {
        response.after(m_lateStatus);
    }
    m_server->enqueue(request.method, request.path, request.query, std::move(response));
    if (answer->changed) {
        const Json message = { { "body", *answer->changed } };
        m_server->cable().broadcast(kOrdersChannel, QByteArray::fromStdString(message.dump()));
    }
    return true;
}

// Finds the order a card reader is to charge. A cart is placed first, so calling this can change
// state; nullptr means that the id is neither a cart nor an order.
Json *DemoBackOffice::orderToPay(const QString &id)
{
    if (m_carts.contains(id)) {
        placeCart(id);
    }
    const auto order = m_orders.find(id);
    return order == m_orders.end() ? nullptr : &order->second;
}

// Turns a cart into a live order and returns it as stored. The due time and takeIn() have to come
// before addOrder(), because m_orders receives a copy and later changes to the local order would
// not reach it.
Json DemoBackOffice::placeCart(const QString &id)
{
    Json order = m_carts.confirm(id);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Json &a = order["data"]["attributes"];
    // The till asks for a time or for as soon as possible; an order that asked for neither is
    // wanted as soon as possible too.
    const bool asap
        = (a.contains("due_asap") && a["due_asap"] == true) || textMember(a, "due_time").isEmpty();
    // An asked-for time is kept as it is. Otherwise, with a 20 minute estimate, a collection order
    // placed at 12:00 becomes due at 12:20.
    if (asap) {
        const bool delivery = textMember(a, "order_type_code") == QLatin1String("delivery");
        a["due_time"]
            = now.addSecs(60LL * minutesToDue(delivery)).toString(Qt::ISODate).toStdString();
    }
    DemoHub::takeIn(order, now, m_prepMinutes);
    addOrder(id, order);
    m_shifts.orderConfirmed(id);
    return order;
}

// Reads the live store, so a time changed through routeStore() counts from the next order on.
// Without a whole number there, even a delivery falls back to the preparation time.
int DemoBackOffice::minutesToDue(bool delivery) const
{
    const Json eta = m_store.is_object() && m_store.contains("data")
        ? m_store["data"]["attributes"].value(
            delivery ? "delivery_time_eta" : "collection_time_eta", Json())
        : Json();
    return eta.is_number_integer() ? eta.get<int>() : m_prepMinutes;
}

// Gives the simulated readers their view of the orders. It runs inside the constructor's
// initialiser list, so it only builds callbacks that capture this and reads no other member
// itself; the lookups happen when a callback is called.
DemoReaders::Orders DemoBackOffice::readerOrders()
{
    DemoReaders::Orders orders;
    // Carts are looked up before orders, so an amount can be asked for before the cart is placed.
    // An unknown id gives no amount rather than zero.
    orders.due = [this](const QString &id) -> std::optional<qint64> {
        if (m_carts.contains(id)) {
            return DemoPayments::dueOf(m_carts.document(id));
        }
        const auto order = m_orders.find(id);
        return order == m_orders.end() ? std::nullopt
                                       : std::optional(DemoPayments::dueOf(order->second));
    };
    orders.paymentStatus = [this](const QString &id) {
        const auto order = m_orders.find(id);
        const Json status = order == m_orders.end()
            ? Json()
            : order->second["data"]["attributes"].value("payment_status", Json());
        // Anything but "paid" is reported as unpaid, including an unknown order and one without a
        // status.
        return status == "paid" ? QStringLiteral("paid") : QStringLiteral("unpaid");
    };
    // Books an approved card payment and tells whether it was accepted. It runs outside route(),
    // so it has to compare the legs, inform the shift and save by itself.
    orders.pay = [this](const QString &id, qint64 pence, const Json &card) {
        const std::optional<qint64> tender = m_payments.tenderOfType("stripe");
        // The payment method is looked up first, so that a cart is not placed when there is no
        // Stripe method to pay it with.
        Json *order = tender ? orderToPay(id) : nullptr;
        if (!order) {
            return false;
        }
        Json payment = card;
        // Pence become pounds here: 1250 is sent as 12.5. The amount and the method replace any
        // the card data brought along.
        payment["amount"] = double(pence) / 100;
        payment["payment_method_id"] = *tender;
        const Json body = { { "order_payment", payment } };
        // The reader approves on its own time, not within a request of the till.
        const std::set<std::string> legs = demoPaymentLegs(m_orders);
        const bool paid
            = m_payments.record(*order, QByteArray::fromStdString(body.dump())).status == 200;
        // The legs were noted after the cart was placed and before the payment was recorded, so
        // the difference is this one payment.
        m_shifts.took(m_orders, legs);
        try {
            keep();
        } catch (const std::exception &e) {
            qWarning("%s", e.what());
        }
        return paid;
    };
    return orders;
}

// Inserts or replaces: the last caller with a given id wins, which restore() relies on.
void DemoBackOffice::addOrder(const QString &id, const Json &order)
{
    m_orders[id] = order;
}

// Makes a new order from the seed's template, stores and saves it, then broadcasts it and returns
// the broadcast's result. Storing comes first, so a till that opens the order as soon as it hears
// of it will find it.
int DemoBackOffice::pushWebOrder()
{
    ++m_pushed;
    Json order = m_seed.webOrder;
    Json &data = order["data"];
    // The first push gives id "web-1" and order number 9001; both follow the saved counter, so
    // they continue after a restart.
    const int number = 9000 + m_pushed;
    data["id"] = "web-" + std::to_string(m_pushed);
    data["attributes"]["order_id"] = number;
    // Placed now, so the hub lists it among the live orders, and wanted as soon as the kitchen
    // can make it: due once the store's preparation (or delivery) time is up.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Json &a = data["attributes"];
    a["created_at"] = now.toString(Qt::ISODate).toStdString();
    const bool delivery = a.value("order_type_code", "") == "delivery";
    a["due_time"] = now.addSecs(60LL * minutesToDue(delivery)).toString(Qt::ISODate).toStdString();
    a["due_asap"] = true;
    m_menu.putLines(order, DemoMenu::linesOf(order));
    // Paid online by card: the payment is on the order, as the receipt shows a paid order's.
    const std::optional<qint64> card = m_payments.tenderOfType("stripe");
    // A template marked paid is set back to unpaid with its total due, so that the payment can be
    // booked the ordinary way. The amount is dueOf() in pence over 100, so 1250 becomes 12.5.
    // Without a Stripe method the template's status stays as it is.
    if (a.value("payment_status", "") == "paid" && card) {
        a["payment_status"] = "unpaid";
        a["payment_due"] = a.value("total", Json("0.00"));
        const Json payment = { { "order_payment",
            { { "amount", double(DemoPayments::dueOf(order)) / 100.0 },
                { "payment_method_id", *card },
                { "remote_charge_id", "ch_demo_web_" + std::to_string(m_pushed) } } } };
        // The shift is not told of this payment. The next route() finds the leg already in its
        // starting set, so money paid online is not counted as taken at the till.
        m_payments.record(order, QByteArray::fromStdString(payment.dump()));
    }
    const QString id = QString::fromStdString(data["id"].get<std::string>());
    m_orders[id] = order;
    try {
        keep();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
    const Json message = { { "body", DemoHub::served(order, m_drivers) } };
    return m_server->cable().broadcast(kOrdersChannel, QByteArray::fromStdString(message.dump()));
}

// Brings a till that has just subscribed up to date with the tables in use. Orders without a
// table, at a table the seed does not list, or already done are left out. The messages are
// broadcast, so tills already subscribed get them again.
void DemoBackOffice::pushOpenTables()
{
    for (const auto &[id, order] : m_orders) {
        const Json table = order["data"]
                               .value("relationships", Json::object())
                               .value("table", Json::object())
                               .value("data", Json());
        const bool atATable = table.is_object() && table.value("id", Json()).is_string()
            && m_tableIds.count(table["id"].get<std::string>()) > 0;
        if (atATable && !DemoHub::isDone(order)) {
            const Json message = { { "body", DemoHub::served(order, m_drivers) } };
            m_server->cable().broadcast(kOrdersChannel, QByteArray::fromStdString(message.dump()));
        }
    }
}

// Can be called again to change the pace. The old connection has to go first, or every tick would
// ring once for each earlier call. An interval of zero or less just stops the calls.
void DemoBackOffice::startCalls(std::chrono::seconds interval)
{
    m_callTimer.stop();
    disconnect(&m_callTimer, nullptr, this, nullptr);
    if (interval.count() > 0) {
        connect(&m_callTimer, &QTimer::timeout, this, [this] { ringCall(); });
        m_callTimer.start(interval);
    }
}

// Odd calls come from the first customer on the list and even ones from an unknown number, so
// calls 1 and 3 show a known caller and 2 and 4 do not. An empty list or a customer without a
// mobile number gives the unknown number too. callRung is emitted whether or not a till is
// listening.
int DemoBackOffice::ringCall()
{
    ++m_calls;
    QString number = kUnknownCaller;
    if (m_calls % 2 == 1 && m_customers.is_object() && m_customers.contains("data")
        && m_customers["data"].is_array() && !m_customers["data"].empty()) {
        const QString seeded = textMember(m_customers["data"][0]["attributes"], "mobile");
        if (!seeded.isEmpty()) {
            number = seeded;
        }
    }
    const Json message = { { "id", m_calls },
        { "body",
            { { "number", number.toStdString() },
                { "call_id", "demo-call-" + std::to_string(m_calls) } } } };
    emit callRung(number);
    return m_server->cable().broadcast(
        kCallCentreChannel, QByteArray::fromStdString(message.dump()));
}

int DemoBackOffice::callListeners() const
{
    return int(m_server->cable().subscribedIdentifiers().count(kCallCentreChannel));
}

// Answers the caller's notification address, one customer by id, and the search by number. The
// plain customer list returns false here and is left to the standing answer of serveCustomers().
bool DemoBackOffice::routeCallerId(const testing_support::RecordedRequest &request)
{
    if (request.method != "GET") {
        return false;
    }
    // This address lies outside the API prefix, so the key check in routeRequest() does not cover
    // it and it is made here.
    if (request.path.startsWith(QStringLiteral("/new_api_v2/action_cable_notifications/"))) {
        m_server->enqueue("GET", request.path,
            request.header("X-API-Key") == m_apiKey.toUtf8() ? FakeResponse::json("{}")
                                                             : refusal("Unauthorized", 401));
        return true;
    }
    if (!m_customers.is_object() || !m_customers.contains("data")
        || !m_customers["data"].is_array()) {
        return false;
    }
    static const QRegularExpression one(QStringLiteral("^/api/v3/customers/([^/]+)$"));
    const QRegularExpressionMatch match = one.match(request.path);
    Json answer = { { "data", Json::array() },
        { "included", m_customers.value("included", Json::array()) } };
    if (match.hasMatch()) {
        const QString id = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
        for (const Json &customer : m_customers["data"]) {
            if (textMember(customer, "id") == id) {
                answer["data"] = customer;
            }
        }
        // "data" starts as an array and becomes an object when a customer is found, so its type
        // tells the two apart.
        m_server->enqueue("GET", request.path,
            answer["data"].is_object()
                ? FakeResponse::json(QByteArray::fromStdString(answer.dump()))
                : refusal("Customer not found", 404));
        return true;
    }
    // Both sides are reduced to digits: "900 999" finds "07700 900999". A term with no digits,
    // such as a name, is not handled here.
    const QString term = digitsOf(request.queryItem(QStringLiteral("search_term")));
    if (request.path != kApi + QStringLiteral("customers") || term.isEmpty()) {
        return false;
    }
    // The search matches a number by its digits, as the back office's search does.
    for (const Json &customer : m_customers["data"]) {
        const Json &attributes = customer.value("attributes", Json::object());
        for (const char *key : { "mobile", "home", "other" }) {
            if (digitsOf(textMember(attributes, key)).contains(term)) {
                answer["data"].push_back(customer);
                // One matching number is enough; without the break a customer with two matching
                // numbers would be listed twice.
                break;
            }
        }
    }
    m_server->enqueue("GET", request.path, request.query,
        FakeResponse::json(QByteArray::fromStdString(answer.dump())));
    return true;
}

// Changes the store's times and pauses. Values are collected in changed and merged after every
// check has passed, so one bad field leaves the whole store as it was.
bool DemoBackOffice::routeStore(const testing_support::RecordedRequest &request)
{
    if (request.method != "PATCH" || request.path != kApi + QStringLiteral("stores")) {
        return false;
    }
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    const Json fields = body.is_object() ? body.value("store", Json()) : Json();
    if (!fields.is_object() || !m_store.is_object() || !m_store.contains("data")) {
        m_server->enqueue(request.method, request.path, refusal("store is missing", 422));
        return true;
    }
    // The header's names for the times, and the store's own names for everything.
    const std::pair<const char *, const char *> times[]
        = { { "prep_time", "collection_time_eta" }, { "delivery_time_mins", "delivery_time_eta" } };
    Json changed = Json::object();
    // A body with prep_time 25 gives collection_time_eta 25, which then also becomes
    // m_prepMinutes.
    for (const auto &[asked, kept] : times) {
        if (fields.contains(asked)) {
            if (!fields[asked].is_number_integer() || fields[asked].get<int>() < 0) {
                m_server->enqueue(request.method, request.path,
                    refusal("Times are whole minutes, 0 or more", 422));
                return true;
            }
            changed[kept] = fields[asked];
        }
    }
    for (const char *flag : { "collection_temp_disabled", "delivery_temp_disabled" }) {
        if (fields.contains(flag)) {
            if (!fields[flag].is_boolean()) {
                m_server->enqueue(
                    request.method, request.path, refusal("Pauses are true or false", 422));
                return true;
            }
            changed[flag] = fields[flag];
        }
    }
    Json &attributes = m_store["data"]["attributes"];
    attributes.update(changed);
    if (attributes.value("collection_time_eta", Json()).is_number_integer()) {
        m_prepMinutes = attributes["collection_time_eta"].get<int>();
    }
    // Has to follow the update: it builds the standing answers from m_store.
    serveStore();
    m_server->enqueue(request.method, request.path,
        FakeResponse::json(QByteArray::fromStdString(Json { { "data", m_store["data"] } }.dump())));
    return true;
}

// Both answers are snapshots of the store at this moment, so this has to be called after every
// change to m_store. The terminal's record carries the same times and pauses and is registered
// with it, even when there is no store record.
void DemoBackOffice::serveStore()
{
    if (m_store.is_object()) {
        m_server->on("GET", kApi + QStringLiteral("store"),
            FakeResponse::json(QByteArray::fromStdString(m_store.dump())));
    }
    m_server->on("GET", kApi + QStringLiteral("terminals/") + m_seed.terminalId,
        FakeResponse::json(terminalDocument(false)));
}

// Updates a customer with PUT and an id, or creates one with POST and no id; other combinations
// return false. The stored record is edited in place, then passed to the carts and to the standing
// list so that all three agree.
bool DemoBackOffice::routeCustomerSave(const testing_support::RecordedRequest &request)
{
    static const QRegularExpression one(QStringLiteral("^/api/v3/customers(?:/([^/]+))?$"));
    const QRegularExpressionMatch match = one.match(request.path);
    const bool update = request.method == "PUT" && match.hasCaptured(1);
    const bool create = request.method == "POST" && !match.hasCaptured(1);
    if (!match.hasMatch() || (!update && !create) || !m_customers.is_object()
        || !m_customers.value("data", Json()).is_array()) {
        return false;
    }
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    const Json fields = body.is_object() ? body.value("customer", Json()) : Json();
    if (!fields.is_object()) {
        m_server->enqueue(request.method, request.path, refusal("customer is missing", 422));
        return true;
    }
    Json *customer = nullptr;
    if (update) {
        const std::string id = QUrl::fromPercentEncoding(match.captured(1).toUtf8()).toStdString();
        for (Json &c : m_customers["data"]) {
            if (c.value("id", Json()) == id) {
                customer = &c;
            }
        }
        if (!customer) {
            m_server->enqueue(request.method, request.path, refusal("Customer not found", 404));
            return true;
        }
    } else {
        // The new id is one above the highest number in use. Ids that are not numbers count as 0,
        // so "7", "12" and "x" give "13", and an empty list gives "1".
        qint64 last = 0;
        for (const Json &c : m_customers["data"]) {
            last
                = std::max(last, QString::fromStdString(c.value("id", std::string())).toLongLong());
        }
        m_customers["data"].push_back({ { "id", std::to_string(last + 1) }, { "type", "customer" },
            { "attributes", Json::object() },
            { "relationships", { { "addresses", { { "data", Json::array() } } } } } });
        // The pointer is taken after push_back(), which may move the array's elements.
        customer = &m_customers["data"].back();
    }
    // The record's own fields, as the form sends them; anything else in the body stays out.
    for (const auto &[key, value] : fields.items()) {
        // A null is let through, so a form can clear a field; numbers, lists and objects are
        // skipped without an error.
        if (value.is_string() || value.is_null()) {
            (*customer)["attributes"][key] = value;
        }
    }
    const Json answer
        = { { "data", *customer }, { "included", m_customers.value("included", Json::array()) } };
    m_carts.remember(*customer);
    serveCustomers();
    m_server->enqueue(request.method, request.path,
        FakeResponse::json(QByteArray::fromStdString(answer.dump()), create ? 201 : 200));
    return true;
}

// A snapshot like serveStore()'s, to be registered again after a customer is saved.
void DemoBackOffice::serveCustomers()
{
    if (m_customers.is_object()) {
        m_server->on("GET", kApi + QStringLiteral("customers"),
            FakeResponse::json(QByteArray::fromStdString(m_customers.dump())));
    }
}

// Moves the seed's clock times so that the first clock-in falls 90 minutes before the opening,
// keeping the gaps between entries. Opened at 10:00, the first entry reads 08:30, and one seeded
// 15 minutes later reads 08:45. Without entries or a valid first time, the seed's answer stays as
// it was.
void DemoBackOffice::serveClockIns()
{
    if (!m_clockIns.is_object() || !m_clockIns.value("clock_in_outs", Json()).is_array()
        || m_clockIns["clock_in_outs"].empty()) {
        return;
    }
    Json clockIns = m_clockIns;
    const auto timeOf = [](const Json &entry, const char *key) {
        const Json value = entry.value(key, Json());
        return value.is_string()
            ? QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODate)
            : QDateTime();
    };
    const QDateTime first = timeOf(clockIns["clock_in_outs"][0], "clock_in_at");
    if (!first.isValid()) {
        return;
    }
    // m_openedAt is restored from the file, so a restart gives the same clock times again.
    const qint64 shift = first.secsTo(m_openedAt.addSecs(-90 * 60));
    for (Json &entry : clockIns["clock_in_outs"]) {
        for (const char *key : { "clock_in_at", "clock_out_at" }) {
            const QDateTime at = timeOf(entry, key);
            // An entry without a clock-out time keeps it empty, so that member still counts as
            // clocked in.
            if (at.isValid()) {
                entry[key] = at.addSecs(shift).toUTC().toString(Qt::ISODate).toStdString();
            }
        }
    }
    m_server->on("GET", kApi + QStringLiteral("clock_in_outs"),
        FakeResponse::json(QByteArray::fromStdString(clockIns.dump())));
}

} // namespace demo
