/*
 * Checks the text fields and the wrapper that turns an asynchronous read into a widget. The field
 * tests send real key and mouse events and compare the reported texts in order. The wrapper tests
 * hand over coroutines that end about 10 ms later with a value, with nothing or with an exception,
 * then wait for the wrapper to leave its waiting state. The failure fixture installs a crash
 * recorder and logging hooks globally and removes them after each case. A final test saves a
 * picture of the fields.
 */
#include "await.h"
#include "kit_test_env.h"

#include "platform/crash_report_recorder.h"
#include "server/app_http_exception.h"
#include "server/error_texts.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/future_builder_wrapper.h"
#include "shared/components/web_safe_text_field.h"
#include "theme/pos_colors.h"
#include "utils/completion_signal.h"
#include "utils/logging.h"
#include "utils/logging_hooks.h"

#include "row_name.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

TEST(PosSearchField, ReportsChangesShowsTheClearMarkAndSubmits)
{
    PosSearchField field(QStringLiteral("Search menu"), 280, 40);
    QStringList changes;
    QStringList submitted;
    field.setOnChanged([&](const QString &t) { changes << t; });
    field.setOnSubmitted([&](const QString &t) { submitted << t; });
    // The field must be shown before the checks on the clear mark, because isVisible() is false
    // for a child of a hidden parent.
    field.show();
    EXPECT_FALSE(field.clearMark()->isVisible());

    // One key event goes out per character, which gives two reports, "p" and then "pi".
    QTest::keyClicks(field.lineEdit(), QStringLiteral("pi"));
    EXPECT_TRUE(field.clearMark()->isVisible());
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList { QStringLiteral("pi") });
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(field.clearMark()->isVisible());

    // Setting the text from code is reported too, once and as a whole, unlike typed text.
    field.setText(QStringLiteral("pizza"));
    QTest::mouseClick(field.clearMark(), Qt::LeftButton);
    EXPECT_EQ(field.text(), QString());
    // Typing gives "p" and "pi", the two backspaces "p" and empty, setText "pizza", and the clear
    // mark empty again. Return adds nothing here, as it goes to the submit callback.
    EXPECT_EQ(changes,
        (QStringList { QStringLiteral("p"), QStringLiteral("pi"), QStringLiteral("p"), QString(),
            QStringLiteral("pizza"), QString() }));
    EXPECT_EQ(field.size(), QSize(280, 40));
}

TEST(PosSearchField, ADisabledFieldTakesNoInputButKeepsItsText)
{
    PosSearchField field(QStringLiteral("Search orders"), 240, 40);
    field.setText(QStringLiteral("1042"));
    // Disabling blocks the keyboard only: the text set before it stays, and so does the clear mark
    // that goes with a non-empty field.
    field.setInputEnabled(false);
    field.show();
    QTest::keyClicks(field.lineEdit(), QStringLiteral("9"));
    EXPECT_EQ(field.text(), QStringLiteral("1042"));
    EXPECT_TRUE(field.clearMark()->isVisible());
}

