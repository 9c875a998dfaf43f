// The "Finish this card payment" dialog of the payment screen: a card charged on the till's own
// reader (a scripted reader client) whose record the back office refused. It takes the payment
// view's place and cannot be backed out of; "Check and finish payment" checks the same payment,
// reading the order before it records anything, and "Close (manager PIN)" gives the charge up
// with a report and a notice to settle it in the back office.
#include "pages/payment/order_details_payment.h"
#include "pages/payment/payment_screen.h"
#include "pages/payment/pos_card_pending_view.h"
#include "pages/payment/pos_payment_view.h"
#include "services/native_payment.h"
#include "shared/components/design/pos_button.h"

#include "on_device_fixture.h"
#include "row_name.h"

#include <QLabel>
#include <QTest>

namespace payment_test {
// Named: the test files of this folder share unity translation units.
namespace card_pending_view_test {

const QString kPendingKeepOpen
    = QStringLiteral("Keep this screen open. Retry checks the same payment and records it; it "
                     "does not collect another card payment.");

class CardPendingView : public on_device_fixture::OnDeviceFixture
{
protected:
    CardPendingView()
    {
        // The first record of the charge is refused; later ones go through.
        server.enqueue("POST", kPayments, FakeResponse::json(R"({"error":"Gateway down"})", 500));

        host.resize(1280, 800);
        host.show();
        PaymentScreenServices screens;
        screens.splits = std::make_shared<PaymentController>();
        screens.currencySymbol = [] { return QStringLiteral("\u00a3"); };
        screens.payment = [this] { return screenServices(); };
        screens.end = recordedEnd;
        dialog = std::make_unique<order_details_payment::Payment>(&host, screens);
    }

    ~CardPendingView() override
    {
        dialog->close();
        QCoreApplication::processEvents();
    }

    PaymentServices screenServices()
    {
        PaymentServices s;
        s.orders = orders;
        s.orderCache = std::make_shared<CacheOrderService>(orders);
        s.currencySymbol = QStringLiteral("\u00a3");
        s.loggingEnabled = [this] { return loggingOn; };
        s.requireManagerAuth = [this](QString reason) -> QCoro::Task<bool> {
            managerReasons << reason;
            co_return managerGrants;
        };
        s.timers = timers;
        s.terminal.service = [this] { return service; };
        s.terminal.storeId = [] { return std::optional<QString>(QStringLiteral("s-1")); };
        s.terminal.notice = [this](QString title, QString text) {
            return pos_card_pending_view::notice(&host, std::move(title), std::move(text));
        };
        return s;
    }

    // Opens the payment screen on order 101 with the Stripe tender, charges the card and has the
    // record refused; returns once the pending dialog is up.
    void chargeWithRefusedRecord()
    {
        PaymentInfoData info;
        info.paymentMethods = { method(3, "Stripe", "stripe") };
        PaymentDialog::Callbacks callbacks;
        QCoro::connect(dialog->show(order(12.5, 12.5), info, callbacks), &host,
            [this](bool) { closed = true; });
        ASSERT_TRUE(waitUntil([&] { return screen() != nullptr; }, 5s));
        awaitTask(screen()->state().nativePayment(false));
        // The screen is rebuilt after each change and shows the new dialog a moment later.
        ASSERT_TRUE(waitUntil(
            [&] { return pendingMessage().startsWith(on_device_fixture::kNeedsChecking); }, 5s))
            << screen()->state().statusText().toStdString();
    }

    order_details_payment::PaymentScreen *screen() const
    {
        return host.findChild<order_details_payment::PaymentScreen *>();
    }

