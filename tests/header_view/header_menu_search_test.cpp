/*
 * Drives the menu search control in a real window: text goes into the field, rows and buttons are
 * pressed, and the panel, the picks and the queries are checked. make() wires the control to
 * answer(), which records every query and returns the list in results, first waiting on held when
 * a gate is set. A test therefore fills results or held before it types. The control works on
 * short timers for typing, focus and blur, so the tests mostly wait for a condition instead of
 * reading state straight after an action.
 */
#include "shared/components/header_panel_search.h"

#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_spinner.h"
#include "utils/completion_signal.h"

#include "await.h"
#include "row_name.h"
#include "settled_picture.h"

#include <QCoroSignal>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

// Builds an item in the nested shape the search returns, with name and price under "attributes"
// and the category beside them. The category id is derived, so "Pizza" gives "c-Pizza", which is
// what a pick reports. An empty colour or type leaves its key out altogether instead of storing an
// empty string.
QVariantMap product(const QString &id, const QString &name, const QString &price,
    const QString &category, const QString &colour = {}, const QString &type = {})
{
    QVariantMap attributes { { QStringLiteral("name"), name }, { QStringLiteral("price"), price } };
    if (!colour.isEmpty()) {
        attributes.insert(QStringLiteral("bg_btn_colour"), colour);
    }
    if (!type.isEmpty()) {
        attributes.insert(QStringLiteral("prod_type"), type);
    }
    return { { QStringLiteral("id"), id }, { QStringLiteral("attributes"), attributes },
        { QStringLiteral("category"), category },
        { QStringLiteral("categoryId"), QStringLiteral("c-") + category } };
}

// The search in a window of the given size, answered from a list; a closed gate holds answers
// back until the test opens it.
class HeaderMenuSearchTest : public ::testing::Test
{
protected:
    // Also the time the empty-text case spins for, so the typing pause and that wait change
    // together.
    static constexpr std::chrono::milliseconds kDebounce { 20 };

    // Call it once per test, because it installs the window's layout and a widget takes only one.
    // The control is a child of the window, so the returned pointer is not for the caller to
    // delete. With ready false the control gets an empty search function.
    HeaderMenuSearch *make(QSize size, bool ready = true)
    {
        window.resize(size);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 10, 16, 10);
        HeaderMenuSearch::Options options;
        options.debounce = kDebounce;
        options.focusDelay = 10ms;
        options.blurDelay = 20ms;
        MenuSearch::Search search;
        if (ready) {
            search = [this](QString query) { return answer(std::move(query)); };
        }
        auto *s = new HeaderMenuSearch(search, QStringLiteral("£"), options, &window);
        // The layout comes from the same size as the window, so the size passed in decides whether
        // the field or its button is shown.
        s->setPosLayout(PosLayout(QSizeF(size)));
        s->setOnPicked([this](QString category, QString productId) {
            picked << category + QLatin1Char('/') + productId;
        });
        // The alignment keeps the control at its own size in the corner; without it the column
        // would stretch it over the window's width.
        column->addWidget(s, 0, Qt::AlignLeft | Qt::AlignTop);
        column->addStretch(1);
        window.show();
        return s;
    }

    // Runs as a coroutine, so the query is taken by value and lives as long as the search does.
    // The query is recorded before the gate, so a held search already counts in queries.
    QCoro::Task<QList<QVariantMap>> answer(QString query)
    {
        queries << query;
        // The local copy of the pointer keeps the signal alive while this search is suspended,
        // even if the test replaces held meanwhile.
        const auto gate = held;
        // Awaiting a signal sees only a later emission, so a gate that has already finished is
        // passed without waiting.
        if (gate && !gate->finished()) {
            co_await qCoro(gate.get(), &CompletionSignal::done);
        }
        // A copy: co_return moves a member it is given, and the next search answers the same.
        const QList<QVariantMap> answered = results;
        co_return answered;
    }

    // Takes the focus before setting the text, so that a test can later take it away and cause a
    // real blur.
    void type(HeaderMenuSearch *s, const QString &text)
    {
        s->field()->lineEdit()->setFocus();
        s->field()->setText(text);
    }

    // Gives null both when there is no panel and when the panel lacks the part, so a wait can poll
    // it before the panel exists.
    template<typename T = QWidget> T *inPanel(HeaderMenuSearch *s, const char *name) const
    {
        return s->resultsPanel() ? s->resultsPanel()->findChild<T *>(QString::fromUtf8(name))
                                 : nullptr;
    }

    QWidget window;
    QList<QVariantMap> results;
    QStringList queries;
    QStringList picked;
    // Null means that answers come at once. answer() reads it when a query starts, so it has to be
    // set before typing.
    std::shared_ptr<CompletionSignal> held;
};

