// The order panel's lines across cart changes: unchanged lines keep their widgets, the list keeps
// its scroll offset, and the line at the top of the view does not move when lines above it grow.
#include "await.h"
#include "settled_picture.h"

#include "shared/components/design/pos_icon_button.h"
#include "shared/components/order_panel/pos_order_line_list.h"
#include "shared/components/order_panel/pos_order_panel_parts.h"
#include "shared/components/order_panel/pos_order_panel_view.h"

#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace panel_lines_test {

QString pizzaKey(int n)
{
    return QStringLiteral("cat-pizza:ci-%1").arg(n);
}

// Thirty one-pizza lines; `changed` gives some of them other content.
PosOrderGroup thirtyPizzas(const std::map<int, std::function<void(PosOrderLine &)>> &changed = {})
{
    PosOrderGroup group;
    group.categoryName = QStringLiteral("Pizzas");
    for (int n = 1; n <= 30; ++n) {
        PosOrderLine line;
        line.key = pizzaKey(n);
        line.name = QStringLiteral("Pizza %1").arg(n);
        line.quantity = 1;
        line.price = QStringLiteral("£9.00");
        line.editable = true;
        if (const auto edit = changed.find(n); edit != changed.end()) {
            edit->second(line);
        }
        group.lines.append(line);
    }
    return group;
}

// `count` one-pizza lines at `price`: a long order.
PosOrderGroup manyPizzas(int count, const QString &price = QStringLiteral("£9.00"))
{
    PosOrderGroup group;
    group.categoryName = QStringLiteral("Pizzas");
    for (int n = 1; n <= count; ++n) {
        PosOrderLine line;
        line.key = pizzaKey(n);
        line.name = QStringLiteral("Pizza %1").arg(n);
        line.quantity = 1;
        line.price = price;
        line.editable = true;
        group.lines.append(line);
    }
    return group;
}

void twoOfThem(PosOrderLine &line)
{
    line.quantity = 2;
    line.price = QStringLiteral("£18.00");
    line.unitLine = QStringLiteral("2 × £9.00");
}

class PanelLines : public ::testing::Test
{
protected:
    PanelLines()
    {
        model.layout = PosLayout(QSizeF(1280, 900));
        model.mode = PosOrderPanelMode::create;
        model.primaryLabel = QStringLiteral("Send");
        model.onIncrement = [this](const QString &key) { taps << "increment " + key; };
        model.onDecrement = [this](const QString &key) { taps << "decrement " + key; };
        model.onRemove = [this](const QString &key) { taps << "remove " + key; };
    }

    void show(QList<PosOrderGroup> groups)
    {
        model.groups = std::move(groups);
        view.setContent(model);
        view.resize(420, 700);
        view.show();
        testing_support::settle(&view);
    }
    void update(QList<PosOrderGroup> groups)
    {
        model.groups = std::move(groups);
        view.setContent(model);
        testing_support::settle(&view);
    }

    PosOrderLineView *line(const QString &key) const
    {
        return view.findChild<PosOrderLineView *>(QStringLiteral("orderLine:") + key);
    }
    QScrollBar *bar() const
    {
        return view.findChild<QScrollArea *>(QStringLiteral("orderPanelLines"))
            ->verticalScrollBar();
    }
    // Where the line stands in the list's view.
    int shownAt(const QString &key) const
    {
        const auto *list = view.findChild<QScrollArea *>(QStringLiteral("orderPanelLines"));
        return line(key)->mapTo(list->viewport(), QPoint()).y();
    }
    QHash<QString, PosOrderLineView *> lineViews() const
    {
        QHash<QString, PosOrderLineView *> views;
        for (int n = 1; n <= 30; ++n) {
            views.insert(pizzaKey(n), line(pizzaKey(n)));
        }
        return views;
    }

    PosOrderLineList *list() const { return view.findChild<PosOrderLineList *>(); }

    PosOrderPanelModel model;
    PosOrderPanelView view;
    QStringList taps;
};

TEST_F(PanelLines, ACartChangeKeepsUnchangedLinesAndTheLineInView)
{
    show({ thirtyPizzas() });
    ASSERT_GT(bar()->maximum(), 0);
    bar()->setValue(line(pizzaKey(20))->y() - 10);
    testing_support::settle(&view);
    const int twentyAt = shownAt(pizzaKey(20));
    const int offset = bar()->value();
    const QHash<QString, PosOrderLineView *> before = lineViews();

    // Line 5, above the view, grows by its unit line; line 25, below, changes its price.
    update({ thirtyPizzas({ { 5, twoOfThem }, { 25, twoOfThem } }) });

    for (int n = 1; n <= 30; ++n) {
        const bool changed = n == 5 || n == 25;
        EXPECT_EQ(line(pizzaKey(n)) == before.value(pizzaKey(n)), !changed) << "line " << n;
    }
    EXPECT_EQ(line(pizzaKey(5))->accessibleName(), "2 × Pizza 5, £18.00");
    EXPECT_EQ(line(pizzaKey(25))->accessibleName(), "2 × Pizza 25, £18.00");
    EXPECT_EQ(shownAt(pizzaKey(20)), twentyAt) << "the line in view did not move";
    EXPECT_GT(bar()->value(), offset) << "the grown line above pushed the offset, not the view";

    // A line removed above the view: the rest keep their widgets and the view stays put.
    QList<PosOrderGroup> fewer { thirtyPizzas({ { 5, twoOfThem }, { 25, twoOfThem } }) };
    fewer.first().lines.removeAt(2); // Pizza 3
    const QHash<QString, PosOrderLineView *> kept = lineViews();
    update(fewer);
    EXPECT_EQ(line(pizzaKey(3)), nullptr);
    EXPECT_EQ(line(pizzaKey(20)), kept.value(pizzaKey(20)));
    EXPECT_EQ(shownAt(pizzaKey(20)), twentyAt);
}

