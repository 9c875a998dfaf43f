/*
 * Paints the incoming-call card and keeps it in the window's bottom-right corner while the
 * controller shows a call. On each change the layer gathers the call's data into a new set of
 * inputs and passes them to the card, which picks its summary chip and fixes its height; the layer
 * then places itself by that size and shows. This order matters, since placing first would use the
 * height of the previous call. The layer announces through coverChanged when the card comes, goes
 * or moves, and the clearance objects hung on screen areas answer by raising the bottom margin of
 * the area's layout.
 */
#include "shared/components/caller_id_popup.h"

#include "server/dto/order.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_toast.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/utils/live_order/live_order.h"
#include "theme/pos_colors.h"
#include "theme/pos_layout.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/money.h"

#include "platform/clipboard.h"
#include "platform/haptics.h"
#include "shared/components/view_utils.h"

#include <QCoroTask>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace caller_id_popup {

namespace {

const QString kSummarySeparator = QStringLiteral(" \u00b7 ");

// Missing and whitespace-only values add nothing, so the join that follows leaves no empty slot
// between two separators.
void addPresentPart(QStringList &parts, const std::optional<QString> &value)
{
    if (value && !value->trimmed().isEmpty()) {
        parts.append(value->trimmed());
    }
}

} // namespace

// Later addresses are ignored even when the first has nothing usable. With line1 "1 High St", a
// blank city and post code "AB1 2CD" the result is "1 High St, AB1 2CD".
std::optional<QString> addressLine(const Customer &customer)
{
    if (!customer.addresses || customer.addresses->isEmpty()) {
        return std::nullopt;
    }
    const Address &first = customer.addresses->first();
    QStringList parts;
    addPresentPart(parts, first.line1);
    addPresentPart(parts, first.city);
    addPresentPart(parts, first.postCode);
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(", "));
}

// Order 512 with a blank display id, status "Preparing" and a due time of 18:30 gives "Order #512
// · Preparing · due 18:30"; without status and due time just "Order #512" remains.
std::optional<QString> liveOrderSummary(const Customer &customer, const QDateTime &now)
{
    if (!customer.lastOrder || !live_order::isOrderLive(*customer.lastOrder, now)) {
        return std::nullopt;
    }
    const Order &order = *customer.lastOrder;
    // Trimming comes before the emptiness test, so a display id made of blanks also falls back to
    // the numeric order id.
    const QString displayId = order.remoteDisplayId.value_or(QString()).trimmed();
    QStringList parts { QStringLiteral("Order #")
        + (displayId.isEmpty() ? QString::number(order.orderId) : displayId) };
    if (order.currentStatus && order.currentStatus->statusName
        && !order.currentStatus->statusName->isEmpty()) {
        parts.append(*order.currentStatus->statusName);
    }
    // The due time is converted to local time, so the card shows the hour on the machine's own
    // clock whatever zone the value carries.
    if (order.dueTime && order.dueTime->isValid()) {
        parts.append(QStringLiteral("due ")
            + order.dueTime->toLocalTime().toString(QStringLiteral("HH:mm")));
    }
    return parts.join(kSummarySeparator);
}

std::optional<QString> lifetimeSummary(const Customer &customer, const QString &currencySymbol)
{
    // A missing count reads as 0, so a customer with a lifetime value but no count gets no
    // summary.
    const qint64 count = customer.lifetimeOrdersCount.value_or(0);
    if (count == 0) {
        return std::nullopt;
    }
    QString text = count == 1 ? QStringLiteral("1 order") : QStringLiteral("%1 orders").arg(count);
    if (customer.lifetimeOrdersValue) {
        // A value that does not parse is left out and the count stands alone, for example "3
        // orders".
        if (const std::optional<MinorUnits> value = money::parse(*customer.lifetimeOrdersValue)) {
            text += kSummarySeparator + money::format(currencySymbol, *value);
        }
    }
    return text;
}

} // namespace caller_id_popup

