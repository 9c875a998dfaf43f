/*
 * Drives the order source and timing dialog as a widget, with a fake HTTP server, a manual clock
 * and a scripted picker around it. Each test registers the server's answer for the source list,
 * calls open(), which shows the dialog and waits until that request has ended, and then presses
 * child widgets found by object name. What happened is read from the dialog's model and state,
 * from the fixture's submitted results and cancel count, and from the window's toast. The clock
 * starts at 12:07:40 on 14 December 2026, and the expected times follow from it.
 */
#include "shared/components/order_details/order_source_dialog.h"

#include "server/customer_service.h"
#include "shared/components/design/pos_toast.h"

#include "http_fixture.h"
#include "manual_clock.h"
#include "row_name.h"
#include "scripted_date_time_picker.h"
#include "settled_picture.h"

#include <QDir>

namespace {

using order_details_test::ScriptedDateTimePicker;
using testing_support::FakeResponse;
using namespace std::chrono_literals;

QDateTime at(int h, int mi, int s = 0)
{
    return QDateTime(QDate(2026, 12, 14), QTime(h, mi, s), Qt::LocalTime);
}

// Website carries the default flag through its linked setting and Other stands second. One answer
// can so show both that Phone is chosen ahead of the flagged source and that Other is moved to the
// end.
constexpr const char *kSources = R"({"data":[
  {"id":"1","type":"order_source","attributes":{"name":"Website","code":"web"},
   "relationships":{"order_source_setting":{"data":{"id":"s1","type":"order_source_setting"}}}},
  {"id":"2","type":"order_source","attributes":{"name":"Other","code":"oth"},"relationships":{}},
  {"id":"3","type":"order_source","attributes":{"name":"Phone","code":"pho"},"relationships":{}},
  {"id":"4","type":"order_source","attributes":{"name":"Uber Eats","code":"ue"},"relationships":{}}],
 "included":[{"id":"s1","type":"order_source_setting","attributes":{"default":true,"credit_payments":false}}]})";

class OrderSourceDialogTest : public http_test::HttpFixture
{
protected:
    OrderSourceDialogTest()
    {
        window.resize(1280, 800);
        // toast() dereferences what PosToastHost::of(&window) gives, so the host has to be set up
        // before a test asks for a message.
        new PosToastHost(&window);
        window.show();
    }

    // Opens the dialog on the window and waits until its source request has ended.
    OrderSourceDialog *open(OrderTimingInputs order, std::optional<int> collectionEta = {},
        std::optional<int> deliveryEta = {})
    {
        OrderSourceDialogInputs in;
        in.order = std::move(order);
        in.collectionEtaMinutes = collectionEta;
        in.deliveryEtaMinutes = deliveryEta;
        in.onCancel = [this] { ++cancels; };
        in.onSubmit = [this](OrderSourceDialogResult r) { submitted.push_back(std::move(r)); };
        auto *dialog = new OrderSourceDialog(
            std::move(in), std::make_shared<CustomerService>(sharedHttp()), picker, &window);
        bool settled = false;
        // Connected before the wait below starts to handle events, so that a request which ends
        // quickly is still noticed.
        QObject::connect(
            dialog, &OrderSourceDialog::sourcesSettled, [&settled] { settled = true; });
        dialog->fitTo(window.size());
        dialog->show();
        // A timeout here marks the test as failed but does not stop it: the dialog is returned all
        // the same.
        EXPECT_TRUE(testing_support::waitUntil([&settled] { return settled; }, 5s));
        return dialog;
    }