TEST(WebSafeTextField, IsAPlainFocusableField)
{
    WebSafeTextField field(QStringLiteral("Search here"));
    // StrongFocus accepts focus by both Tab and click.
    EXPECT_EQ(field.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(field.validator(), nullptr);
    EXPECT_EQ(field.completer(), nullptr);
    field.show();
    QTest::keyClicks(&field, QStringLiteral("Smith"));
    EXPECT_EQ(field.text(), QStringLiteral("Smith"));
}

// The exception is taken by value, so it lives in the coroutine frame and survives the wait.
QCoro::Task<std::optional<QString>> failingLater(std::exception_ptr failure)
{
    QTimer timer;
    timer.start(10ms);
    // Suspending first means the failure arrives after the caller has its task, so a wrapper built
    // on it is seen waiting.
    co_await timer;
    // The exception leaves the coroutine body and is stored in the task, to be thrown again where
    // the task is awaited. That is why no value is returned.
    std::rethrow_exception(failure);
}

// This is a plain function that returns one of two coroutines; it has no co_await of its own, so
// an ordinary return is allowed.
QCoro::Task<std::optional<QString>> later(std::optional<QString> value, bool fail = false)
{
    if (fail) {
        // The message carries a path and a stack frame, which lets a test prove that none of it
        // reaches the staff.
        return failingLater(std::make_exception_ptr(
            std::runtime_error("HTTP 500 at /api/v3/drivers\n#0 0x0042 stack frame")));
    }
    // The value is passed as a parameter rather than captured. Parameters are moved into the
    // coroutine frame, while captures would die with the temporary lambda before the timer fires.
    return [](std::optional<QString> v) -> QCoro::Task<std::optional<QString>> {
        QTimer timer;
        timer.start(10ms);
        co_await timer;
        co_return v;
    }(std::move(value));
}

TEST(FutureBuilderWrapper, SpinsThenBuildsTheValue)
{
    int built = 0;
    FutureBuilderWrapper<QString> wrapper(later(QStringLiteral("Ann")), [&](const QString &name) {
        ++built;
        return new QLabel(name);
    });
    // No event loop has run since construction, so the timer cannot have fired yet.
    EXPECT_EQ(wrapper.state(), FutureBuilderWrapperBase::State::waiting);
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return wrapper.state() != FutureBuilderWrapperBase::State::waiting; }));
    EXPECT_EQ(wrapper.state(), FutureBuilderWrapperBase::State::value);
    EXPECT_EQ(built, 1);
}

TEST(FutureBuilderWrapper, AnEmptyReadShowsANoteAndNeverCallsTheBuilder)
{
    int built = 0;
    // A read that succeeds with nullopt ends as empty, which is a state apart from failed.
    FutureBuilderWrapper<QString> wrapper(later(std::nullopt), [&](const QString &) {
        ++built;
        return new QLabel;
    });
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return wrapper.state() != FutureBuilderWrapperBase::State::waiting; }));
    EXPECT_EQ(wrapper.state(), FutureBuilderWrapperBase::State::empty);
    EXPECT_EQ(built, 0);
}

TEST(FutureBuilderWrapper, AFailureShowsTheStaffSentenceNotTheRawText)
{
    FutureBuilderWrapper<QString> plain(
        later(std::nullopt, true), [](const QString &) { return new QLabel; },
        QStringLiteral("drivers"));
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return plain.state() == FutureBuilderWrapperBase::State::failed; }));
    EXPECT_FALSE(plain.failureText().contains(QStringLiteral("stack")));
    EXPECT_FALSE(plain.failureText().isEmpty());
    // The expected text is made from a shorter message than the one thrown, so both must map to
    // the same staff sentence whatever the raw text says.
    EXPECT_EQ(plain.failureText(),
        humanizeError(std::make_exception_ptr(std::runtime_error("HTTP 500"))));

    // With a fourth argument, the text it returns is shown in place of the default sentence.
    FutureBuilderWrapper<QString> humanized(
        later(std::nullopt, true), [](const QString &) { return new QLabel; },
        QStringLiteral("drivers"),
        [](std::exception_ptr) { return QStringLiteral("The server did not answer. Try again."); });
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return humanized.state() == FutureBuilderWrapperBase::State::failed; }));
    EXPECT_EQ(humanized.failureText(), QStringLiteral("The server did not answer. Try again."));
}

