// The money domain of the fault suite: one order paid through the payment screen's controller
// against a fake back office that keeps the order's balance and honours request ids, while the
// seed decides what the back office does with each request (answers; books it and loses the
// answer; loses the request; keeps working on it and answers 409 to a retry meanwhile; answers
// 5xx before or after booking) and what staff do (key change, switch tender, close and reopen the
// dialog, restart the till).
#include "fault_schedule.h"
#include "staff_notices.h"

#include "../payment_model/payment_fixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace money_faults {

using namespace std::chrono_literals;
using faults::Schedule;
using faults::Violations;
using payment_test::kOrder;
using payment_test::kPayments;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

qint64 pence(double pounds)
{
    return qRound64(pounds * 100);
}

// What the back office does with a new payment request.
enum class Answer { books, booksLosesAnswer, losesRequest, keepsWorking, errorAfter, errorBefore };

struct FaultAnswer
{
    Answer answer;
    const char *kind; // the fault kind; none: the sound answer
    const char *text;
};

// The back office's ways with a payment request. Adding one is a row here and a case below.
const FaultAnswer kAnswers[] = {
    { Answer::booksLosesAnswer, "money.booked_answer_lost", "books it and loses the answer" },
    { Answer::losesRequest, "money.request_lost", "loses the request before reading it" },
    { Answer::keepsWorking, "money.lost_answer_still_working",
        "keeps working on it and loses the answer" },
    { Answer::errorAfter, "money.error_after_booking", "books it, then answers 502" },
    { Answer::errorBefore, "money.error_before_booking", "answers 503 without booking" },
};

// One request on the wire and what the back office made of it.
struct Sent
{
    QByteArray method;
    QByteArray key; // the request id of a payment
    QJsonObject body; // the payment's "order_payment"
    qint64 dueAnswered = -1; // a read: the balance it showed
    bool success = false; // answered 2xx
};