    // Looks a child up by object name and by class, so a name that exists under another class
    // counts as missing; submit and cancel need T = PosPressable. A miss records a failure and
    // returns null, because gtest's ASSERT macros work only in functions that return void.
    template<typename T = PosTimingChoice> T *part(QWidget *dialog, const QString &name) const
    {
        T *found = dialog->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The codes come in the model's order, which is the order of display and not that of the
    // server's answer.
    static QStringList chipCodes(const OrderSourceDialog *dialog)
    {
        QStringList codes;
        for (const PosTimingSource &s : dialog->model().sources) {
            codes << s.code;
        }
        return codes;
    }

    PosToast *toast() const { return PosToastHost::of(&window)->current(); }

    // The 40 seconds let a test see that the hidden due time drops them: fifteen minutes on is
    // 12:22:40, and the dialog offers 12:22.
    testing_support::ManualClock clock { at(12, 7, 40) };
    QWidget window;
    // Shared with the dialog, so a test can script the answers before opening it and read the
    // recorded calls afterwards.
    std::shared_ptr<ScriptedDateTimePicker> picker = std::make_shared<ScriptedDateTimePicker>();
    std::vector<OrderSourceDialogResult> submitted;
    int cancels = 0;
};

TEST_F(OrderSourceDialogTest, LoadsSourcesOnceWithPhoneChosenAndOtherLast)
{
    server.on("GET", "/api/v3/order_sources", FakeResponse::json(kSources));
    OrderSourceDialog *dialog = open({});

    EXPECT_EQ(server.requestsTo("GET", "/api/v3/order_sources").size(), 1);
    EXPECT_EQ(chipCodes(dialog), QStringList({ "web", "pho", "ue", "oth" }));
    EXPECT_TRUE(part(dialog, "timingSource_pho")->isSelected());
    EXPECT_FALSE(part(dialog, "timingSource_web")->isSelected());
    EXPECT_EQ(dialog->findChild<QWidget *>("timingSourcesLoading"), nullptr);

    // The timing is left untouched, so the result carries no date: it holds the pressed source
    // with its name, and true for collection.
    part(dialog, "timingSource_ue")->press();
    part(dialog, "timingCollection")->press();
    part<PosPressable>(dialog, "timingSubmit")->press();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0],
        (OrderSourceDialogResult {
            QStringLiteral("ue"), QStringLiteral("Uber Eats"), std::nullopt, true }));
}

// The name ends up in the generated test name, so it has to be unique within the table and keep to
// letters, digits and underscores.
struct BadAnswerCase
{
    const char *name;
    FakeResponse answer;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one the fixture already has.
class OrderSourceDialogBadAnswer : public OrderSourceDialogTest,
                                   public ::testing::WithParamInterface<BadAnswerCase>
{
};

// However the list fails, loading ends, no chip appears and the order can still be submitted with
// the code it came with.
TEST_P(OrderSourceDialogBadAnswer, ShowsNoChipsAndKeepsTheGivenCode)
{
    server.on("GET", "/api/v3/order_sources", GetParam().answer);
    // Only the stalled answer needs the short limit: the request has to give up within the five
    // seconds that open() waits. It is set before open() because the request is made there.
    setShortAnswerLimit(GetParam().answer.action == FakeResponse::Action::Stall);
    OrderTimingInputs in;
    in.orderSourceCode = QStringLiteral("web");
    OrderSourceDialog *dialog = open(in);

    EXPECT_TRUE(dialog->model().sources.isEmpty());
    EXPECT_FALSE(dialog->model().loadingSources);
    EXPECT_EQ(dialog->findChild<QWidget *>("timingSourcesLoading"), nullptr);
    EXPECT_EQ(toast(), nullptr) << "a failed source list shows no message";

    part<PosPressable>(dialog, "timingSubmit")->press();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].orderSourceCode, QStringLiteral("web"));
    // The name is looked up in the loaded list, so without a list the code goes out alone.
    EXPECT_EQ(submitted[0].orderSourceName, std::nullopt);
}