// The error sink as the running program wires it, with the terminal's logging switch as given.
struct FutureFailureCase
{
    const char *name;
    bool terminalLogs;
    // Number of crash reports expected, 0 or 1.
    int reports;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of raw bytes, so it has to stay beside the struct.
void PrintTo(const FutureFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class FutureBuilderFailure : public ::testing::TestWithParam<FutureFailureCase>
{
protected:
    void SetUp() override
    {
        // The client is installed globally and points at a member of this fixture, so it must be
        // taken out before the fixture is destroyed.
        platform::CrashReportClient::install(&recorder);
        utils::LoggingHooks hooks;
        hooks.configurationReady = [] { return true; };
        hooks.terminalLoggingEnabled = [] { return GetParam().terminalLogs; };
        hooks.staffMessage = [](const std::exception_ptr &e) { return posErrorMessage(e); };
        // Toasts are collected instead of shown, which lets the test prove that none was asked
        // for.
        hooks.showErrorToast = [this](const QString &text) { toasts << text; };
        utils::installLoggingHooks(hooks);
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they are cleared here while its members still exist.
        utils::installLoggingHooks({});
        platform::CrashReportClient::install(nullptr);
    }

    platform::RecordingCrashReportClient recorder;
    QStringList toasts;
};

TEST_P(FutureBuilderFailure, IsHandedToTheErrorSinkAndShowsTheStaffText)
{
    // One exception object feeds both the wrapper and the expected text below, so the two cannot
    // differ by accident.
    const auto failure = std::make_exception_ptr(NetworkException());
    FutureBuilderWrapper<QString> wrapper(
        failingLater(failure), [](const QString &) { return new QLabel; },
        QStringLiteral("drivers"));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return wrapper.state() == FutureBuilderWrapperBase::State::failed; }));

    EXPECT_EQ(wrapper.failureText(), humanizeError(failure));
    EXPECT_EQ(wrapper.failureText(), QString(staff_texts::connection));
    // A hard stop is needed here, since first() below must not be called on an empty list. The
    // logging row expects one event, the other none.
    ASSERT_EQ(recorder.events().size(), GetParam().reports);
    if (GetParam().reports > 0) {
        ASSERT_FALSE(recorder.events().first().exceptions.isEmpty());
        // The report holds the staff sentence that the staffMessage hook returns, not the
        // exception's own text.
        EXPECT_EQ(
            recorder.events().first().exceptions.first().value, QString(staff_texts::connection));
    }
    EXPECT_TRUE(toasts.isEmpty()) << "the wrapper shows the text itself";
}

// The generator names each case, and GoogleTest needs those names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(TerminalLogging, FutureBuilderFailure,
    ::testing::Values(FutureFailureCase { "reportedWhenTheTerminalLogs", true, 1 },
        FutureFailureCase { "keptLocalOtherwise", false, 0 }),
    testing_support::rowName);

TEST(FutureBuilderWrapper, AWrapperGoneBeforeTheReadEndsIsLeftAlone)
{
    CompletionSignal release;
    // The signal object goes in as a pointer parameter, since a capture would not outlive the
    // temporary lambda. It is declared first, so it outlives the suspended read.
    auto read = [](CompletionSignal *ends) -> QCoro::Task<std::optional<QString>> {
        co_await qCoro(ends, &CompletionSignal::done);
        co_return QStringLiteral("x");
    }(&release);
    auto *wrapper = new FutureBuilderWrapper<QString>(std::move(read), [](const QString &) {
        ADD_FAILURE() << "built after removal";
        return new QLabel;
    });
    // The order matters: the wrapper goes while the read is still suspended, finish() then lets
    // the read end, and spin() gives a late continuation the chance to run. Without the spin, a
    // wrong call to the builder could go unnoticed.
    delete wrapper;
    release.finish();
    testing_support::spin();
}

TEST(GalleryFields, SearchFieldsAndWrapper)
{
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette p = page.palette();
    p.setColor(QPalette::Window, PosColors::surface);
    page.setPalette(p);
    page.resize(640, 200);
    // The page has no layout, so each field is placed by hand; the page owns them and deletes them
    // when it leaves scope.
    auto *empty = new PosSearchField(QStringLiteral("Search menu"), 280, 44, &page);
    empty->move(16, 16);
    auto *filled = new PosSearchField(QStringLiteral("Search phone or postcode"), 280, 40, &page);
    filled->setText(QStringLiteral("SW1A 1AA"));
    filled->move(320, 16);
    auto *off = new PosSearchField(QStringLiteral("Search orders"), 280, 40, &page);
    off->setInputEnabled(false);
    off->move(16, 76);
    auto *field = new WebSafeTextField(QStringLiteral("Search here"), &page);
    field->setGeometry(320, 76, 280, 44);
    page.show();
    QTest::qWait(1);
    const QImage image = kit_test::render(&page);
    image.save(kit_test::galleryDir() + QStringLiteral("/fields.png"));
    // The point lies in the first field, halfway along its 280 px and 2 px below its top edge,
    // inside the border and above the text.
    EXPECT_EQ(image.pixelColor(16 + 140, 16 + 2), PosColors::white);
}

} // namespace