// The world of one seed: the payment model over the real order service, and a back office that
// books payments by request id.
class MoneyWorld final : public payment_test::PaymentFixture
{
public:
    explicit MoneyWorld(Schedule &run)
        : m_run(run)
    {
        faults::Dice &dice = run.dice();
        total = 5 * dice.between(100, 1600);
        changeKeyed = run.has("money.cash_with_change", 0.5);
        switchTender = run.has("money.switch_tender", 0.25);
        conflict = run.has("money.conflict_in_progress", 0.4);
        reopen = run.has("money.reopen_dialog", 0.3);
        restart = run.has("money.restart", 0.2);
        readFails = run.has("money.read_fails", 0.2);
        for (const FaultAnswer &a : kAnswers) {
            if (run.has(a.kind, 0.35)) {
                faultsOn.push_back(&a);
            }
        }
        cashFirst = dice.chance(0.7);
        cashNow = cashFirst;
        m_run.trail().add({},
            QStringLiteral("order 101 of %1, paid by %2")
                .arg(money(total), cashFirst ? QStringLiteral("cash") : QStringLiteral("card")));
        QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived,
            [this](const RecordedRequest &r) { serve(r); });
    }

    void TestBody() override { }

    // Staff press Confirm until the payment completes, at most eight times.
    void run()
    {
        const auto dueAtStart = due();
        openDialog(0, dueAtStart);
        for (int press = 1; press <= 8 && completions.empty(); ++press) {
            m_run.trail().setStep(press);
            if (press > 1 && reopen && m_run.dice().chance(0.3)) {
                m_run.use("money.reopen_dialog");
                m_run.trail().add({}, QStringLiteral("staff close the dialog and open it again"));
                state.reset();
                openDialog(press, dueAtStart);
            }
            if (press > 1 && restart && m_run.dice().chance(0.2)) {
                m_run.use("money.restart");
                m_run.trail().add({}, QStringLiteral("the till is restarted"));
                state.reset();
                outcomes = std::make_shared<UnknownOutcomeStore>(preferences);
                openDialog(press, dueAtStart);
            }
            if (press > 1 && switchTender && m_run.dice().chance(0.5)) {
                m_run.use("money.switch_tender");
                cashNow = !cashNow;
                state->setSelectedMethod(cashNow ? payment_test::cash() : payment_test::card());
                key(dueAtStart);
                m_run.trail().add({},
                    QStringLiteral("staff switch to %1")
                        .arg(cashNow ? QStringLiteral("cash") : QStringLiteral("card")));
            }
            const std::size_t snacksBefore = snacks.size();
            const qsizetype toastsBefore = errorToasts.size();
            m_run.trail().add({},
                QStringLiteral("staff press Confirm (%1 keyed, %2)")
                    .arg(money(controller.amountCents()),
                        cashNow ? QStringLiteral("cash") : QStringLiteral("card")));
            try {
                testing_support::awaitTask(
                    cashNow ? state->cashPayment() : state->cardPayment(), 60s);
            } catch (const std::exception &e) {
                m_run.trail().add({}, QStringLiteral("the press ended: ") + e.what());
                unheard.push_back(press);
                continue;
            }
            const QString status = state ? state->statusText() : QString();
            m_run.trail().add({}, QStringLiteral("screen: ") + status);
            if (completions.empty()
                && status.contains(QLatin1String("may already have been taken"))) {
                warnings.push_back(wire.size());
            }
            const bool told = snacks.size() > snacksBefore || errorToasts.size() > toastsBefore
                || !status.isEmpty() || !completions.empty();
            if (!told) {
                unheard.push_back(press);
            }
        }
        if (!completions.empty()) {
            m_run.trail().add({},
                QStringLiteral("completed: total %1, tendered %2")
                    .arg(money(completions[0].totalPence), money(completions[0].tenderedPence)));
        }
        state.reset();
    }

    qint64 due() const { return std::max<qint64>(0, total - paid); }
    static QString money(qint64 p) { return QStringLiteral("£%1").arg(p / 100.0, 0, 'f', 2); }

    qint64 total = 0;
    qint64 paid = 0; // booked by the back office
    std::vector<Sent> wire;
    // The request ids the back office booked, with the body it booked.
    std::map<QByteArray, QJsonObject> booked;
    std::vector<int> unheard; // presses that ended with nothing said to staff
    // Where on the wire staff were warned that a payment may already have been taken, with the
    // dialog still open: the next payment sent is their choice to take the money anyway.
    std::vector<std::size_t> warnings;

    // What the back office books in the end: what it booked, and what it was still working on
    // when the run ended (it finishes that after the till has stopped looking).
    std::map<QByteArray, QJsonObject> bookedInTheEnd() const
    {
        std::map<QByteArray, QJsonObject> all = booked;
        for (const auto &[key, work] : working) {
            all.emplace(key, work.body);
        }
        return all;
    }
    qint64 paidInTheEnd() const
    {
        qint64 sum = 0;
        for (const auto &[key, body] : bookedInTheEnd()) {
            sum += pence(body.value("amount").toDouble());
        }
        return sum;
    }

    // Whether a payment booked beside another went out as staff's choice: it was new on the wire
    // as the first payment sent after a warning. The back office may then book both, as they were
    // told; a second payment that went out with no warning before it is never their choice.
    bool takenAnywayAfterAWarning() const
    {
        const auto all = bookedInTheEnd();
        if (all.size() < 2) {
            return false;
        }
        for (const std::size_t warned : warnings) {
            for (std::size_t i = warned; i < wire.size(); ++i) {
                if (wire[i].method != "POST") {
                    continue;
                }
                const bool newKey = std::none_of(wire.begin(), wire.begin() + std::ptrdiff_t(i),
                    [&](const Sent &s) { return s.key == wire[i].key; });
                if (newKey && all.count(wire[i].key) != 0) {
                    return true;
                }
                break;
            }
        }
        return false;
    }