namespace {

// contentHeight() adds these figures up and paintEvent() steps down the card by the same ones. A
// row added or resized in one must be matched in the other, or the painted rows run into the
// buttons.
constexpr int kCardPadding = 16;
constexpr int kCardHeaderHeight = 32;
constexpr int kCardNameHeight = 22;
constexpr int kCardDetailHeight = 18;
constexpr int kCardChipHeight = 28;
constexpr int kCardGap = 10;
constexpr qreal kPopupCardRadius = 16;

const QColor kCardSoftText = QColor(0xC9, 0xCE, 0xD3);
const QColor kCardAmber = QColor(0xF5, 0xB0, 0x41);

// The card's two buttons: "Open customer" white with dark text, "Copy number" outlined in white.
class CallerIdCardButton final : public PosPressable
{
public:
    CallerIdCardButton(const QString &label, bool filled, QWidget *parent)
        : PosPressable(parent)
        , m_label(label)
        , m_filled(filled)
    {
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(CallerIdPopup::kButtonHeight);
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half of the 1.5 px outline, which keeps the whole stroke inside the widget
        // instead of clipping its outer half.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        if (m_filled) {
            p.fillPath(shape, PosColors::white);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 110), 1.5));
            p.drawPath(shape);
        }
        const QColor text = m_filled ? PosColors::ink : PosColors::white;
        // Painted after the shape and before the label, so the feedback lies under the text.
        paintPressFeedback(p, shape, text);
        pos_paint::drawText(
            p, PosText::label().withWeight(600), QRectF(rect()), m_label, Qt::AlignCenter, 1, text);
    }

private:
    QString m_label;
    bool m_filled;
};

// Copies without holding the card: the toast shows only while the card is still up.
QCoro::Task<void> copyCallerNumber(QPointer<CallerIdPopup> card, QString number)
{
    platform::Haptics::instance().lightImpact();
    // The outcome is kept in a flag because the card has to be checked after the await, whichever
    // way the copy went.
    bool copied = true;
    try {
        co_await platform::Clipboard::instance().setText(number);
    } catch (const std::exception &e) {
        copied = false;
        qCWarning(lcUi, "The caller's number was not copied: %s", e.what());
    }
    // The card may have been deleted or hidden during the await. The QPointer is null after
    // deletion, and a hidden card gets no toast; a failure has been logged by then.
    if (!card || !card->isVisible()) {
        co_return;
    }
    if (copied) {
        PosToast::success(card, QStringLiteral("Number copied"));
    } else {
        PosToast::error(card, QStringLiteral("Could not copy the number"));
    }
}

} // namespace

// The handlers read m_inputs at the moment of the click, so setInputs() can swap the callbacks and
// the number without reconnecting anything.
CallerIdPopup::CallerIdPopup(QWidget *parent)
    : QWidget(parent)
    , m_close(new PosIconButton(PosIcon::close, QStringLiteral("Dismiss"), 28, 18, this))
    , m_open(new CallerIdCardButton(QStringLiteral("Open customer"), true, this))
    , m_copy(new CallerIdCardButton(QStringLiteral("Copy number"), false, this))
{
    setObjectName(QStringLiteral("callerIdPopup"));
    m_close->setObjectName(QStringLiteral("callerIdDismiss"));
    m_close->setIconColor(kCardSoftText);
    m_open->setObjectName(QStringLiteral("callerIdOpenCustomer"));
    m_copy->setObjectName(QStringLiteral("callerIdCopyNumber"));
    connect(m_close, &PosPressable::clicked, this, [this] {
        if (m_inputs.onDismiss) {
            view_rebuild::callCopy(m_inputs.onDismiss);
        }
    });
    // The header holds this button as a plain QWidget because its class is local to this source
    // file. The cast relies on the initialiser list above having created a CallerIdCardButton.
    connect(static_cast<CallerIdCardButton *>(m_open), &PosPressable::clicked, this, [this] {
        if (m_inputs.onOpen) {
            view_rebuild::callCopy(m_inputs.onOpen);
        }
    });
    connect(static_cast<CallerIdCardButton *>(m_copy), &PosPressable::clicked, this,
        &CallerIdPopup::copyNumber);
    setFixedWidth(kWidth);
}

// The old chip is cleared first, so one caller's summary cannot stay on the next caller's card.
// The chip must be settled before the height is set, because contentHeight() counts its row.
void CallerIdPopup::setInputs(CallerIdPopupInputs inputs)
{
    m_inputs = std::move(inputs);
    m_chipKind = ChipKind::none;
    m_chipText.clear();
    if (m_inputs.customer) {
        // A live order wins over the lifetime figures. Whether it is live is judged now and not at
        // paint time, so the chip stays as it is until the next setInputs().
        if (const auto live
            = caller_id_popup::liveOrderSummary(*m_inputs.customer, Clock::instance().now())) {
            m_chipKind = ChipKind::liveOrder;
            m_chipText = *live;
        } else if (const auto lifetime
            = caller_id_popup::lifetimeSummary(*m_inputs.customer, m_inputs.currencySymbol)) {
            m_chipKind = ChipKind::lifetime;
            m_chipText = *lifetime;
        }
    }
    setFixedHeight(contentHeight());
    // Called directly as well as from resizeEvent(), because a hidden widget gets its resize event
    // only when it is shown, and an unchanged height sends none.
    placeChildren();
    update();
}

