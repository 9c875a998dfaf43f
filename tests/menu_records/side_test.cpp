/*
 * Checks how a Side is read from a product options answer, and that a side stays usable when its
 * linked option cannot be read. Both tests build a ServerDocument and pass a resource to
 * Side::fromJson together with the document's included records, where the option and its values
 * are looked up. The first test reads the fixture as it stands; the second damages one place per
 * case and expects the option alone to be lost.
 */
#include "menu_fixtures.h"

#include "server/dto/side.h"

using namespace menu_test;

TEST(SideReading, ReadsTheProductOptionsAnswer)
{
    const ServerDocument doc = fixtureDocument("product_options.json");
    QList<Side> sides;
    for (const Resource &r : doc.resources()) {
        sides.append(Side::fromJson(r, doc.included()));
    }
    ASSERT_EQ(sides.size(), 2);

    const Side &toppings = sides[0];
    EXPECT_EQ(toppings.id, "s1");
    // Has to stop the test when the option is absent, since the lines below dereference it.
    ASSERT_TRUE(toppings.productOption);
    EXPECT_EQ(toppings.productOption->id, "po1");
    EXPECT_EQ(toppings.productOption->name, "Toppings");
    EXPECT_EQ(toppings.productOption->maxValPerOpt, 3);
    EXPECT_EQ(toppings.productOption->minValPerOpt, 0);

    // cv3's value is not included and cv4's "default" is no boolean: both are left out, as is the
    // reference missing from the index.
    ASSERT_EQ(toppings.productOptionCustomValues.size(), 2);
    const ProductOptionCustomValue &mushrooms = toppings.productOptionCustomValues[0];
    EXPECT_EQ(mushrooms.id, "cv1");
    EXPECT_TRUE(mushrooms.isDefault);
    EXPECT_EQ(mushrooms.productOptionValue.id, "pov1");
    EXPECT_EQ(mushrooms.productOptionValue.name, "Mushrooms");
    EXPECT_DOUBLE_EQ(mushrooms.productOptionValue.price, 0.8);
    EXPECT_EQ(mushrooms.productOptionValue.bgBtnColour, 0xFF4CAF50u);
    EXPECT_EQ(mushrooms.productOptionValue.frBtnColour, 0xFF000000u);
    EXPECT_TRUE(mushrooms.productOptionValue.snoozed);
    EXPECT_FALSE(mushrooms.productOptionValue.snoozedUntil);

    const ProductOptionCustomValue &olives = toppings.productOptionCustomValues[1];
    EXPECT_EQ(olives.id, "cv2");
    EXPECT_FALSE(olives.isDefault);
    EXPECT_DOUBLE_EQ(olives.productOptionValue.price, 1.0);
    EXPECT_EQ(olives.productOptionValue.bgBtnColour, 0xFF2196F3u);
    EXPECT_FALSE(olives.productOptionValue.snoozed);
    ASSERT_TRUE(olives.productOptionValue.snoozedUntil);
    EXPECT_EQ(olives.productOptionValue.snoozedUntil->timeSpec(), Qt::LocalTime);
    // Equality of QDateTime compares instants, so this holds in whatever zone the test runs; the
    // local time spec therefore needs its own check above.
    EXPECT_EQ(*olives.productOptionValue.snoozedUntil,
        QDateTime(QDate(2025, 3, 10), QTime(14, 0), Qt::UTC));

    // The second side's option has the wrong type: the side still reads, without it.
    const Side &sauces = sides[1];
    EXPECT_EQ(sauces.id, "s2");
    EXPECT_FALSE(sauces.productOption);
    EXPECT_TRUE(sauces.productOptionCustomValues.isEmpty());
}

TEST(SideReading, AbsorbsEveryFailureOfItsOption)
{
    // The second part of a change is JSON text: "5" becomes a number, while the string case has to
    // carry its own quotes inside the raw literal.
    const struct
    {
        const char *label;
        Change change;
    } cases[] = {
        { "option name is a number", { "/included/0/attributes/name", "5" } },
        { "option values data is a map",
            { "/included/0/relationships/product_option_values/data", "{}" } },
        { "option without relationships", { "/included/0/relationships", nullptr } },
        { "option not included", { "/data/0/relationships/product_option/data/id", R"("nope")" } },
        { "option relationship missing", { "/data/0/relationships/product_option", nullptr } },
    };
    const Json base = fixtureJson("product_options.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Starts from the untouched base in each round, so the damage of one case does not carry
        // over into the next.
        const ServerDocument doc = documentOf(changed(base, { c.change }));
        const Side side = Side::fromJson(doc.resources()[0], doc.included());
        EXPECT_FALSE(side.productOption);
        // The custom values do not depend on the option being readable, so the two usable ones
        // remain in all cases.
        EXPECT_EQ(side.productOptionCustomValues.size(), 2);
    }
}
