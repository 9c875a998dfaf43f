#pragma once

#include "payment_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <deque>
#include <map>
#include <vector>

namespace payment_test {

// Order 101 as a back office that keeps its books: it books a payment once per request id (a
// request id it booked is answered as booked again), lists a leg per booking under that id, and
// does with each new request id what the test queued for it. Money taken elsewhere and discounts
// change its books between the till's calls. It answers the reads of the order and the confirm of
// a cart from its books; every other route is the test's.
class BookingBackOffice
{
public:
    // What the back office does with a payment under a request id it has not seen.
    enum class Next {
        books, // books it and answers
        booksLosesAnswer, // books it; the answer is cut short
        keepsWorking, // the answer is cut short; booked only at finishWork() or a retry
        refuses, // answers 422 and books nothing
    };

    BookingBackOffice(
        testing_support::FakeBackOffice &server, MinorUnits total, const char *status = "toprepare")
        : m_server(server)
        , m_total(total)
        , m_status(QString::fromLatin1(status))
    {
        QObject::connect(&m_server, &testing_support::FakeBackOffice::requestReceived, &m_server,
            [this](const testing_support::RecordedRequest &r) { serve(r); });
    }

    void next(Next what) { m_next.push_back(what); }
    // The next confirm of the cart is booked and its answer cut short.
    void loseConfirmAnswer() { m_loseConfirm = true; }
    // The next confirm of the cart is refused with this reason (422); the cart stays a cart.
    void refuseConfirm(const char *reason) { m_confirmRefusal = reason; }
    // The next `count` reads of the order fail with 503.
    void failReads(int count) { m_failedReads = count; }
    // Another till or the hub took `amount` by card (method 2).
    void takenElsewhere(MinorUnits amount)
    {
        m_legs.push_back(
            { QStringLiteral("elsewhere-%1").arg(m_legs.size()), amount, false, 0, 0 });
    }
    void setTotal(MinorUnits total) { m_total = total; }
    // A discount lowers the order's total.
    void discount(MinorUnits amount) { m_total -= amount; }
    // The server finishes what it kept working on.
    void finishWork()
    {
        for (const auto &[key, body] : m_working) {
            book(key, body);
        }
        m_working.clear();
    }

    MinorUnits total() const { return m_total; }
    MinorUnits due() const { return std::max<MinorUnits>(0, m_total - paid()); }
    MinorUnits paid() const
    {
        MinorUnits sum = 0;
        for (const BookedLeg &leg : m_legs) {
            sum += leg.amount;
        }
        return sum;
    }
    // The payments booked from this till's requests.
    int bookings() const { return int(m_booked.size()); }
    // The order as it reads now.
    QByteArray orderAnswer() const
    {
        std::vector<Leg> legs;
        for (const BookedLeg &leg : m_legs) {
            legs.push_back(
                { leg.id, leg.amount / 100.0, leg.cash, leg.tendered / 100.0, leg.change / 100.0 });
        }
        QJsonObject document
            = QJsonDocument::fromJson(orderJsonWithLegs(m_total / 100.0, due() / 100.0, legs))
                  .object();
        QJsonObject data = document.value("data").toObject();
        QJsonObject attributes = data.value("attributes").toObject();
        attributes.insert("order_status", m_status);
        data.insert("attributes", attributes);
        document.insert("data", data);
        return QJsonDocument(document).toJson(QJsonDocument::Compact);
    }
    Order order() const
    {
        Order o = payment_test::order(
            m_total / 100.0, due() / 100.0, OrderStatus::toPrepare, PaymentStatus::unpaid);
        if (m_status == QLatin1String("cart")) {
            o.orderStatus = OrderStatus::cart;
            o.paymentDue = std::nullopt;
        }
        return o;
    }

private:
    struct BookedLeg
    {
        QString id;
        MinorUnits amount = 0;
        bool cash = false;
        MinorUnits tendered = 0;
        MinorUnits change = 0;
    };

    static MinorUnits pence(const QJsonValue &value) { return qRound64(value.toDouble() * 100); }

    void serve(const testing_support::RecordedRequest &r)
    {
        if (r.method == "GET" && r.path == kOrder) {
            if (m_failedReads > 0) {
                --m_failedReads;
                m_server.enqueue("GET", kOrder, FakeResponse::json("{}", 503));
            } else {
                m_server.enqueue("GET", kOrder, FakeResponse::json(orderAnswer()));
            }
            return;
        }
        if (r.method == "POST" && r.path == kConfirm) {
            if (m_status != QLatin1String("cart")) {
                m_server.enqueue("POST", kConfirm,
                    FakeResponse::json(R"({"errors":["Order is not a cart"]})", 422));
                return;
            }
            if (m_confirmRefusal) {
                const QByteArray body = QByteArray(R"({"errors":[")")
                    + std::exchange(m_confirmRefusal, nullptr) + QByteArray(R"("]})");
                m_server.enqueue("POST", kConfirm, FakeResponse::json(body, 422));
                return;
            }
            m_status = QStringLiteral("toprepare");
            m_server.enqueue("POST", kConfirm,
                std::exchange(m_loseConfirm, false) ? FakeResponse::cutOff()
                                                    : FakeResponse::json(orderAnswer()));
            return;
        }
        if (r.method != "POST" || r.path != kPayments) {
            return;
        }
        const QByteArray key = r.header("Idempotency-Key");
        const QJsonObject body = paymentBody(r);
        if (m_booked.count(key) != 0) {
            m_server.enqueue("POST", kPayments, FakeResponse::json(orderAnswer()));
            return;
        }
        if (m_working.count(key) != 0) {
            book(key, m_working.at(key));
            m_working.erase(key);
            m_server.enqueue("POST", kPayments, FakeResponse::json(orderAnswer()));
            return;
        }
        Next what = Next::books;
        if (!m_next.empty()) {
            what = m_next.front();
            m_next.pop_front();
        }
        switch (what) {
        case Next::books:
            book(key, body);
            m_server.enqueue("POST", kPayments, FakeResponse::json(orderAnswer()));
            break;
        case Next::booksLosesAnswer:
            book(key, body);
            m_server.enqueue("POST", kPayments, FakeResponse::cutOff());
            break;
        case Next::keepsWorking:
            m_working[key] = body;
            m_server.enqueue("POST", kPayments, FakeResponse::cutOff());
            break;
        case Next::refuses:
            m_server.enqueue(
                "POST", kPayments, FakeResponse::json(R"({"errors":["Payment refused"]})", 422));
            break;
        }
    }

    void book(const QByteArray &key, const QJsonObject &body)
    {
        m_booked[key] = body;
        m_legs.push_back({ QString::fromLatin1(key), pence(body.value("amount")),
            body.value("payment_method_id").toInt() == 1, pence(body.value("tendered")),
            pence(body.value("change")) });
    }

    testing_support::FakeBackOffice &m_server;
    MinorUnits m_total = 0;
    QString m_status;
    std::deque<Next> m_next;
    bool m_loseConfirm = false;
    const char *m_confirmRefusal = nullptr;
    int m_failedReads = 0;
    std::vector<BookedLeg> m_legs;
    std::map<QByteArray, QJsonObject> m_booked;
    std::map<QByteArray, QJsonObject> m_working;
};

} // namespace payment_test
