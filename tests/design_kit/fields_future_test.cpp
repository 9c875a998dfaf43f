#include "await.h"
#include "kit_test_env.h"

#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/future_builder_wrapper.h"
#include "shared/components/web_safe_text_field.h"
#include "theme/pos_colors.h"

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
    field.show();
    EXPECT_FALSE(field.clearMark()->isVisible());

    QTest::keyClicks(field.lineEdit(), QStringLiteral("pi"));
    EXPECT_TRUE(field.clearMark()->isVisible());
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList { QStringLiteral("pi") });
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(field.clearMark()->isVisible());

    field.setText(QStringLiteral("pizza"));
    QTest::mouseClick(field.clearMark(), Qt::LeftButton);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(changes,
        (QStringList { QStringLiteral("p"), QStringLiteral("pi"), QStringLiteral("p"), QString(),
            QStringLiteral("pizza"), QString() }));
    EXPECT_EQ(field.size(), QSize(280, 40));
}

TEST(PosSearchField, ADisabledFieldTakesNoInputButKeepsItsText)
{
    PosSearchField field(QStringLiteral("Search orders"), 240, 40);
    field.setText(QStringLiteral("1042"));
    field.setInputEnabled(false);
    field.show();
    QTest::keyClicks(field.lineEdit(), QStringLiteral("9"));
    EXPECT_EQ(field.text(), QStringLiteral("1042"));
    EXPECT_TRUE(field.clearMark()->isVisible());
}

TEST(WebSafeTextField, IsAPlainFocusableField)
{
    WebSafeTextField field(QStringLiteral("Search here"));
    EXPECT_EQ(field.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(field.validator(), nullptr);
    EXPECT_EQ(field.completer(), nullptr);
    field.show();
    QTest::keyClicks(&field, QStringLiteral("Smith"));
    EXPECT_EQ(field.text(), QStringLiteral("Smith"));
}

QCoro::Task<std::optional<QString>> later(std::optional<QString> value, bool fail = false)
{
    QTimer timer;
    timer.start(10ms);
    co_await timer;
    if (fail) {
        throw std::runtime_error("HTTP 500 at /api/v3/drivers\n#0 0x0042 stack frame");
    }
    co_return value;
}

TEST(FutureBuilderWrapper, SpinsThenBuildsTheValue)
{
    int built = 0;
    FutureBuilderWrapper<QString> wrapper(later(QStringLiteral("Ann")), [&](const QString &name) {
        ++built;
        return new QLabel(name);
    });
    EXPECT_EQ(wrapper.state(), FutureBuilderWrapperBase::State::waiting);
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return wrapper.state() != FutureBuilderWrapperBase::State::waiting; }));
    EXPECT_EQ(wrapper.state(), FutureBuilderWrapperBase::State::value);
    EXPECT_EQ(built, 1);
}

TEST(FutureBuilderWrapper, AnEmptyReadShowsANoteAndNeverCallsTheBuilder)
{
    int built = 0;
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

    FutureBuilderWrapper<QString> humanized(
        later(std::nullopt, true), [](const QString &) { return new QLabel; },
        QStringLiteral("drivers"),
        [](std::exception_ptr) { return QStringLiteral("The server did not answer. Try again."); });
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return humanized.state() == FutureBuilderWrapperBase::State::failed; }));
    EXPECT_EQ(humanized.failureText(), QStringLiteral("The server did not answer. Try again."));
}

TEST(FutureBuilderWrapper, AWrapperGoneBeforeTheReadEndsIsLeftAlone)
{
    auto *wrapper
        = new FutureBuilderWrapper<QString>(later(QStringLiteral("x")), [](const QString &) {
              ADD_FAILURE() << "built after removal";
              return new QLabel;
          });
    delete wrapper;
    testing_support::spin(50ms);
}

TEST(GalleryFields, SearchFieldsAndWrapper)
{
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette p = page.palette();
    p.setColor(QPalette::Window, PosColors::surface);
    page.setPalette(p);
    page.resize(640, 200);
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
    EXPECT_EQ(image.pixelColor(16 + 140, 16 + 2), PosColors::white);
}

} // namespace