TEST_F(HeaderMenuSearchTest, ResultsFloatUnderTheFieldAndAPickClosesTheSearch)
{
    // The second item has a price that is not a number and a colour without "#", yet it must still
    // count among the 2 results.
    results = { product(QStringLiteral("p1"), QStringLiteral("Pepperoni"), QStringLiteral("7.5"),
                    QStringLiteral("Pizza"), QStringLiteral("#ff0000"),
                    QStringLiteral("product_w_attrs")),
        product(QStringLiteral("p2"), QStringLiteral("Pepsi"), QStringLiteral("abc"),
            QStringLiteral("Drinks"), QStringLiteral("FFFFFF")) };
    HeaderMenuSearch *s = make({ 1280, 800 });
    ASSERT_TRUE(s->field()->isVisible());
    type(s, QStringLiteral(" pep "));
    EXPECT_TRUE(s->isExpanded());
    ASSERT_TRUE(waitUntil([&] { return inPanel<QLabel>(s, "menuSearchHeadline") != nullptr; }));
    EXPECT_EQ(queries, QStringList { QStringLiteral("pep") });
    EXPECT_EQ(
        inPanel<QLabel>(s, "menuSearchHeadline")->text(), QStringLiteral("2 results for \"pep\""));
    EXPECT_NE(inPanel<QLabel>(s, "menuSearchFooter"), nullptr);

    // Left edge under the field's, 4 × 0.74 below it on an 800-high window, 360 wide.
    const QRect field(s->field()->mapTo(&window, QPoint(0, 0)), s->field()->size());
    const QRect panel = s->resultsPanel()->geometry();
    EXPECT_EQ(panel.left(), field.left());
    // QRect::bottom() is the last row inside the field, so adding 1 gives the first row below it.
    // The gap of 4 × 0.74 = 2.96 rounds to 3.
    EXPECT_EQ(panel.top(), field.bottom() + 1 + qRound(4 * 0.74));
    EXPECT_EQ(panel.width(), 360);
    EXPECT_LE(panel.height(), qRound(400 * 0.74));
    const QString dir = QStringLiteral(POS_BINARY_DIR "/screenshots/header");
    QDir().mkpath(dir);
    EXPECT_TRUE(testing_support::settledPicture(&window).save(
        QDir(dir).filePath(QStringLiteral("menu_search_results.png"))));

    auto *first = inPanel<PosPressable>(s, "menuSearchRow_0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->accessibleName(), QStringLiteral("Pepperoni"));
    // Attached before the press so that no change the pick causes can be missed.
    QSignalSpy settled(&s->search(), &MenuSearch::changed);
    // The row goes away with the panel on this press, so first must not be used afterwards.
    first->press();
    EXPECT_EQ(picked, QStringList { QStringLiteral("c-Pizza/p1") });
    EXPECT_FALSE(s->isExpanded());
    EXPECT_EQ(s->resultsPanel(), nullptr);
    EXPECT_TRUE(s->field()->text().isEmpty());
    // The cleared text is taken up once the pause in typing has passed.
    ASSERT_TRUE(waitUntil([&] { return !settled.isEmpty(); }));
    EXPECT_EQ(queries.size(), 1) << "clearing the field searches nothing";
}

// One row of typed text and the panel expected for it. With answers false the search is held at
// the gate, and an empty headline means that the headline is not checked.
struct PanelCase
{
    const char *name;
    QString typed;
    bool answers;
    const char *shows; // the panel's part, or none for no panel
    QString headline;
};
void PrintTo(const PanelCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeaderMenuSearchPanel : public HeaderMenuSearchTest,
                              public ::testing::WithParamInterface<PanelCase>
{
};

TEST_P(HeaderMenuSearchPanel, ShowsWhatTheSearchHas)
{
    const PanelCase &c = GetParam();
    if (!c.answers) {
        held = std::make_shared<CompletionSignal>();
    }
    HeaderMenuSearch *s = make({ 1280, 900 });
    type(s, c.typed);
    if (c.shows == nullptr) {
        // Nothing announces that nothing was started: a search would have been started by the
        // end of one pause in typing, as Qt fires timers in the order they fall due.
        spin(kDebounce);
        EXPECT_EQ(s->resultsPanel(), nullptr);
    } else {
        ASSERT_TRUE(waitUntil([&] { return inPanel(s, c.shows) != nullptr; }));
        if (!c.headline.isEmpty()) {
            EXPECT_EQ(inPanel<QLabel>(s, "menuSearchHeadline")->text(), c.headline);
        }
        // The limit here is 400 × 0.88 = 352, against 296 in the 800-high window of the first
        // test.
        EXPECT_LE(s->resultsPanel()->height(), qRound(400 * 0.88));
    }
    // Opens the gate and runs the event loop, so the suspended search can finish while the fixture
    // it refers to still exists.
    if (held) {
        held->finish();
        spin();
    }
}

// The results list stays empty in these rows. Text of only spaces still searches, with the trimmed
// query "", while empty text starts nothing and shows no panel.
INSTANTIATE_TEST_SUITE_P(Table, HeaderMenuSearchPanel,
    ::testing::Values(PanelCase { "nothing found", QStringLiteral("xyz"), true,
                          "menuSearchHeadline", QStringLiteral("No results for \"xyz\"") },
        PanelCase { "searching", QStringLiteral("xyz"), false, "menuSearchSpinner", {} },
        PanelCase { "only spaces", QStringLiteral("   "), true, "menuSearchHeadline",
            QStringLiteral("No results for \"\"") },
        PanelCase { "empty text", QString(), true, nullptr, {} }),
    testing_support::rowName);

// The search closes only after the blur delay of 20 ms, hence the wait between clearing the focus
// and checking the panel and the text.
TEST_F(HeaderMenuSearchTest, LeavingTheFieldClosesTheSearch)
{
    HeaderMenuSearch *s = make({ 1280, 800 });
    type(s, QStringLiteral("pep"));
    ASSERT_TRUE(waitUntil([&] { return s->resultsPanel() != nullptr; }));
    s->field()->lineEdit()->clearFocus();
    ASSERT_TRUE(waitUntil([&] { return !s->isExpanded(); }));
    EXPECT_EQ(s->resultsPanel(), nullptr);
    EXPECT_TRUE(s->field()->text().isEmpty());
}

// At 1100 wide the control starts as a button. Pressing it shows the field at once and signals one
// change of shape, but the focus follows after the focus delay, so that is waited for.
TEST_F(HeaderMenuSearchTest, ACompactWindowOpensTheFieldFromItsButton)
{
    HeaderMenuSearch *s = make({ 1100, 800 });
    int reshaped = 0;
    QObject::connect(s, &HeaderMenuSearch::shapeChanged, [&reshaped] { ++reshaped; });
    ASSERT_TRUE(s->openButton()->isVisible());
    EXPECT_FALSE(s->field()->isVisible());
    EXPECT_EQ(s->openButton()->label(), QStringLiteral("Search menu"));
    s->openButton()->press();
    EXPECT_TRUE(s->isExpanded());
    EXPECT_TRUE(s->field()->isVisible());
    EXPECT_EQ(s->field()->width(), 180);
    EXPECT_EQ(reshaped, 1);
    ASSERT_TRUE(waitUntil([&] { return s->field()->lineEdit()->hasFocus(); }));
    s->collapse();
    EXPECT_TRUE(s->openButton()->isVisible());
}

TEST_F(HeaderMenuSearchTest, WithoutASearchTheControlCannotBeUsed)
{
    HeaderMenuSearch *wide = make({ 1280, 800 }, false);
    EXPECT_FALSE(wide->isReady());
    EXPECT_FALSE(wide->field()->isInputEnabled());
    // Only the control's layout changes here, not the window, which brings the same control into
    // its compact shape to check its button as well.
    wide->setPosLayout(PosLayout(QSizeF(1100, 800)));
    EXPECT_FALSE(wide->openButton()->canPress());
}

} // namespace