// The last two rows answer without an HTTP error and fail only when the body is read: one is not
// JSON at all, the other is valid JSON whose data is an object instead of a list.
INSTANTIATE_TEST_SUITE_P(Table, OrderSourceDialogBadAnswer,
    ::testing::Values(BadAnswerCase { "server_error", FakeResponse::json("{}", 500) },
        BadAnswerCase { "time_out", FakeResponse::stall() },
        BadAnswerCase { "not_json", FakeResponse::text("<html>", 200) },
        BadAnswerCase { "data_not_a_list", FakeResponse::json(R"({"data":{"id":"1"}})") }),
    testing_support::rowName);

// With neither a list nor a given code there is nothing to fall back on, and the order is still
// submitted, without a source.
TEST_F(OrderSourceDialogTest, FailedListWithoutCodeChoosesNothing)
{
    server.on("GET", "/api/v3/order_sources", FakeResponse::json("{}", 500));
    OrderSourceDialog *dialog = open({});
    EXPECT_EQ(dialog->state().selectedSourceCode(), std::nullopt);
    part<PosPressable>(dialog, "timingSubmit")->press();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].orderSourceCode, std::nullopt);
}

TEST_F(OrderSourceDialogTest, TodayAtOpensTheTimePickerAtTheHiddenDueTime)
{
    server.on("GET", "/api/v3/order_sources", FakeResponse::json(kSources));
    picker->answers = { QTime(18, 45) };
    OrderSourceDialog *dialog = open({});

    part(dialog, "timingToday")->press();
    // Runs pending events, so that the picker's answer has reached the dialog before the checks
    // read it.
    testing_support::spin();
    ASSERT_EQ(picker->calls.size(), 1);
    // std::get throws if the recorded call was for a date, so this line also proves that the time
    // picker was the one opened.
    EXPECT_EQ(std::get<ScriptedDateTimePicker::TimeCall>(picker->calls[0]).initial, QTime(12, 22));
    EXPECT_EQ(dialog->model().timeLabel, QStringLiteral("18 : 45"));
    EXPECT_EQ(dialog->model().dateLabel, QStringLiteral("Mon 14 Dec"));
    EXPECT_TRUE(part(dialog, "timingToday")->isSelected());

    part<PosPressable>(dialog, "timingSubmit")->press();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].orderDate, at(18, 45));
    EXPECT_EQ(submitted[0].orderSourceCode, QStringLiteral("pho"));
}

TEST_F(OrderSourceDialogTest, AnotherDayOffersFifteenDaysAndADismissedPickerChangesNothing)
{
    server.on("GET", "/api/v3/order_sources", FakeResponse::json(kSources));
    // The first call is answered with 20 December. The empty second answer stands for a picker
    // that was dismissed.
    picker->answers = { QDate(2026, 12, 20), {} };
    OrderSourceDialog *dialog = open({});

    part(dialog, "timingAnotherDay")->press();
    testing_support::spin();
    ASSERT_EQ(picker->calls.size(), 1);
    const auto call = std::get<ScriptedDateTimePicker::DateCall>(picker->calls[0]);
    EXPECT_EQ(call.first, QDate(2026, 12, 14));
    // Pressing "another day" moves the due date from today to tomorrow before the picker opens, so
    // it starts on the 15th. The last day offered is today plus fifteen: 14 + 15 = 29.
    EXPECT_EQ(call.initial, QDate(2026, 12, 15));
    EXPECT_EQ(call.last, QDate(2026, 12, 29));
    EXPECT_EQ(dialog->state().deliveryDate(), QDateTime(QDate(2026, 12, 20), QTime(12, 22)));

    part<PosTimingPickerButton>(dialog, "timingTime")->press();
    testing_support::spin();
    // The second call proves that the time picker did open; the unchanged 20 December 12:22 below
    // is then due to its dismissal.
    EXPECT_EQ(picker->calls.size(), 2);
    EXPECT_EQ(dialog->state().deliveryDate(), QDateTime(QDate(2026, 12, 20), QTime(12, 22)));
    EXPECT_EQ(dialog->model().dateLabel, QStringLiteral("Sun 20 Dec"));
}