private:
    void openDialog(int press, qint64 dueAtStart)
    {
        (void)press;
        open(payment_test::order(total / 100.0, dueAtStart / 100.0),
            cashNow ? payment_test::cash() : payment_test::card());
        key(dueAtStart);
    }

    void key(qint64 dueAtStart)
    {
        qint64 keyed = dueAtStart;
        if (cashNow && changeKeyed) {
            keyed = ((dueAtStart / 1000) + 1) * 1000 + (dueAtStart > 4000 ? 1000 : 0);
            m_run.use("money.cash_with_change");
        }
        controller.setAmount(keyed);
    }

    // The back office's part of one request: books, answers, loses.
    void serve(const RecordedRequest &r)
    {
        tick();
        Sent sent;
        sent.method = r.method;
        if (r.method == "GET" && r.path == kOrder) {
            if (readFails && m_run.dice().chance(0.25)) {
                m_run.use("money.read_fails");
                m_run.trail().add({}, QStringLiteral("GET order: answered 503"));
                server.enqueue("GET", kOrder, FakeResponse::json("{}", 503));
            } else {
                sent.dueAnswered = due();
                sent.success = true;
                m_run.trail().add({}, QStringLiteral("GET order: shows %1 due").arg(money(due())));
                server.enqueue("GET", kOrder, orderAnswer());
            }
            wire.push_back(sent);
            return;
        }
        if (r.method != "POST" || r.path != kPayments) {
            m_run.trail().add(
                {}, QStringLiteral("%1 %2: not served").arg(QString::fromLatin1(r.method), r.path));
            return;
        }
        sent.key = r.header("Idempotency-Key");
        sent.body = payment_test::paymentBody(r);
        const QString keyText = QString::fromLatin1(sent.key.left(8));
        const QString bodyText = QStringLiteral("amount %1 tendered %2 change %3 method %4")
                                     .arg(sent.body.value("amount").toDouble())
                                     .arg(sent.body.value("tendered").toDouble())
                                     .arg(sent.body.value("change").toDouble())
                                     .arg(sent.body.value("payment_method_id").toInt());
        FakeResponse response = orderAnswer();
        QString what;
        if (booked.contains(sent.key)) {
            what = QStringLiteral("already booked: answered as booked");
            sent.success = true;
        } else if (working.contains(sent.key)) {
            if (conflict) {
                response = FakeResponse::json(
                    R"({"errors":["A request with this key is in progress"]})", 409);
                what = QStringLiteral("still working on it: answered 409");
                m_run.use("money.conflict_in_progress");
            } else {
                book(sent.key, working.at(sent.key).body);
                working.erase(sent.key);
                response = orderAnswer();
                sent.success = true;
                what = QStringLiteral("finished the first: answered as booked");
            }
        } else {
            const FaultAnswer *fault = nullptr;
            if (!faultsOn.empty() && m_run.dice().chance(0.5) && !(seenKeys.contains(sent.key))) {
                fault = faultsOn.at(std::size_t(m_run.dice().between(0, int(faultsOn.size()) - 1)));
            }
            seenKeys.insert(sent.key);
            switch (fault ? fault->answer : Answer::books) {
            case Answer::books:
                book(sent.key, sent.body);
                response = orderAnswer();
                sent.success = true;
                what = QStringLiteral("booked");
                break;
            case Answer::booksLosesAnswer:
                book(sent.key, sent.body);
                response = FakeResponse::cutOff();
                break;
            case Answer::losesRequest:
                response = FakeResponse::reset();
                break;
            case Answer::keepsWorking:
                working[sent.key] = { sent.body, m_run.dice().between(2, 7) };
                response = FakeResponse::cutOff();
                break;
            case Answer::errorAfter:
                book(sent.key, sent.body);
                response = FakeResponse::json(R"({"errors":["Bad gateway"]})", 502);
                break;
            case Answer::errorBefore:
                response = FakeResponse::json(R"({"errors":["Unavailable"]})", 503);
                break;
            }
            if (fault) {
                m_run.use(fault->kind);
                what = QLatin1String(fault->text);
            }
        }
        m_run.trail().add({ QString::fromLatin1(sent.key) },
            QStringLiteral("POST payment key %1 (%2): %3").arg(keyText, bodyText, what));
        server.enqueue("POST", kPayments, response);
        wire.push_back(sent);
    }

    // A request the back office kept working on is booked after a few more requests.
    void tick()
    {
        for (auto it = working.begin(); it != working.end();) {
            if (--it->second.requestsLeft <= 0) {
                book(it->first, it->second.body);
                it = working.erase(it);
            } else {
                ++it;
            }
        }
    }

    void book(const QByteArray &key, const QJsonObject &body)
    {
        booked[key] = body;
        paid += pence(body.value("amount").toDouble());
        m_run.trail().add({ QString::fromLatin1(key) },
            QStringLiteral("the back office books %1 under key %2 (%3 paid of %4)")
                .arg(money(pence(body.value("amount").toDouble())),
                    QString::fromLatin1(key.left(8)), money(paid), money(total)));
    }

    // The order as the back office shows it: its balance, and a leg for each payment it booked.
    FakeResponse orderAnswer() const
    {
        std::vector<payment_test::Leg> legs;
        for (const auto &[key, body] : booked) {
            legs.push_back({ QString::fromLatin1(key), body.value("amount").toDouble(),
                body.value("payment_method_id").toInt() == payment_test::cash().id,
                body.value("tendered").toDouble(), body.value("change").toDouble() });
        }
        return FakeResponse::json(
            payment_test::orderJsonWithLegs(total / 100.0, due() / 100.0, legs));
    }

    struct Working
    {
        QJsonObject body;
        int requestsLeft = 1;
    };

    Schedule &m_run;
    // The program's own notices, over the fixture's hooks.
    faults::StaffNotices m_notices { [this](const QString &m) {
        errorToasts << m;
        m_run.trail().add({}, QStringLiteral("error notice: ") + m);
    } };
    bool changeKeyed = false;
    bool switchTender = false;
    bool conflict = false;
    bool reopen = false;
    bool restart = false;
    bool readFails = false;
    bool cashFirst = true;
    bool cashNow = cashFirst;
    std::vector<const FaultAnswer *> faultsOn;
    std::map<QByteArray, Working> working;
    std::set<QByteArray> seenKeys;

    friend const faults::Invariants<MoneyWorld> &invariants();
};