// An empty result makes contentHeight() and paintEvent() both drop the row. The trim serves only
// the test; a name with visible characters is returned untouched.
QString CallerIdPopup::nameLine() const
{
    return m_inputs.name.trimmed().isEmpty() ? QString() : m_inputs.name;
}

// Without a customer, or when the first address has no usable part, the number stands alone with
// no trailing separator.
QString CallerIdPopup::detailLine() const
{
    const std::optional<QString> address
        = m_inputs.customer ? caller_id_popup::addressLine(*m_inputs.customer) : std::nullopt;
    return address ? m_inputs.phoneNumber + QStringLiteral(" \u00b7 ") + *address
                   : m_inputs.phoneNumber;
}

void CallerIdPopup::copyNumber()
{
    // The coroutine starts inside this call, and dropping the task does not stop it. The number is
    // passed by value, so a new call arriving meanwhile does not change what is copied.
    auto running = copyCallerNumber(QPointer<CallerIdPopup>(this), m_inputs.phoneNumber);
    Q_UNUSED(running);
}

// With neither name nor chip the height is 16 + 32 + 10, then 18 + 10, then 40 + 16, which makes
// 142. The name row adds 24 and the chip row 38, so a full card is 204 high.
int CallerIdPopup::contentHeight() const
{
    int height = kCardPadding + kCardHeaderHeight + kCardGap;
    if (!nameLine().isEmpty()) {
        height += kCardNameHeight + 2;
    }
    height += kCardDetailHeight + kCardGap;
    if (m_chipKind != ChipKind::none) {
        height += kCardChipHeight + kCardGap;
    }
    return height + kButtonHeight + kCardPadding;
}

QSize CallerIdPopup::sizeHint() const
{
    return QSize(kWidth, contentHeight());
}

void CallerIdPopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

// The two lower buttons are anchored to the bottom edge, so the optional rows above do not affect
// them. At a width of 340 the inner width is 308: the open button spans 16 to 188 and the copy
// button 196 to 324, with a gap of 8.
void CallerIdPopup::placeChildren()
{
    m_close->move(width() - kCardPadding - m_close->width() + 4,
        kCardPadding + (kCardHeaderHeight - m_close->height()) / 2);
    const int top = height() - kCardPadding - kButtonHeight;
    const int inner = width() - 2 * kCardPadding;
    const int copyWidth = 128;
    m_open->setGeometry(kCardPadding, top, inner - copyWidth - 8, kButtonHeight);
    m_copy->setGeometry(width() - kCardPadding - copyWidth, top, copyWidth, kButtonHeight);
}