TEST_F(OrderSourceDialogTest, TimePassedWhileOpenShowsTheToastAndStays)
{
    server.on("GET", "/api/v3/order_sources", FakeResponse::json(kSources));
    OrderTimingInputs in;
    in.orderDate = at(12, 30);
    OrderSourceDialog *dialog = open(in);
    EXPECT_TRUE(part(dialog, "timingToday")->isSelected());

    // One second past the due time. The submit is judged by the clock at the press: at opening,
    // 12:30 was still more than twenty minutes away.
    clock.set(at(12, 30, 1));
    part<PosPressable>(dialog, "timingSubmit")->press();
    EXPECT_TRUE(submitted.empty());
    ASSERT_NE(toast(), nullptr);
    EXPECT_EQ(
        toast()->message(), QStringLiteral("That time has already passed · pick a later one"));
    EXPECT_EQ(toast()->kind(), PosToastKind::error);
    EXPECT_TRUE(part(dialog, "timingToday")->isSelected());

    // The refused submit leaves the dialog working, so cancel still gets through, and exactly
    // once.
    part<PosPressable>(dialog, "timingCancel")->press();
    EXPECT_EQ(cancels, 1);
}

TEST_F(OrderSourceDialogTest, EstimateFollowsTheOrderTypeAndPausedDeliveryIsExplained)
{
    server.on("GET", "/api/v3/order_sources", FakeResponse::json(kSources));
    // The arguments are 10 minutes for collection and 35 for delivery. An order with default
    // inputs starts as a delivery and so shows 35 first.
    OrderSourceDialog *delivery = open({}, 10, 35);
    EXPECT_EQ(delivery->model().asapEstimate, QStringLiteral("~35 min"));
    part(delivery, "timingCollection")->press();
    EXPECT_EQ(delivery->model().asapEstimate, QStringLiteral("~10 min"));
    // Removed before the second dialog opens on the same window.
    delete delivery;

    OrderTimingInputs in;
    in.isCollection = true;
    in.deliveryAvailable = false;
    in.deliveryUnavailableReason = QStringLiteral("This store does not offer delivery");
    OrderSourceDialog *collection = open(in, std::nullopt, 35);
    // Only the delivery estimate is known here. A collection order shows none rather than
    // borrowing the 35 minutes.
    EXPECT_EQ(collection->model().asapEstimate, std::nullopt);
    EXPECT_FALSE(part(collection, "timingDelivery")->canPress());
    EXPECT_NE(collection->findChild<QWidget *>("timingDeliveryNote"), nullptr);
    EXPECT_EQ(
        collection->model().deliveryNote, QStringLiteral("This store does not offer delivery"));
}

// Writes two pictures of the dialog into the build folder for people to look at. They are not
// compared with anything; the test fails only if a picture cannot be saved.
TEST_F(OrderSourceDialogTest, Pictures)
{
    server.on("GET", "/api/v3/order_sources", FakeResponse::json(kSources));
    picker->answers = { QTime(18, 30) };
    OrderSourceDialog *dialog = open({}, 10, 25);
    const QString dir = QStringLiteral(POS_BINARY_DIR "/screenshots/order_details");
    // QPixmap and QImage do not create missing folders when saving, so the path is made first.
    QDir().mkpath(dir);
    // On screen the dialog's route sizes it to its content; here the picture does.
    dialog->adjustSize();
    EXPECT_TRUE(testing_support::settledPicture(dialog).save(
        QDir(dir).filePath(QStringLiteral("timing_dialog_asap.png"))));
    part(dialog, "timingToday")->press();
    testing_support::spin();
    // Sized again because choosing a time today can change what the dialog shows.
    dialog->adjustSize();
    EXPECT_TRUE(testing_support::settledPicture(dialog).save(
        QDir(dir).filePath(QStringLiteral("timing_dialog_today.png"))));
}

} // namespace
