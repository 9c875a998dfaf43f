#pragma once

// A back office that keeps the books of open shift 42 (float £100, terminal 12): it books a cash
// expense once per Idempotency-Key, closes the shift at its end, and answers 422 "Shift is
// already closed" to anything sent to it afterwards. Each PATCH meets the next planned fate: it
// can be booked with its answer lost or failed, or lost before it is booked; reads can fail.
#include "server/json/json_write.h"
#include "utils/money.h"

#include "fake_back_office.h"

#include <nlohmann/json.hpp>

#include <QObject>

#include <deque>

namespace shift_books {

using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

inline const QString kShiftPath = QStringLiteral("/api/v3/shifts/42");
inline const QString kShiftsPath = QStringLiteral("/api/v3/shifts");

enum class Fate {
    answered, // booked and answered
    bookedAnswerLost, // booked, then the connection is cut mid-answer
    bookedBadGateway, // booked, then a 502
    lostBeforeBooking, // cut off before the server books anything
};

struct BookedExpense
{
    QString description;
    MinorUnits amount = 0;
    QString key;
};

class ShiftBooks
{
public:
    explicit ShiftBooks(FakeBackOffice &server)
        : m_server(server)
    {
        QObject::connect(&server, &FakeBackOffice::requestReceived, &server,
            [this](const RecordedRequest &request) { onRequest(request); });
        publish();
    }

    // An expense already on the shift before the test.
    void book(const QString &description, MinorUnits amount)
    {
        expenses.push_back({ description, amount, QString() });
        publish();
    }

    // Sales taken elsewhere during the shift move the cash the drawer should hold.
    void takeCash(MinorUnits amount)
    {
        cashSales += amount;
        publish();
    }

    MinorUnits expectedCash() const
    {
        MinorUnits cash = 10000 + cashSales;
        for (const BookedExpense &e : expenses) {
            cash -= e.amount;
        }
        return cash;
    }

    // The shift as its answers carry it.
    Json shiftJson() const
    {
        Json shift = Json::object();
        shift["id"] = "42";
        shift["terminal_id"] = 12;
        shift["opening_amount"] = 100.0;
        shift["start_time"] = "2026-01-05T09:07:00Z";
        shift["end_time"] = ended ? Json("2026-01-05T18:00:00Z") : Json(nullptr);
        MinorUnits spent = 0;
        Json list = Json::array();
        for (const BookedExpense &e : expenses) {
            spent += e.amount;
            list.push_back({ { "amount", money::toWire(e.amount) },
                { "description", e.description.toStdString() },
                { "created_at", "2026-01-05T10:00:00Z" } });
        }
        shift["cash_drawer"]
            = { { "opening_float", 100.0 }, { "cash_sales", money::toWire(cashSales) },
                  { "cash_transaction_count", 0 }, { "cash_expenses", money::toWire(spent) },
                  { "expected_cash_total", money::toWire(expectedCash()) } };
        shift["expenses"] = std::move(list);
        return shift;
    }

    std::deque<Fate> fates; // of the next PATCHes; answered once used up
    bool readsFail = false; // GET shifts answers 503
    std::vector<BookedExpense> expenses;
    MinorUnits cashSales = 0;
    bool ended = false;
    std::optional<MinorUnits> closingAmount;
    QString endKey;

private:
    void onRequest(const RecordedRequest &request)
    {
        if (request.method == "GET" && request.path == kShiftsPath) {
            publish();
        } else if (request.method == "PATCH" && request.path == kShiftPath) {
            patch(request);
        }
    }

    void patch(const RecordedRequest &request)
    {
        const Fate fate = fates.empty() ? Fate::answered : fates.front();
        if (!fates.empty()) {
            fates.pop_front();
        }
        if (ended) {
            m_server.on("PATCH", kShiftPath,
                FakeResponse::json(
                    R"({"success": false, "messages": "Shift is already closed"})", 422));
            return;
        }
        if (fate != Fate::lostBeforeBooking) {
            const Json body = Json::parse(request.body.toStdString());
            const QString key = QString::fromUtf8(request.header("Idempotency-Key"));
            if (body.contains("expenses_attributes")) {
                const Json &e = body["expenses_attributes"][0];
                bool seen = false;
                for (const BookedExpense &booked : expenses) {
                    seen = seen || (!key.isEmpty() && booked.key == key);
                }
                if (!seen) {
                    expenses.push_back(
                        { QString::fromStdString(e["description"].get<std::string>()),
                            money::fromDecimal(e["amount"].get<double>()), key });
                }
            } else if (body.contains("closing_amount")) {
                ended = true;
                endKey = key;
                closingAmount = money::fromDecimal(body["closing_amount"].get<double>());
            }
        }
        publish();
        Json answer = { { "success", true }, { "shift", shiftJson() } };
        switch (fate) {
        case Fate::answered:
            m_server.on("PATCH", kShiftPath, FakeResponse::json(answer.dump()));
            break;
        case Fate::bookedBadGateway:
            m_server.on("PATCH", kShiftPath,
                FakeResponse::json(R"({"success": false, "messages": "Gateway"})", 502));
            break;
        case Fate::bookedAnswerLost:
        case Fate::lostBeforeBooking:
            m_server.on("PATCH", kShiftPath, FakeResponse::cutOff());
            break;
        }
    }

    // What the next read of the open shifts answers.
    void publish()
    {
        if (readsFail) {
            m_server.on("GET", kShiftsPath,
                FakeResponse::json(R"({"success": false, "messages": "Down"})", 503));
            return;
        }
        Json shifts = Json::array();
        if (!ended) {
            shifts.push_back(shiftJson());
        }
        const Json answer = { { "success", true }, { "shifts", std::move(shifts) } };
        m_server.on("GET", kShiftsPath, FakeResponse::json(answer.dump()));
    }

    FakeBackOffice &m_server;
};

} // namespace shift_books
