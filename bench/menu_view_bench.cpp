// The menu panel over one category of 800 products: the first paint of the panel (building it,
// laying it out and drawing it) and one page of scrolling the grid (building the rows that come
// into view and drawing the panel again). Each should stay under one 16 ms frame of a touch screen.
#include "shared/components/menu/pos_lazy_list.h"
#include "shared/components/menu/pos_menu_view.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QSize kWindow(1280, 900);

PosMenuGridModel category(int products)
{
    PosMenuGridModel m;
    m.brand = PosRailBrand { QStringLiteral("Pizza Palace"), 0xFFC8312Bu, {} };
    for (int c = 0; c < 30; ++c) {
        PosRailItem r;
        r.id = QString::number(c);
        r.label = QStringLiteral("Category %1").arg(c);
        r.color = 0xFF000000u | quint32(0x1F3A5Fu * (c + 1));
        r.count = 20 + c;
        r.selected = c == 3;
        m.rail.append(r);
    }
    m.onHome = [] {};
    m.onRailTap = [](const QString &) {};
    m.breadcrumbs
        = { PosCrumb { QStringLiteral("Home"), [] {} }, PosCrumb { QStringLiteral("Pizzas"), {} } };
    m.title = QStringLiteral("Pizzas");
    m.countLine = QStringLiteral("%1 items").arg(products);
    for (int n = 0; n < products; ++n) {
        PosMenuTile t;
        t.id = QString::number(n);
        t.title = QStringLiteral("Product number %1 with a longer name").arg(n);
        t.subtitle = QStringLiteral("£%1.50 · Vegetarian").arg(4 + n % 9);
        t.color = n % 4 == 0 ? std::optional<ArgbColor>(0xFFC8312Bu) : std::nullopt;
        t.badge = n % 7 == 0 ? std::optional<QString>(QStringLiteral("Popular")) : std::nullopt;
        t.snoozeLabel = n % 25 == 0 ? std::optional<QString>(QStringLiteral("Snoozed until 18:00"))
                                    : std::nullopt;
        t.enabled = n % 31 != 0;
        t.opensFurther = n % 3 == 0;
        m.tiles.append(t);
    }
    m.onTileTap = [](const QString &) {};
    m.onTileLongPress = [](const QString &) {};
    m.onBack = [] {};
    m.emptyText = QStringLiteral("Nothing here yet");
    return m;
}

// A window holding the panel, as the order-taking screen places it.
struct Panel
{
    Panel()
    {
        window.resize(kWindow);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        view = new PosMenuView(&window);
        column->addWidget(view);
        window.show();
    }
    // Draws the widget (the whole window by default) as the screen would repaint it.
    void paint(QWidget *what = nullptr)
    {
        // Rows that left the view are deleted once the step that retired them is over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        (what ? what : &window)->render(&frame);
    }

    QWidget window;
    PosMenuView *view = nullptr;
    QImage frame { kWindow, QImage::Format_ARGB32_Premultiplied };
};

void BM_MenuFirstPaint800(benchmark::State &state)
{
    const PosMenuGridModel model = category(800);
    const PosLayout layout { QSizeF(kWindow) };
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<Panel>();
        state.ResumeTiming();
        panel->view->setContent(layout, model);
        panel->window.layout()->activate();
        panel->paint();
        state.PauseTiming();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuFirstPaint800)->Unit(benchmark::kMillisecond);

void BM_MenuScrollOnePage800(benchmark::State &state)
{
    Panel panel;
    panel.view->setContent(PosLayout(QSizeF(kWindow)), category(800));
    panel.window.layout()->activate();
    panel.paint();
    QScrollBar *bar = panel.view->grid()->verticalScrollBar();
    // Scrolling repaints the grid only; the rail, the title row and the footer stay as drawn.
    QWidget *grid = panel.view->grid();
    for (auto _ : state) {
        // A page down; back to the top at the end of the category.
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        panel.paint(grid);
    }
    state.counters["rows built"] = panel.view->grid()->builtCount();
}
BENCHMARK(BM_MenuScrollOnePage800)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runWidgetBenchmarks(argc, argv);
}