const faults::Invariants<MoneyWorld> &invariants()
{
    static const auto kInvariants
        = faults::Invariants<MoneyWorld>()
              .add("one_request_id_one_body",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      std::map<QByteArray, QJsonObject> first;
                      for (const Sent &s : w.wire) {
                          if (s.key.isEmpty()) {
                              continue;
                          }
                          const auto [at, fresh] = first.emplace(s.key, s.body);
                          if (!fresh && at->second != s.body) {
                              out.push_back({ name, { QString::fromLatin1(s.key) },
                                  QStringLiteral("request id %1 was sent with two bodies")
                                      .arg(QString::fromLatin1(s.key)) });
                              return;
                          }
                      }
                  })
              .add("no_second_payment_without_fresh_read",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      // After a payment whose outcome the till did not hear, another request id
                      // goes out only after a read of the order that showed it missing.
                      std::optional<std::size_t> unknownAt;
                      QByteArray unknownKey;
                      bool readSince = false;
                      for (std::size_t i = 0; i < w.wire.size(); ++i) {
                          const Sent &s = w.wire[i];
                          if (s.method == "GET") {
                              readSince = readSince || (s.success && unknownAt.has_value());
                              continue;
                          }
                          if (unknownAt && s.key != unknownKey && !readSince) {
                              out.push_back({ name,
                                  { QString::fromLatin1(unknownKey), QString::fromLatin1(s.key) },
                                  QStringLiteral("a payment under request id %1 went out after "
                                                 "%2's answer was not heard, with no read of the "
                                                 "order between")
                                      .arg(QString::fromLatin1(s.key),
                                          QString::fromLatin1(unknownKey)) });
                              return;
                          }
                          if (s.success) {
                              unknownAt.reset();
                          } else if (!unknownAt || s.key != unknownKey) {
                              unknownAt = i;
                              unknownKey = s.key;
                          }
                          readSince = false;
                      }
                  })
              .add("never_paid_twice",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      const qint64 paid = w.paidInTheEnd();
                      if (paid > w.total && !w.takenAnywayAfterAWarning()) {
                          QStringList keys;
                          for (const auto &[key, body] : w.bookedInTheEnd()) {
                              keys << QString::fromLatin1(key);
                          }
                          out.push_back({ name, keys,
                              QStringLiteral("the back office books %1 on an order of %2")
                                  .arg(MoneyWorld::money(paid), MoneyWorld::money(w.total)) });
                      }
                  })
              .add("screen_shows_what_was_booked",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      if (w.completions.empty()) {
                          // Paid, and the till heard so (an answer, or a read showing nothing
                          // due), yet it never completed. A till whose every read failed cannot
                          // know, and says so at each press.
                          const bool heardPaid
                              = std::any_of(w.wire.begin(), w.wire.end(), [](const Sent &s) {
                                    return s.success && (s.method == "POST" || s.dueAnswered == 0);
                                });
                          if (w.due() == 0 && heardPaid) {
                              out.push_back({ name, {},
                                  QStringLiteral("the order is paid but the till never "
                                                 "completed the payment") });
                          }
                          return;
                      }
                      if (w.takenAnywayAfterAWarning()) {
                          return; // two payments booked by staff's choice: no one figure is right
                      }
                      const PaymentCompletion &c = w.completions[0];
                      qint64 tendered = 0;
                      for (const auto &[key, body] : w.booked) {
                          tendered
                              += pence(body.contains("tendered") ? body.value("tendered").toDouble()
                                                                 : body.value("amount").toDouble());
                      }
                      if (w.due() != 0 || c.totalPence != w.total || c.tenderedPence != tendered) {
                          QStringList keys;
                          for (const auto &[key, body] : w.booked) {
                              keys << QString::fromLatin1(key);
                          }
                          out.push_back({ name, keys,
                              QStringLiteral("the screen completed with total %1 tendered %2; "
                                             "the back office booked tendered %3, %4 still due")
                                  .arg(MoneyWorld::money(c.totalPence),
                                      MoneyWorld::money(c.tenderedPence),
                                      MoneyWorld::money(tendered), MoneyWorld::money(w.due())) });
                      }
                  })
              .add("every_failure_reaches_staff",
                  [](const MoneyWorld &w, const char *name, Violations &out) {
                      if (!w.unheard.empty()) {
                          out.push_back({ name, {},
                              QStringLiteral("press %1 ended without a word to staff")
                                  .arg(w.unheard.front()) });
                      }
                  });
    return kInvariants;
}

// The first 60 seeds, and kept seeds that once broke an invariant: 4 (another tender after an
// unknown outcome), 56 and 90 (a retry of cash with change), 40 and 298 (a 409 while the back
// office still works on the payment), 1303 (a card sent unwarned after a 409 to the cash retry),
// 9987 and 11267 (one of a lost cash and a lost card booked late: completed as the other), 1049,
// 1262 and 1756 (a payment taken anyway after a warning).
const std::vector<std::uint64_t> kFixedSeeds
    = faults::firstSeeds(60, { 4, 40, 56, 90, 298, 1049, 1262, 1303, 1756, 9987, 11267 });

TEST(FaultSuite, Money)
{
    faults::runWorlds<MoneyWorld>("money", kFixedSeeds, invariants());
}

} // namespace money_faults
