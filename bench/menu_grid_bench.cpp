// Building the menu grid of one level of 500 entries (products with and without sizes, some
// snoozed, and deals) with a rail of 30 categories, as the panel does on every rebuild of the
// order-taking screen. The goal is well under one 16 ms frame.
#include "shared/components/menu/models/menu_counts.h"
#include "shared/components/menu/models/pos_menu.h"

#include <benchmark/benchmark.h>

namespace {

QString text(int n)
{
    return QString::number(n);
}

// The remainders of n mix the cases in a repeatable way. Number 75 is snoozed (75 % 25 = 0), has
// sizes (75 % 3 = 0) and has no options because it is odd.
Product productNumber(int n)
{
    Product p;
    p.id = text(1000 + n);
    p.name = QStringLiteral("Product ") + text(n);
    // Prices run from 4.5 to 10.5 and repeat every seven products.
    p.price = 4.5 + (n % 7);
    p.optionValues = n % 2 == 0;
    p.featureReason = QStringLiteral("Popular");
    p.snoozed = n % 25 == 0;
    if (n % 3 == 0) {
        p.prodType = ProductType::productWithAttributes;
        QList<ProductAttribute> sizes;
        for (int s = 0; s < 3; ++s) {
            ProductAttribute a;
            // The factor of 10 leaves room for the size number, so ids do not clash between
            // products: product 6 gets 60, 61 and 62.
            a.id = text(n * 10 + s);
            a.name = QStringLiteral("Size ") + text(s);
            // The three sizes cost 0, 6.0 and 7.0, so the first one has no price of its own.
            a.price = s == 0 ? 0 : 5.0 + s;
            a.optionValues = true;
            sizes.append(a);
        }
        p.productAttributes = sizes;
    } else {
        p.prodType = ProductType::regularProduct;
    }
    return p;
}

MenuInputs levelOf(int entries)
{
    MenuInputs in;
    for (int n = 0; n < entries; ++n) {
        // Positions 19, 39 and so on become deals: 25 of 500 entries, leaving 475 products. No
        // multiple of 25 falls on such a position, so all 20 snoozed products remain.
        if (n % 20 == 19) {
            Deal d;
            d.id = QStringLiteral("d") + text(n);
            d.name = QStringLiteral("Deal ") + text(n);
            d.description = QStringLiteral("  Two of anything and a drink  ");
            in.items.append(MenuItem::fromDeal(d));
        } else {
            in.items.append(MenuItem::fromProduct(productNumber(n)));
        }
    }
    // The deals entry comes on top of the 30 categories, so the rail has 31 entries.
    in.railItems.append(MenuItem::dealsEntry());
    for (int c = 0; c < 30; ++c) {
        Category category;
        category.id = text(c);
        category.name = QStringLiteral("Category ") + text(c);
        in.railItems.append(MenuItem::fromCategory(category));
    }
    in.breadcrumbSegments = { { QStringLiteral("Home"), -1, std::nullopt },
        { QStringLiteral("Category 3"), 0, NavigationType::category } };
    // Matches the id of a rail category made above, so one entry of the rail is the selected one.
    in.selectedRailId = QStringLiteral("3");
    in.isFeatured = true;
    in.storeLabel = QStringLiteral("High Street");
    in.onItemTap = [](const MenuItem &) {};
    return in;
}

void BM_MenuGridModel(benchmark::State &state)
{
    // The inputs are built once and only read in the loop, so the time covers building the model
    // alone.
    const MenuInputs in = levelOf(int(state.range(0)));
    MenuSnoozeService snooze(nullptr);
    MenuCounts counts;
    MenuPanelContext context;
    // The context holds plain pointers to these locals, which must outlive its use in the loop.
    context.snooze = &snooze;
    context.counts = &counts;
    for (auto _ : state) {
        PosMenuGridModel model = PosMenu::gridModel(in, context);
        // Keeps the compiler from dropping a model that nothing else reads.
        benchmark::DoNotOptimize(model);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MenuGridModel)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
