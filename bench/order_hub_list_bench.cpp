// The order hub's list with 1,000 or 2,000 loaded orders in a 1280x800 window: a soft refresh in
// which one order changed (the order list and the tracking view rebuilt, the window painted), a
// search keystroke over them, a filter chosen while they are listed, and the resident memory
// afterwards. Goals: each under 16 ms (median), the unchanged rows keeping their widgets
// across a refresh, memory under 200 MB.
#include "pages/order_hub/widgets/order_list.h"
#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "pages/order_hub/widgets/pos_track_row_view.h"
#include "server/dto/order.h"
#include "shared/components/pos_lazy_list.h"

#include "widget_bench_main.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

const QSize kHubWindow(1280, 800);

Order hubBenchOrder(int i)
{
    Order o;
    o.id = QString::number(100000 + i);
    o.orderId = 5000 + i;
    o.orderType = EnumValue<OrderType>(i % 3 == 0 ? OrderType::delivery : OrderType::collection);
    o.orderStatus = EnumValue<OrderStatus>(OrderStatus::inKitchen);
    o.currentStatus
        = OrderStatusButton { OrderStatus::inKitchen, QStringLiteral("In kitchen"), {} };
    o.nextStatus = OrderStatusButton { OrderStatus::readyToCollect, {}, QStringLiteral("Ready") };
    o.paymentStatus = EnumValue<PaymentStatus>(i % 2 ? PaymentStatus::paid : PaymentStatus::unpaid);
    o.total = 12.5 + i % 40;
    o.createdAt = QDateTime(QDate(2026, 1, 5), QTime(11, 0)).addSecs(60 * i);
    o.dueTime = o.createdAt.addSecs(1800);
    OrderContact contact;
    contact.firstName = QStringLiteral("Guest");
    contact.lastName = QStringLiteral("N%1").arg(i);
    o.unregisteredCustomer = contact;
    return o;
}

struct HubListWindow
{
    explicit HubListWindow(int count = 1000)
    {
        window.resize(kHubWindow);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        list = new OrderList(&window);
        box->addWidget(list);
        window.show();
        for (int i = 0; i < count; ++i) {
            inputs.orders.append(hubBenchOrder(i));
        }
        inputs.statusFilters = { OrderStatusFilter {
            OrderStatusFilterId::pending, QStringLiteral("Pending"), count } };
    }

    void show()
    {
        list->setContent(inputs, {});
        window.layout()->activate();
        // Rows that were rebuilt are deleted once the step that retired them is over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        frame.fill(Qt::white);
        QPainter painter(&frame);
        window.render(&painter);
    }

    QWidget window;
    OrderList *list = nullptr;
    OrderListInputs inputs;
    QImage frame { kHubWindow, QImage::Format_ARGB32_Premultiplied };
};

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

void BM_HubSoftRefreshOneChanged1000(benchmark::State &state)
{
    HubListWindow hub;
    hub.show();
    int round = 0;
    int kept = 0;
    for (auto _ : state) {
        // The order on screen changes status each round; the rest are as they were.
        Order &changed = hub.inputs.orders[2];
        changed.total = 12.5 + (++round % 2);
        const QPointer<QWidget> first = hub.list->view()->findChild<PosTrackRowView *>(
            PosTrackListView::rowKey(hub.inputs.orders[0].id));
        hub.show();
        kept += first
                && first
                    == hub.list->view()->findChild<PosTrackRowView *>(
                        PosTrackListView::rowKey(hub.inputs.orders[0].id))
            ? 1
            : 0;
    }
    state.counters["unchanged row kept"] = double(kept) / double(std::max(1, round));
    state.counters["resident MB"] = residentMegabytes();
}
BENCHMARK(BM_HubSoftRefreshOneChanged1000)->Unit(benchmark::kMillisecond);

// A keystroke of a search over the loaded orders (argument: how many are loaded).
void BM_HubSearchKeystroke(benchmark::State &state)
{
    HubListWindow hub(int(state.range(0)));
    hub.show();
    int round = 0;
    for (auto _ : state) {
        hub.inputs.searchText = (++round % 2) ? QStringLiteral("51") : QStringLiteral("512");
        hub.show();
    }
    state.counters["resident MB"] = residentMegabytes();
}
BENCHMARK(BM_HubSearchKeystroke)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// A filter chosen while the orders are listed, as the page renders the list in the one stretch of
// the tap: with the new chip over the loaded orders, emptied by the hard refresh, loading; then the
// window painted. The loaded list is put back between rounds, untimed.
void BM_HubFilter(benchmark::State &state)
{
    HubListWindow hub(int(state.range(0)));
    const QList<Order> loaded = hub.inputs.orders;
    const OrderFilterCriteria delivery
        = OrderFilterCriteria::empty().copyWith(OrderFilterCriteria::Changes().withOrderTypes(
            OrderedSet<OrderType> { OrderType::delivery }));
    for (auto _ : state) {
        state.PauseTiming();
        hub.inputs.orders = loaded;
        hub.inputs.filterCriteria = OrderFilterCriteria::empty();
        hub.inputs.isLoading = false;
        hub.show();
        state.ResumeTiming();
        hub.inputs.filterCriteria = delivery;
        hub.list->setContent(hub.inputs, {});
        hub.inputs.orders.clear();
        hub.list->setContent(hub.inputs, {});
        hub.inputs.isLoading = true;
        hub.show();
    }
    state.counters["resident MB"] = residentMegabytes();
}
BENCHMARK(BM_HubFilter)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runWidgetBenchmarks(argc, argv);
}