// Only the background, texts and chip are painted here; the three buttons are child widgets that
// draw themselves. The y position moves down by the row heights that contentHeight() sums.
void CallerIdPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kPopupCardRadius, kPopupCardRadius);
    p.fillPath(card, PosColors::ink);

    const qreal inner = width() - 2 * kCardPadding;
    qreal y = kCardPadding;
    // Header: the green phone badge and the caption.
    const QRectF badge(kCardPadding, y, kCardHeaderHeight, kCardHeaderHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(PosColors::primary);
    p.drawEllipse(badge);
    pos_paint::drawIcon(p, PosIcon::phone, badge.center(), 17, PosColors::white);
    // The caption starts at 58 and is 308 - 32 - 48 = 228 wide, so it ends at 286 and leaves the
    // right end of the header to the dismiss button.
    pos_paint::drawText(p, PosText::overline(),
        QRectF(badge.right() + 10, y, inner - kCardHeaderHeight - 48, kCardHeaderHeight),
        QStringLiteral("INCOMING CALL"), Qt::AlignLeft | Qt::AlignVCenter, 1, kCardSoftText);
    y += kCardHeaderHeight + kCardGap;

    const QString name = nameLine();
    if (!name.isEmpty()) {
        pos_paint::drawText(p, PosText::display(), QRectF(kCardPadding, y, inner, kCardNameHeight),
            name, Qt::AlignLeft | Qt::AlignVCenter, 1, PosColors::white);
        y += kCardNameHeight + 2;
    }
    pos_paint::drawText(p, PosText::body(), QRectF(kCardPadding, y, inner, kCardDetailHeight),
        detailLine(), Qt::AlignLeft | Qt::AlignVCenter, 1, kCardSoftText);
    y += kCardDetailHeight + kCardGap;

    if (m_chipKind != ChipKind::none) {
        const bool live = m_chipKind == ChipKind::liveOrder;
        const QColor colour = live ? kCardAmber : kCardSoftText;
        const QRectF chip(kCardPadding, y, inner, kCardChipHeight);
        QPainterPath chipShape;
        chipShape.addRoundedRect(chip, 8, 8);
        QColor fill = colour;
        // The fill is a thin wash of the chip's own colour, about 16% opaque for a live order and
        // 10% otherwise, while icon and text use that colour at full strength.
        fill.setAlpha(live ? 40 : 26);
        p.fillPath(chipShape, fill);
        pos_paint::drawIcon(p, live ? PosIcon::receipt : PosIcon::schedule,
            QPointF(chip.left() + 16, chip.center().y()), 16, colour);
        // The text begins 30 px in, past the icon, and its width of 308 - 38 = 270 leaves 8 px
        // free at the right end.
        pos_paint::drawText(p, PosText::meta(),
            QRectF(chip.left() + 30, chip.top(), chip.width() - 38, chip.height()), m_chipText,
            Qt::AlignLeft | Qt::AlignVCenter, 1, colour);
    }
}

namespace {

// Lifts the content of one area above the card while the card covers its bottom.
class CardClearance final : public QObject
{
public:
    // As a child of the area this object is destroyed with it, which is why m_area can be a plain
    // pointer.
    explicit CardClearance(QWidget *area)
        : QObject(area)
        , m_area(area)
    {
        area->installEventFilter(this);
    }

    // The layer is looked up again on each run, because the area may be built before the layer or
    // moved to another window. When the layer differs, the old connection is cut, so only the
    // current one drives the margin.
    void update()
    {
        QWidget *window = m_area->window();
        CallerIdPopupLayer *layer = window ? window->findChild<CallerIdPopupLayer *>() : nullptr;
        if (layer != m_layer) {
            if (m_layer) {
                disconnect(m_layer, nullptr, this, nullptr);
            }
            m_layer = layer;
            if (layer) {
                connect(layer, &CallerIdPopupLayer::coverChanged, this, &CardClearance::update);
            }
        }
        QLayout *layout = m_area->layout();
        if (!layout) {
            return;
        }
        int lift = 0;
        if (layer && layer->isVisible() && m_area->isVisible()) {
            // Both rectangles are mapped to window coordinates, since the area and the layer can
            // have different parents.
            const QRect area(m_area->mapTo(window, QPoint(0, 0)), m_area->size());
            const QRect card(layer->mapTo(window, QPoint(0, 0)), layer->size());
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. An area from
            // 100 with height 600 has its bottom at 699; with the card's top at 500 the lift is
            // 699 - 500 + 1 + 16 = 216, below the cap of 300.
            if (area.intersects(card)) {
                // Up to half the area: what the card covers beyond that stays under it.
                lift = std::min(
                    area.bottom() - card.top() + 1 + CallerIdPopup::kMargin, area.height() / 2);
            }
        }
        // The margins are read once, before the first lift, so that lifts replace each other and
        // do not add up. Margins that other code sets later are overwritten at the next change of
        // lift.
        if (!m_base) {
            m_base = layout->contentsMargins();
        }
        // Margins are touched only when the lift changes, which avoids needless layout passes. A
        // lift of 0 puts the original margins back.
        if (lift != m_lift) {
            m_lift = lift;
            QMargins margins = *m_base;
            margins.setBottom(margins.bottom() + lift);
            layout->setContentsMargins(margins);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_area) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::ParentChange:
                update();
                break;
            default:
                break;
            }
        }
        // The filter only observes; returning false lets the area handle the event as usual.
        return false;
    }

private:
    QWidget *m_area;
    // Becomes null when the layer is deleted, as the area can outlive it.
    QPointer<CallerIdPopupLayer> m_layer;
    std::optional<QMargins> m_base;
    int m_lift = 0;
};

} // namespace