    // The shown widget of that name, or none.
    template<class W> W *shown(const char *name) const
    {
        for (W *candidate : host.findChildren<W *>(QLatin1String(name))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }
    QWidget *pending() const { return shown<QWidget>("cardPendingDialog"); }
    QString pendingMessage() const
    {
        const QLabel *label = pending()
            ? pending()->findChild<QLabel *>(QStringLiteral("cardPendingMessage"))
            : nullptr;
        return label ? label->text() : QString();
    }

    bool paymentViewShown() const
    {
        for (PosPaymentView *view : host.findChildren<PosPaymentView *>()) {
            if (view->isVisible()) {
                return true;
            }
        }
        return false;
    }

    int collects() const { return int(client->calls().count(QStringLiteral("collect"))); }

    QWidget host;
    std::unique_ptr<order_details_payment::Payment> dialog;
    bool closed = false;
};

TEST_F(CardPendingView, TakesThePaymentViewsPlaceWithItsTextsAndTwoActions)
{
    chargeWithRefusedRecord();
    const QString status = screen()->state().statusText();
    EXPECT_TRUE(status.startsWith(
        on_device_fixture::kNeedsChecking + QStringLiteral("\n\nThe server said: ")))
        << status.toStdString();

    QWidget *dialogShown = pending();
    ASSERT_NE(dialogShown, nullptr);
    const auto *title = dialogShown->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Finish this card payment"));
    const auto *message = dialogShown->findChild<QLabel *>(QStringLiteral("cardPendingMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), status + QStringLiteral("\n\n") + kPendingKeepOpen);
    QStringList buttons;
    for (const PosButton *button : dialogShown->findChildren<PosButton *>()) {
        buttons << button->label();
    }
    EXPECT_EQ(buttons,
        (QStringList {
            QStringLiteral("Close (manager PIN)"), QStringLiteral("Check and finish payment") }));
    EXPECT_FALSE(paymentViewShown());

    // Back is refused while the charge is unrecorded.
    QTest::keyClick(screen(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_NE(screen(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return pending() != nullptr; }, 2s));
    EXPECT_FALSE(closed);
    EXPECT_EQ(collects(), 1);
}

// "Check and finish payment" records the same charge once: the order is read first, and the
// charge is posted only when the order does not carry it yet. The reader is not asked again.
struct CheckCase
{
    const char *name;
    bool orderCarriesTheCharge;
    int postsAtTheEnd; // the refused one included
};

void PrintTo(const CheckCase &row, std::ostream *out)
{
    *out << row.name;
}

class CheckAndFinish : public CardPendingView, public testing::WithParamInterface<CheckCase>
{
};

TEST_P(CheckAndFinish, RecordsTheSameChargeOnceAndCompletes)
{
    chargeWithRefusedRecord();
    if (GetParam().orderCarriesTheCharge) {
        server.on("GET", kOrder, FakeResponse::json(on_device_fixture::kPaidWithIntent));
    }
    const qsizetype seenBefore = server.requests().size();

    shown<PosButton>("cardPendingCheck")->press();
    ASSERT_TRUE(waitUntil([&] { return !completions.empty(); }, 5s))
        << screen()->state().statusText().toStdString();

    // What the check asked of the order, in order.
    QStringList asked;
    const QStringList seen = trail();
    for (qsizetype i = seenBefore; i < seen.size(); ++i) {
        if (seen[i].endsWith(kOrder) || seen[i].endsWith(kPayments)) {
            asked << seen[i];
        }
    }
    QStringList expected { QStringLiteral("GET ") + kOrder };
    if (!GetParam().orderCarriesTheCharge) {
        expected << QStringLiteral("POST ") + kPayments;
    }
    EXPECT_EQ(asked, expected);
    ASSERT_EQ(posts(), GetParam().postsAtTheEnd);
    EXPECT_EQ(lastPayment().value("remote_charge_id").toString(), QStringLiteral("pi_9"));
    EXPECT_EQ(collects(), 1) << "no second card collection";
    EXPECT_EQ(completions.front().totalPence, 1250);
    EXPECT_TRUE(completions.front().viaCardReader);
    EXPECT_FALSE(screen() && screen()->state().nativePaymentPending());
    EXPECT_EQ(pending(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Orders, CheckAndFinish,
    testing::Values(CheckCase { "OrderAlreadyCarriesTheCharge", true, 1 },
        CheckCase { "OrderWithoutTheCharge", false, 2 }),
    testing_support::rowName);

TEST_F(CardPendingView, CloseNeedsAManagerThenReportsTellsAndCloses)
{
    chargeWithRefusedRecord();

    managerGrants = false;
    shown<PosButton>("cardPendingClose")->press();
    ASSERT_TRUE(waitUntil([&] { return managerReasons.size() == 1; }, 5s));
    QCoreApplication::processEvents();
    EXPECT_EQ(
        managerReasons.first(), QStringLiteral("close a card payment that could not be recorded"));
    EXPECT_TRUE(waitUntil([&] { return pending() != nullptr; }, 2s)) << "refused: the dialog stays";
    const qsizetype reportsBefore = recorder.events().size();
    for (const platform::ReportEvent &e : recorder.events()) {
        EXPECT_NE(e.message, QStringLiteral("Native card payment closed without being recorded"));
    }

    managerGrants = true;
    shown<PosButton>("cardPendingClose")->press();
    ASSERT_TRUE(waitUntil([&] { return shown<QWidget>("cardNotRecordedDialog") != nullptr; }, 5s));
    QWidget *notice = shown<QWidget>("cardNotRecordedDialog");
    EXPECT_EQ(notice->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
        QStringLiteral("Card payment not recorded"));
    EXPECT_EQ(notice->findChild<QLabel *>(QStringLiteral("cardNotRecordedMessage"))->text(),
        QStringLiteral("A card payment of \u00a312.50 (Stripe ref pi_9) was not recorded against "
                       "order #12. Record it or refund it in the Back Office."));
    ASSERT_EQ(recorder.events().size(), reportsBefore + 1);
    const platform::ReportEvent &report = recorder.events().last();
    EXPECT_EQ(report.message, QStringLiteral("Native card payment closed without being recorded"));
    EXPECT_EQ(report.fingerprint, QStringList { QStringLiteral("unrecorded-card-payment") });
    EXPECT_EQ(report.contexts.value(QStringLiteral("unrecorded_card_payment"))
                  .value(QStringLiteral("payment_intent_id"))
                  .toString(),
        QStringLiteral("pi_9"));
    EXPECT_FALSE(closed) << "the screen waits for the notice";

    shown<PosButton>("cardNotRecordedOk")->press();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 5s));
    EXPECT_EQ(posts(), 1) << "nothing recorded on the way out";
    EXPECT_EQ(collects(), 1);
    EXPECT_TRUE(completions.empty());
}

} // namespace card_pending_view_test
} // namespace payment_test
