// The payment screen as staff work it on a real window: its keys stay where they were shown, and a
// keyboard works the cash handed over as the pad does (digits, Backspace, Enter for Confirm).
#include "pages/payment/order_details_payment.h"
#include "pages/payment/payment_screen.h"

#include "payment_fixture.h"

#include <QTest>

namespace payment_test {
namespace payment_keyboard_test {

class PaymentKeyboard : public PaymentFixture
{
protected:
    PaymentKeyboard()
    {
        host.resize(1920, 1080);
        host.show();
        PaymentScreenServices screens;
        screens.splits = std::make_shared<PaymentController>();
        screens.currencySymbol = [] { return QStringLiteral("\u00a3"); };
        screens.payment = [this] { return services(); };
        screens.end = recordedEnd;
        dialog = std::make_unique<order_details_payment::Payment>(&host, screens);
    }

    ~PaymentKeyboard() override
    {
        dialog->close();
        QCoreApplication::processEvents();
    }

    order_details_payment::PaymentScreen *screen() const
    {
        return host.findChild<order_details_payment::PaymentScreen *>();
    }
    MinorUnits keyed() const { return screen()->state().paymentController().amountCents(); }
    // Where the shown widget of that name sits in the window; none when it is not shown.
    std::optional<QPoint> placeOf(const char *name) const
    {
        for (QWidget *w : host.findChildren<QWidget *>(QString::fromLatin1(name))) {
            if (w->isVisible()) {
                return w->mapTo(&host, QPoint(0, 0));
            }
        }
        return std::nullopt;
    }

    // Order 101 owing £12.50 on a 1920 × 1080 window, with the view up.
    void open(QList<PaymentMethodDto> methods)
    {
        server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
        PaymentInfoData info;
        info.paymentMethods = std::move(methods);
        info.noteValues = { NoteValue { 5 }, NoteValue { 10 }, NoteValue { 20 } };
        QCoro::connect(dialog->show(order(12.5, 12.5), info, {}), &host, [](bool) {});
        ASSERT_TRUE(waitUntil([&] { return screen() != nullptr && screen()->isVisible(); }, 5s));
        ASSERT_TRUE(waitUntil([&] { return placeOf("mainPad").has_value(); }, 5s));
    }

    QWidget host;
    std::unique_ptr<order_details_payment::Payment> dialog;
};

// "Change due" appearing (the first change of the screen after it opened) moves no key: the pad
// and the quick keys stay where staff saw them.
TEST_F(PaymentKeyboard, KeysStayPutWhenTheChangeAppears)
{
    open({ cash() });
    const std::optional<QPoint> pad = placeOf("mainPad");
    const std::optional<QPoint> quick = placeOf("quickKeys");
    ASSERT_TRUE(pad.has_value());

    screen()->controller().keyQuickAmount(2); // a £20 note
    ASSERT_TRUE(waitUntil([&] { return placeOf("paymentChange").has_value(); }, 5s));
    EXPECT_EQ(placeOf("mainPad"), pad);
    EXPECT_EQ(placeOf("quickKeys"), quick);
}

TEST_F(PaymentKeyboard, DigitsBackspaceAndEnterWorkTheCashHandedOver)
{
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    open({ cash() });

    QTest::keyClicks(screen(), QStringLiteral("2000"));
    EXPECT_EQ(keyed(), 2000);
    QTest::keyClick(screen(), Qt::Key_Backspace);
    EXPECT_EQ(keyed(), 200);
    QTest::keyClick(screen(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(posts(), 0) << "Enter confirmed less than is due";

    QTest::keyClick(screen(), Qt::Key_0);
    EXPECT_EQ(keyed(), 2000);
    QTest::keyClick(screen(), Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 1; }, 5s));
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(completions[0].tenderedPence, 2000);
}

} // namespace payment_keyboard_test
} // namespace payment_test
