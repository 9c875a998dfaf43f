/*
 * Lets staff narrow the orders by type, source and payment in a popover that is rebuilt after each
 * change. The panel holds the criteria being edited; a chip tap or Clear all replaces them and
 * redraws, which computes a new model and hands it to the view with fresh callbacks. The criteria
 * leave the panel only through Apply. Sources load in the background, and their arrival or failure
 * triggers one more redraw. Whoever shows the panel sizes and positions it with setMaxHeight and
 * placement.
 */
#include "pages/order_hub/widgets/order_filter_panel.h"

#include "server/customer_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_flow_box.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kEdge = 16;
// Limits how far down the popover may start: its top stays at least this far above the screen's
// bottom, where the screen is tall enough.
constexpr int kMinRoomBelow = 200;

// One chip of the popover.
class FilterChipView : public PosPressable
{
public:
    FilterChipView(const PosFilterChipModel &chip, QWidget *parent)
        : PosPressable(parent)
        , m_chip(chip)
    {
        setObjectName(QStringLiteral("filterChip_") + chip.key);
        setAccessibleName(chip.label);
        setFixedHeight(36);
        auto *row = new QHBoxLayout(this);
        // A coloured chip starts its text at 28: the swatch is painted from 10 to 20, which leaves
        // a gap of 8.
        row->setContentsMargins(chip.color ? 28 : 12, 0, 12, 0);
        QLabel *label = posStyledLabel(chip.label,
            chip.selected ? PosText::label().withWeight(QFont::DemiBold) : PosText::label(), this);
        // Presses on the text must fall through to the chip, which handles the click.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label);
    }
    void posAccessibleState(QAccessible::State &state) const override
    {
        PosPressable::posAccessibleState(state);
        state.selectable = true;
        state.selected = m_chip.selected;
    }
    QSize sizeHint() const override { return QSize(layout()->sizeHint().width(), 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = m_chip.selected ? 2 : 1;
        // A pen is centred on its path, so the outline is inset by half its width: 1 for the
        // selected chip's pen of 2, 0.5 otherwise. Without this the outer half would be clipped.
        const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.setPen(QPen(m_chip.selected ? PosColors::primary : PosColors::line, w));
        p.setBrush(m_chip.selected ? PosColors::primarySoft : PosColors::white);
        p.drawRoundedRect(r, 8, 8);
        if (m_chip.color) {
            p.setPen(Qt::NoPen);
            // The low 24 bits give red, green and blue; the swatch is opaque whatever the top byte
            // holds.
            p.setBrush(QColor::fromRgb(*m_chip.color | 0xff000000u));
            p.drawRoundedRect(QRectF(10, height() / 2.0 - 5, 10, 10), 2, 2);
        }
    }

private:
    PosFilterChipModel m_chip;
};

} // namespace

PosFilterPopoverView::PosFilterPopoverView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pos-filter-popover"));
    setFixedWidth(kWidth);
}