TEST_F(PanelLines, AKeptLineReachesTheCurrentCallbacksAndStaysExpanded)
{
    show({ thirtyPizzas() });
    PosOrderLineView *first = line(pizzaKey(1));
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(60, 12));
    ASSERT_TRUE(first->isExpanded());

    model.onIncrement = [this](const QString &key) { taps << "newer increment " + key; };
    update({ thirtyPizzas({ { 2, twoOfThem } }) });
    ASSERT_EQ(line(pizzaKey(1)), first);
    EXPECT_TRUE(first->isExpanded());
    QTest::mouseClick(
        first->findChild<PosIconButton *>(QStringLiteral("lineIncrease")), Qt::LeftButton);
    EXPECT_EQ(taps, QStringList { "newer increment " + pizzaKey(1) });

    // Without a remove callback now, the kept lines are made anew with the button disabled.
    model.onRemove = nullptr;
    update({ thirtyPizzas({ { 2, twoOfThem } }) });
    EXPECT_NE(line(pizzaKey(1)), first);
    EXPECT_FALSE(
        line(pizzaKey(1))->findChild<PosIconButton *>(QStringLiteral("lineRemove"))->isEnabled());
}

TEST_F(PanelLines, AnotherOrderStartsAtTheTop)
{
    show({ thirtyPizzas() });
    bar()->setValue(bar()->maximum());
    testing_support::settle(&view);
    ASSERT_GT(bar()->value(), 0);

    PosOrderGroup other = thirtyPizzas();
    for (PosOrderLine &l : other.lines) {
        l.key.replace(QStringLiteral("ci-"), QStringLiteral("other-"));
    }
    update({ other });
    EXPECT_EQ(bar()->value(), 0);
}

// A long order's lines come a slice at a time: the first lines at once, the rest over the next
// turns of the event loop, all in order in the end. When every line changes while staff look far
// down the list, the list keeps its offset and the line in view its place meanwhile.
TEST_F(PanelLines, ALongOrderComesInSlicesInOrderAndKeepsTheLineInView)
{
    constexpr int kLines = 300;
    model.groups = { manyPizzas(kLines) };
    view.setContent(model);
    view.resize(420, 700);
    view.show();
    ASSERT_NE(list(), nullptr);
    EXPECT_NE(list()->line(pizzaKey(1)), nullptr) << "the first lines are in at once";
    EXPECT_TRUE(list()->isFilling());
    EXPECT_EQ(list()->line(pizzaKey(kLines)), nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !list()->isFilling(); }));
    testing_support::settle(&view);
    int above = -1;
    for (int n = 1; n <= kLines; ++n) {
        PosOrderLineView *shown = list()->line(pizzaKey(n));
        ASSERT_NE(shown, nullptr) << "line " << n;
        ASSERT_TRUE(shown->isVisible()) << "line " << n;
        const int at = shownAt(pizzaKey(n));
        ASSERT_GE(at, above + shown->height() / 2) << "line " << n << " under the one before";
        above = at;
    }

    bar()->setValue(list()->line(pizzaKey(250))->mapTo(list()->widget(), QPoint()).y());
    testing_support::settle(&view);
    const int offset = bar()->value();
    const int lineAt = shownAt(pizzaKey(250));
    PosOrderLineView *before = list()->line(pizzaKey(250));
    model.groups = { manyPizzas(kLines, QStringLiteral("£8.00")) };
    view.setContent(model);
    EXPECT_TRUE(list()->isFilling());
    EXPECT_EQ(bar()->value(), offset) << "the offset holds while the lines come";
    ASSERT_TRUE(testing_support::waitUntil([&] { return !list()->isFilling(); }));
    testing_support::settle(&view);
    ASSERT_NE(list()->line(pizzaKey(250)), before) << "every line changed";
    EXPECT_EQ(bar()->value(), offset);
    EXPECT_EQ(shownAt(pizzaKey(250)), lineAt);
    EXPECT_EQ(list()->line(pizzaKey(250))->accessibleName(), "1 × Pizza 250, £8.00");
    EXPECT_EQ(view.findChildren<PosOrderLineView *>().size(), kLines) << "the old lines are gone";
}

} // namespace panel_lines_test