CallerIdPopupLayer::CallerIdPopupLayer(
    CallerIdController *controller, SymbolSource currencySymbol, QWidget *parent, Options options)
    : QWidget(parent)
    , m_controller(controller)
    , m_currencySymbol(std::move(currencySymbol))
    , m_options(std::move(options))
    , m_card(new CallerIdPopup(this))
{
    setObjectName(QStringLiteral("callerIdLayer"));
    // The layer sits in no layout, so it must watch its parent to stay in the corner. The parent
    // is dereferenced here and must not be null; the controller may be, and then the card stays
    // hidden.
    parent->installEventFilter(this);
    if (m_controller) {
        connect(m_controller, &CallerIdController::changed, this, &CallerIdPopupLayer::refresh);
    }
    // Picks up a call that was already showing before the layer existed.
    refresh();
}

void CallerIdPopupLayer::keepClear(QWidget *area)
{
    static const QString kName = QStringLiteral("callerIdCardClearance");
    // The named child marks an area as handled, so repeated calls for the same area do not stack a
    // second margin.
    if (area && !area->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly)) {
        (new CardClearance(area))->setObjectName(kName);
    }
}

bool CallerIdPopupLayer::takesTaps() const
{
    return isVisible() && !testAttribute(Qt::WA_TransparentForMouseEvents);
}

bool CallerIdPopupLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void CallerIdPopupLayer::guardTaps()
{
    // Taps pass through to the screen below until the guard time is over.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    const QPointer<CallerIdPopupLayer> self(this);
    // The timer may fire after the layer is gone, hence the QPointer in the callback.
    m_guard = m_options.timers->after(m_options.tapGuard, [self] {
        if (self) {
            self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            self->m_guard.reset();
        }
    });
}

void CallerIdPopupLayer::refresh()
{
    if (!m_controller || !m_controller->isPopupVisible()) {
        // Read before hide(), since afterwards it would be false and the areas would not be told
        // to drop their lift.
        const bool wasShown = isVisible();
        hide();
        m_guard.reset();
        // Clears what a guard cut short by the end of the call would leave behind.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (wasShown) {
            emit coverChanged();
        }
        return;
    }
    CallerIdController *controller = m_controller;
    CallerIdPopupInputs inputs;
    inputs.phoneNumber = controller->incomingNumber();
    inputs.customer = controller->customer();
    // A customer record wins over a running lookup, so "Looking up…" shows only while there is no
    // record yet.
    inputs.name = inputs.customer   ? inputs.customer->fullName()
        : controller->isLookingUp() ? QStringLiteral("Looking up\u2026")
                                    : QStringLiteral("Unknown");
    inputs.currencySymbol
        = money::symbolOr(m_currencySymbol ? m_currencySymbol() : std::optional<QString>());
    // The card keeps these callbacks in its inputs and the controller is not owned here, so they
    // hold it weakly and do nothing once it is gone.
    const QPointer<CallerIdController> weak(controller);
    inputs.onDismiss = [weak] {
        if (weak) {
            weak->closePopup();
        }
    };
    inputs.onOpen = [weak] {
        if (weak) {
            weak->viewCustomerDetails();
        }
    };
    m_card->setInputs(std::move(inputs));
    // The guard starts only as the card appears; an update of a card already up, such as a
    // finished lookup, does not restart it. This has to be tested before show(), which ends the
    // hidden state.
    if (isHidden()) {
        guardTaps();
    }
    place();
    // The root view keeps the store-disabled gate above this layer.
    show();
    // Needed even after place(), which stays silent while the layer is not yet visible.
    emit coverChanged();
}

// In a 1280 by 800 window with, say, a 28 px status bar, a 204 px high card has its bottom at 800
// - 28 - 16 = 756, its top at 552 and its left edge at 1280 - 16 - 340 = 924.
void CallerIdPopupLayer::place()
{
    QWidget *window = parentWidget();
    if (!window) {
        return;
    }
    const int bottom
        = window->height() - int(PosLayout::of(window).statusBarHeight()) - CallerIdPopup::kMargin;
    const QSize size = m_card->size().expandedTo(m_card->sizeHint());
    const QRect placed(window->width() - CallerIdPopup::kMargin - size.width(),
        bottom - size.height(), size.width(), size.height());
    // An unchanged position sends no signal, which spares the areas a pointless recalculation.
    if (placed != geometry()) {
        setGeometry(placed);
        if (isVisible()) {
            emit coverChanged();
        }
    }
    // The card fills the layer exactly, so the layer covers no more of the screen than the card
    // does.
    m_card->setGeometry(rect());
}