void PosFilterPopoverView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PosColors::line, 1));
    p.setBrush(PosColors::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void PosFilterPopoverView::setContent(const PosFilterPopoverModel &model, Actions actions)
{
    // A chip's own tap may ask for this rebuild.
    view_rebuild::retireChildren(this);
    // Qt gives a widget a new layout only while it has none, so the old content must be retired
    // before this line.
    auto *box = new QVBoxLayout(this);
    // The side margins of 16 add up to the 32 taken off kWidth when the chips' height is computed
    // below; change them together.
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(10);
    auto *head = new QHBoxLayout();
    head->addWidget(posStyledLabel(QStringLiteral("Filter orders"), PosText::title(), this), 1);
    auto *clear
        = new PosButton(QStringLiteral("Clear all"), PosButtonKind::ghost, PosButtonSize::xs, this);
    clear->setObjectName(QStringLiteral("filterClearAll"));
    clear->setEnabled(model.hasActiveFilters);
    connect(clear, &PosButton::clicked, clear, actions.clearAll);
    head->addWidget(clear);
    box->addLayout(head);

    // Adds one titled section in one of three forms. Loading is checked before emptiness, so a
    // list that has not arrived shows the spinner and not "None available".
    const auto section = [&](const QString &title, const QList<PosFilterChipModel> &chips,
                             bool loading, const std::function<void(QString)> &toggle) {
        box->addWidget(
            posStyledLabel(title.toUpper(), PosText::overline().withColor(PosColors::muted), this));
        if (loading) {
            box->addWidget(new PosSpinner(16, this));
            return;
        }
        if (chips.isEmpty()) {
            QLabel *none = posStyledLabel(QStringLiteral("None available"),
                PosText::caption().withColor(PosColors::muted), this);
            none->setObjectName(QStringLiteral("filterNoneAvailable"));
            box->addWidget(none);
            return;
        }
        auto *flow = new PosFlowBox(8, this);
        for (const PosFilterChipModel &chip : chips) {
            auto *view = new FilterChipView(chip, flow);
            // Copied because the handler outlives both the loop and the model, which is only
            // borrowed for this call.
            const QString key = chip.key;
            connect(view, &PosPressable::clicked, view, [toggle, key] {
                if (toggle) {
                    toggle(key);
                }
            });
            flow->add(view);
        }
        // The chips wrap at the panel's inner width; the flow needs that height.
        flow->setMinimumHeight(flow->heightForWidth(kWidth - 32));
        box->addWidget(flow);
    };
    section(QStringLiteral("Type"), model.typeChips, false, actions.toggleType);
    section(
        QStringLiteral("Source"), model.sourceChips, model.sourcesLoading, actions.toggleSource);
    section(QStringLiteral("Payment"), model.paymentChips, false, actions.togglePayment);

    auto *apply
        = new PosButton(model.applyLabel(), PosButtonKind::primary, PosButtonSize::lg, this);
    apply->setObjectName(QStringLiteral("filterApply"));
    apply->setFullWidth(true);
    connect(apply, &PosButton::clicked, apply, actions.apply);
    box->addWidget(apply);
    adjustSize();
}

OrderFilterPanel::OrderFilterPanel(OrderFilterCriteria initialFilters,
    std::function<void(OrderFilterCriteria)> onApply, std::optional<QList<Order>> tabOrders,
    std::shared_ptr<CustomerService> customers, QWidget *parent)
    : QWidget(parent)
    , m_filters(std::move(initialFilters))
    , m_onApply(std::move(onApply))
    , m_tabOrders(std::move(tabOrders))
    , m_view(new PosFilterPopoverView(this))
{
    setObjectName(QStringLiteral("orderFilterPanel"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
    // Set before the first redraw so that the Source section opens with its spinner. Without a
    // customer service nothing loads, and the flag stays false.
    m_sourcesLoading = customers != nullptr;
    if (customers) {
        const QPointer<OrderFilterPanel> self(this);
        // Panel and service are parameters, not captures: a coroutine copies its parameters into
        // its frame, while captures would die with this local lambda. The copied shared pointer
        // also keeps the service alive until the reply.
        auto load = [](QPointer<OrderFilterPanel> panel,
                        std::shared_ptr<CustomerService> service) -> QCoro::Task<void> {
            std::optional<QList<OrderSource>> sources;
            try {
                sources = co_await service->getOrderSources();
            } catch (...) {
                // "None available": the other sections work as usual.
            }
            // The panel may be closed before the reply comes. After a failure the sources stay
            // unset, but loading still ends, so the spinner goes away.
            if (panel) {
                panel->m_sources = std::move(sources);
                panel->m_sourcesLoading = false;
                panel->redraw();
            }
        };
        QCoro::connect(load(self, customers), this, [] {});
    }
    redraw();
}

void OrderFilterPanel::redraw()
{
    namespace panel = order_filter_panel;
    const QPointer<OrderFilterPanel> self(this);
    // Turns a function of criteria and key into a tap handler. It reads the criteria at the time
    // of the tap, so each toggle builds on the one before it.
    const auto change = [self](auto fn) {
        return [self, fn](QString key) {
            if (self) {
                self->m_filters = fn(self->m_filters, key);
                self->redraw();
            }
        };
    };
    PosFilterPopoverView::Actions a;
    a.toggleType = change(&panel::toggleTypeKey);
    a.toggleSource = change(&panel::toggleSourceKey);
    a.togglePayment = change(&panel::togglePaymentKey);
    a.clearAll = [self] {
        if (self) {
            self->m_filters = OrderFilterCriteria::empty();
            self->redraw();
        }
    };
    a.apply = [self] {
        if (self && self->m_onApply) {
            // A local copy, so the argument does not refer to the panel's own member while the
            // callback runs.
            const OrderFilterCriteria applied = self->m_filters;
            self->m_onApply(applied);
        }
    };
    m_view->setContent(
        panel::model(m_filters, m_sources, m_sourcesLoading, m_tabOrders), std::move(a));
    // New content can need another height, so the last limit is applied again. Zero means that no
    // limit has been set yet.
    if (m_maxHeight > 0) {
        setMaxHeight(m_maxHeight);
    }
}

int OrderFilterPanel::contentHeight() const
{
    // Asks for the height at the popover's fixed width, since wrapping chips make it depend on
    // width. With no layout or no usable answer, the view's size hint serves instead.
    const QLayout *content = m_view->layout();
    const int forWidth = content ? content->totalHeightForWidth(PosFilterPopoverView::kWidth) : -1;
    return forWidth > 0 ? forWidth : m_view->sizeHint().height();
}

void OrderFilterPanel::setMaxHeight(int maxHeight)
{
    m_maxHeight = maxHeight;
    // The chips wrap after layout: room for all three sections at the popover's width.
    constexpr int kRoom = 460;
    // The limit wins over the reserved room: content of 380 with a limit of 700 gives 460, and
    // with a limit of 400 gives 400.
    resize(PosFilterPopoverView::kWidth, std::min(std::max(contentHeight(), kRoom), m_maxHeight));
}

QRect OrderFilterPanel::placement(const QRect &anchor, const QSize &screen, int contentHeight)
{
    const int width = PosFilterPopoverView::kWidth;
    const int maxLeft = screen.width() - width - kEdge;
    // Lines up the right edges; QRect::right() is one less than the true edge, hence the + 1. On a
    // screen too narrow for both margins maxLeft falls below kEdge, and std::clamp must not get
    // reversed bounds, so the left margin wins.
    const int left
        = maxLeft < kEdge ? kEdge : std::clamp(anchor.right() + 1 - width, kEdge, maxLeft);
    // Starts 6 below the anchor. On a screen 800 high the top is capped at 600, so an anchor
    // ending at 700 gives 600 instead of 706. The inner max keeps the bounds in order on very low
    // screens.
    const int top = std::clamp(
        anchor.bottom() + 1 + 6, kEdge, std::max(kEdge, screen.height() - kMinRoomBelow));
    // Cuts the height to what is left above the bottom margin: with a top of 600 on a screen of
    // 800, at most 184.
    const int height = std::min(contentHeight, screen.height() - top - kEdge);
    return QRect(left, top, width, height);
}
