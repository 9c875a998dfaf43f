/*
 * Lets staff tick a driver's unpaid orders, pick a payment method and key in the cash handed over,
 * then passes the amount due and the order ids to a callback. The dialog owns the state that
 * changes: method, amount, ticked ids and the loaded shift. On each change it builds a fresh set
 * of inputs, a display model plus callbacks, and gives it to the view, which replaces its two
 * panes. Taps travel back through those callbacks, alter a field and trigger the next rebuild.
 * Sums are worked out from the shift's orders both for display and again on confirming, so nothing
 * is read back from the widgets.
 */
#include "pages/order_hub/drivers/collect_shift_dialog.h"

#include "pages/order_hub/drivers/driver_dialog_route.h"
#include "pages/order_hub/drivers/pos_check_pressable.h"
#include "pages/order_hub/model/pos_filter_popover_model.h"
#include "server/drivers_service.h"
#include "server/order_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/shifts/pos_amount_entry.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/view_utils.h"
#include "shared/utils/amount_input/amount_input.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Shared by the order rows and by the heading above them in leftPane, so that the columns line up.
// Only the customer column stretches.
constexpr int kCollectTimeWidth = 56;
constexpr int kCollectNumberWidth = 70;
constexpr int kCollectTotalWidth = 80;

// One unpaid order line: a tick box, time, customer and area, number, total.
class OrderRow : public PosCheckPressable
{
public:
    // Keeps its own copy of the row for paintEvent. The texts are child labels, while the tick box
    // and background are painted by hand.
    OrderRow(const PosCollectOrderRow &row, bool tappable, QWidget *parent)
        : PosCheckPressable(row.selected, parent)
        , m_row(row)
    {
        setObjectName(QStringLiteral("collectRow_") + row.orderId);
        // A disabled widget receives no mouse input, so an order that is not collectable stays in
        // the list but cannot be ticked.
        setEnabled(tappable);
        // The faint ink and the painted box tell a screen reader nothing, so the reason a row
        // cannot be ticked is put into words here.
        setAccessibleName(row.number + QStringLiteral(" ") + row.customer + QStringLiteral(" ")
            + row.total
            + (row.collectable ? QString() : QStringLiteral(", still out for delivery")));
        setMinimumHeight(44);
        auto *line = new QHBoxLayout(this);
        // The left margin leaves room for the painted box: 14 inset, 20 box width and 10 gap make
        // 44. Change it together with the box in paintEvent and the heading margins in leftPane.
        line->setContentsMargins(44, 6, 12, 6);
        line->setSpacing(10);
        const QColor ink = row.collectable ? PosColors::ink : PosColors::faint;
        QLabel *time = posStyledLabel(row.time, PosText::meta().withColor(ink), this);
        time->setFixedWidth(kCollectTimeWidth);
        line->addWidget(time);
        QString who = row.customer;
        QLabel *customer
            = posStyledLabel(who, PosText::meta().withWeight(600).withColor(ink), this);
        // With the Ignored policy a long customer name takes only the space left over, instead of
        // widening the row and pushing the number and total out of line.
        customer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (row.area) {
            customer->setText(who + QStringLiteral(" \u00b7 ") + *row.area);
        }
        line->addWidget(customer, 1);
        QLabel *number = posStyledLabel(row.number, PosText::meta().withColor(ink), this);
        number->setFixedWidth(kCollectNumberWidth);
        line->addWidget(number);
        QLabel *total
            = posStyledLabel(row.total, PosText::meta().withWeight(600).withColor(ink), this);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setFixedWidth(kCollectTotalWidth);
        line->addWidget(total);
    }

protected:
    // Paints beneath the child labels. The look depends on the copied row alone, so a changed tick
    // shows up only once the view has built a new row.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        if (m_row.selected) {
            p.fillPath(shape, PosColors::primaryWash);
        }
        // Centred vertically: in a row 44 high the top is (44 - 20) / 2 = 12, so the box covers 12
        // to 32.
        const QRectF box(14, (height() - 20) / 2.0, 20, 20);
        if (m_row.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(PosColors::primary);
            p.drawRoundedRect(box, 5, 5);
            p.setPen(QPen(PosColors::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick's three points are offsets from the box corner. In a row 44 high they fall
            // at (19, 22.5), (22.5, 26) and (29, 18.5).
            p.drawPolyline(QPolygonF({ box.topLeft() + QPointF(5, 10.5),
                box.topLeft() + QPointF(8.5, 14), box.topLeft() + QPointF(15, 6.5) }));
        } else {
            p.setPen(QPen(m_row.collectable ? PosColors::lineStrong : PosColors::line, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 5, 5);
        }
        p.setPen(PosColors::line);
        // The half pixel puts the centre of the one pixel line inside the row's last pixel line,
        // so it is neither cut off nor smeared over two.
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        // Comes last so that the feedback lies over the wash and the tick box.
        paintPressFeedback(p, shape, PosColors::primary);
    }

private:
    PosCollectOrderRow m_row;
};

// Makes a styled label and names it only when a name is given, so plain captions such as the
// column headings stay unnamed.
QLabel *collectLabel(const QString &text, const PosTextStyle &style, QWidget *parent,
    const QString &name = QString())
{
    QLabel *label = posStyledLabel(text, style, parent);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    return label;
}

} // namespace

// --- View
// -----------------------------------------------------------------------------------------

PosCollectCashView::PosCollectCashView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("posCollectCashView"));
    // Holds the content widget that setInputs swaps. Without margins the panes reach the card's
    // edges, which the offsets in paintEvent count on.
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

// Takes 95% of the window, up to a fixed limit. A window of 1000 by 760 counts as short and gives
// 950 by 640; one of 1280 by 900 gives 980 by 700. Below about 674 high the 95% rule sets the
// height instead of the 640 limit.
QSize PosCollectCashView::sizeHint() const
{
    const QSizeF window = m_inputs.layout.size();
    const int w = qRound(qMin(kMaxWidth, window.width() * 0.95));
    const int h = qRound(qMin(window.height() * 0.95, isShort() ? 640.0 : 700.0));
    return { w, h };
}

void PosCollectCashView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(card, PosColors::white);
    // Clips the square right-hand panel to the card, so that its outer corners come out rounded
    // too.
    p.setClipPath(card);
    // Uses the same width as the fixed width of rightPane, so the painted panel and the widgets on
    // it share one edge. On a card 980 wide it starts at 600.
    const qreal right = width() - kRightWidth;
    p.fillRect(QRectF(right, 0, kRightWidth, height()), PosColors::surfaceAlt);
    p.setPen(PosColors::line);
    p.drawLine(QPointF(right, 0), QPointF(right, height()));
}

void PosCollectCashView::setInputs(PosCollectCashViewInputs inputs)
{
    // Must come first: both panes, isShort and sizeHint read the stored inputs.
    m_inputs = std::move(inputs);
    // The old content goes once the tap that caused this rebuild has returned.
    if (m_content) {
        // Deletion waits for the event loop, so the old content is still in the layout for a
        // moment. Hiding it keeps it from taking space beside the new content.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(leftPane(), 1);
    row->addWidget(rightPane());
    layout()->addWidget(m_content);
    const QSize size = sizeHint();
    // The size follows the window and not the content, so the card does not jump when rows load or
    // an error replaces them. It is set on each rebuild because the layout in the inputs may have
    // changed.
    setFixedSize(size);
}

// Builds the driver header, the column headings, one body and the hint. The pane starts without a
// parent and gets one when setInputs adds it to the content's layout.
QWidget *PosCollectCashView::leftPane()
{
    const PosCollectCashModel &m = m_inputs.model;
    auto *pane = new QWidget;
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(20, 20, 20, 14);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    auto *avatar = collectLabel(m.initials,
        PosText::label().withWeight(700).withColor(PosColors::primaryDark), pane,
        QStringLiteral("collectInitials"));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(40, 40);
    // The radius is half of the 40 pixel side, which turns the square label into a circle.
    avatar->setStyleSheet(
        QStringLiteral("background:%1;border-radius:20px;").arg(PosColors::primarySoft.name()));
    head->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel *title = collectLabel(QStringLiteral("Collect from ") + m.driverName, PosText::title(),
        pane, QStringLiteral("collectTitle"));
    // A long driver name must not force the pane wider than the fixed card allows.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(title);
    names->addWidget(collectLabel(m.summary, PosText::meta().withColor(PosColors::muted), pane,
        QStringLiteral("collectSummary")));
    head->addLayout(names, 1);
    column->addLayout(head);

    auto *heading = new QHBoxLayout;
    // The same margins and spacing as an OrderRow, so each heading stands over its column.
    heading->setContentsMargins(44, 6, 12, 6);
    heading->setSpacing(10);
    const PosTextStyle over = PosText::overline().withColor(PosColors::muted);
    QLabel *time = collectLabel(QStringLiteral("TIME"), over, pane);
    time->setFixedWidth(kCollectTimeWidth);
    heading->addWidget(time);
    heading->addWidget(collectLabel(QStringLiteral("CUSTOMER"), over, pane), 1);
    QLabel *order = collectLabel(QStringLiteral("ORDER"), over, pane);
    order->setFixedWidth(kCollectNumberWidth);
    heading->addWidget(order);
    QLabel *total = collectLabel(QStringLiteral("TOTAL"), over, pane);
    total->setAlignment(Qt::AlignRight);
    total->setFixedWidth(kCollectTotalWidth);
    heading->addWidget(total);
    column->addLayout(heading);

    // The order of these checks matters. Before the shift has loaded the rows are empty as well,
    // so testing for that first would claim there are no unpaid deliveries. Each body takes the
    // stretch, which keeps the hint at the bottom.
    if (m.loading) {
        column->addWidget(new PosSpinner(28, pane), 1, Qt::AlignCenter);
    } else if (m.error) {
        QLabel *error = collectLabel(*m.error, PosText::body().withColor(PosColors::danger), pane,
            QStringLiteral("collectError"));
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        column->addWidget(error, 1);
    } else if (m.rows.isEmpty()) {
        QLabel *none = collectLabel(QStringLiteral("No unpaid deliveries on this shift"),
            PosText::body().withColor(PosColors::muted), pane, QStringLiteral("collectEmpty"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
    } else {
        auto *scroll = new QScrollArea(pane);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *rows = new QWidget;
        auto *list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        const QPointer<PosCollectCashView> self(this);
        for (const PosCollectOrderRow &r : m.rows) {
            auto *line = new OrderRow(r, r.collectable, rows);
            const QString id = r.orderId;
            // The id is copied because the row goes away with the next rebuild. The toggle leads
            // back to setInputs, which overwrites m_inputs while the callback is still running,
            // hence callCopy instead of a direct call. The other handlers in this view follow the
            // same pattern.
            connect(line, &PosPressable::clicked, this, [self, id] {
                if (self && self->m_inputs.onToggleOrder) {
                    view_rebuild::callCopy(self->m_inputs.onToggleOrder, id);
                }
            });
            list->addWidget(line);
        }
        // The scroll area stretches its content to the full height, and this takes up the surplus
        // so that a few rows stay together at the top.
        list->addStretch();
        scroll->setWidget(rows);
        column->addWidget(scroll, 1);
    }
    column->addWidget(collectLabel(m.hint, PosText::caption().withColor(PosColors::muted), pane,
        QStringLiteral("collectHint")));
    return pane;
}

// Builds the method picker, the amount readouts, the keypad and the two buttons. The handlers look
// up their callback in m_inputs at the moment of the tap and do nothing if it is not set.
QWidget *PosCollectCashView::rightPane()
{
    const PosCollectCashModel &m = m_inputs.model;
    const QPointer<PosCollectCashView> self(this);
    auto *pane = new QWidget;
    pane->setFixedWidth(qRound(kRightWidth));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    // Also covers the time before the methods have loaded. The guard is needed because first()
    // below is evaluated even when a method is already selected, and it must not be called on an
    // empty list.
    if (!m.methods.isEmpty()) {
        auto *methods = new PosSegmented<QString>(40, pane);
        methods->setObjectName(QStringLiteral("collectMethods"));
        QList<PosSegment<QString>> segments;
        for (const PosCollectMethod &method : m.methods) {
            segments.append({ method.id, method.name, std::nullopt });
        }
        methods->setSegments(segments);
        methods->setSelected(m.selectedMethodId.value_or(m.methods.first().id));
        methods->setOnChanged([self](QString id) {
            if (self && self->m_inputs.onPickMethod) {
                view_rebuild::callCopy(self->m_inputs.onPickMethod, id);
            }
        });
        column->addWidget(methods);
    }
    auto *readout = new PosAmountReadout(m.amountLabel, m.amountText, pane);
    readout->setObjectName(QStringLiteral("collectAmount"));
    column->addWidget(readout);
    const auto readoutRow = [&](const QString &label, const QString &value, const QColor &colour,
                                const QString &name) {
        auto *line = new QHBoxLayout;
        line->addWidget(collectLabel(label, PosText::meta(), pane));
        line->addStretch();
        line->addWidget(
            collectLabel(value, PosText::label().withWeight(600).withColor(colour), pane, name));
        column->addLayout(line);
    };
    readoutRow(m.toCollectLabel, m.dueText, PosColors::ink, QStringLiteral("collectDue"));
    // The presence of shortText decides between the two forms. Both use the same object name, so a
    // lookup finds whichever is shown.
    if (m.shortText) {
        readoutRow(QStringLiteral("Driver keeps"), *m.shortText, PosColors::danger,
            QStringLiteral("collectKeeps"));
    } else {
        readoutRow(QStringLiteral("Driver keeps"), m.changeText, PosColors::primary,
            QStringLiteral("collectKeeps"));
    }
    PosKeypad *keypad = pos_shift_dialog_views::posAmountKeypad(
        false, m_inputs.layout,
        [self] {
            if (self && self->m_inputs.onBackspace) {
                view_rebuild::callCopy(self->m_inputs.onBackspace);
            }
        },
        [self](QString key) {
            if (self && self->m_inputs.onDigit) {
                view_rebuild::callCopy(self->m_inputs.onDigit, std::move(key));
            }
        },
        pane);
    keypad->setObjectName(QStringLiteral("collectKeypad"));
    // Lower keys fit the keypad into the lower card that sizeHint gives a short window.
    keypad->setKeyHeight(isShort() ? 40 : 44);
    keypad->setGap(6);
    column->addWidget(keypad);
    // Pushes the buttons to the bottom of the card, whatever height the readouts and keypad take.
    column->addStretch();
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto *cancel
        = new PosButton(QStringLiteral("Cancel"), PosButtonKind::outline, PosButtonSize::xl, pane);
    cancel->setObjectName(QStringLiteral("collectCancel"));
    connect(cancel, &PosButton::clicked, this, [self] {
        if (self && self->m_inputs.onCancel) {
            view_rebuild::callCopy(self->m_inputs.onCancel);
        }
    });
    auto *confirm = new PosButton(m.confirmLabel, PosButtonKind::primary, PosButtonSize::xl, pane);
    confirm->setObjectName(QStringLiteral("collectConfirm"));
    // Only the visible half of the rule: CollectShiftDialog::confirm tests the same conditions
    // again.
    confirm->setEnabled(m.canConfirm);
    connect(confirm, &PosButton::clicked, this, [self] {
        if (self && self->m_inputs.onConfirm) {
            view_rebuild::callCopy(self->m_inputs.onConfirm);
        }
    });
    actions->addWidget(cancel);
    actions->addWidget(confirm, 1);
    column->addLayout(actions);
    return pane;
}

// --- Dialog
// ---------------------------------------------------------------------------------------

CollectShiftDialog::CollectShiftDialog(Services services, QString driverName, QString driverShiftId,
    std::function<void(CollectShiftDialogResult)> onConfirm, std::function<void()> onCancel,
    QWidget *parent)
    : LoadingDialog(parent)
    , m_services(std::move(services))
    , m_driverName(std::move(driverName))
    , m_onConfirm(std::move(onConfirm))
    , m_onCancel(std::move(onCancel))
    , m_view(new PosCollectCashView(this))
{
    setObjectName(QStringLiteral("collectShiftDialog"));
    fill(m_view);
    // Both answers are stored in one call, so the model sees either neither of them or both.
    const auto keep = [this](QList<PaymentMethodDto> methods, DriverShift shift) {
        m_methods = std::move(methods);
        m_shift = std::move(shift);
    };
    // The continuation is empty because the answers arrive through keep. The shift id is needed
    // for this one request only, so it is moved in and not stored.
    QCoro::connect(loadBoth(m_services.orders->getPaymentMethods(),
                       m_services.drivers->getDriverShift(std::move(driverShiftId)), keep,
                       m_services.orders, m_services.drivers),
        this, [] {});
}

void CollectShiftDialog::showEvent(QShowEvent *event)
{
    LoadingDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and need no rebuild.
    if (!event->spontaneous()) {
        rebuild();
    }
}

// Flattens two optionals: no shift yet, or a shift without a list of unpaid orders, both give an
// empty list.
QList<Order> CollectShiftDialog::unpaid() const
{
    QList<Order> out;
    if (m_shift && m_shift->unpaidOrders) {
        for (const Order &o : *m_shift->unpaidOrders) {
            out.append(o);
        }
    }
    return out;
}

// Turns the dialog's state into display texts and flags. It is static and takes everything as
// arguments, so the result depends on nothing hidden in a dialog.
PosCollectCashModel CollectShiftDialog::model(const QString &driverName, const QString &symbol,
    const QList<PaymentMethodDto> &methods, const std::optional<DriverShift> &shift,
    MinorUnits amountCents, const QSet<qint64> &selected,
    const std::optional<PaymentMethodDto> &method, bool loading,
    const std::optional<QString> &error)
{
    QList<Order> orders;
    if (shift && shift->unpaidOrders) {
        for (const Order &o : *shift->unpaidOrders) {
            orders.append(o);
        }
    }
    const CollectSums sums = CollectSums::of(orders, selected, amountCents);
    PosCollectCashModel m;
    m.driverName = driverName;
    m.initials = PosTrackDialogMapper::initialsOf(driverName);
    m.summary = PosTrackDialogMapper::collectSummary(symbol, static_cast<int>(orders.size()),
        sums.grandTotal, shift ? money::fromDecimal(shift->floatAmount) : 0);
    for (const Order &o : orders) {
        bool ok = false;
        // Order ids are text, while the selection holds integers. A failed conversion returns 0,
        // so ok is tested as well to keep an unreadable id from matching a selected 0.
        const qint64 id = o.id.toLongLong(&ok);
        m.rows.append(PosTrackDialogMapper::collectRow(o, symbol, ok && selected.contains(id)));
    }
    // Derived from the finished rows, so it has to follow the loop.
    m.hint = PosTrackDialogMapper::collectHint(m.rows);
    for (const PaymentMethodDto &dto : methods) {
        m.methods.append({ QString::number(dto.id), dto.paymentName });
    }
    if (method) {
        m.selectedMethodId = QString::number(method->id);
    }
    m.amountLabel
        = (method ? method->paymentName : QStringLiteral("Cash")) + QStringLiteral(" handed in");
    m.amountText = money::format(symbol, amountCents);
    // Only a count of exactly one is singular: 0 gives "(0 orders)", 1 gives "(1 order)".
    m.toCollectLabel = QStringLiteral("To collect (") + QString::number(sums.count)
        + (sums.count == 1 ? QStringLiteral(" order)") : QStringLiteral(" orders)"));
    m.dueText = money::format(symbol, sums.due);
    m.changeText = money::format(symbol, sums.change);
    if (sums.isShort) {
        m.shortText = money::format(symbol, sums.shortfall) + QStringLiteral(" short");
    }
    // Names the amount due and not the amount typed, since the amount due is what confirm passes
    // on.
    m.confirmLabel = QStringLiteral("Record ") + m.dueText + QStringLiteral(" collected");
    // Needs at least one counted order, enough cash, a method, and a load that has finished
    // without error. Keep it in step with the early return in confirm.
    m.canConfirm = sums.count >= 1 && !sums.isShort && method && !loading && !error;
    m.loading = loading;
    m.error = error;
    return m;
}

PosCollectCashViewInputs CollectShiftDialog::buildPos()
{
    // Not const because of this default: the first method is stored as soon as the list is there.
    // It has to be stored, not just displayed, because confirm reads m_method. A later choice
    // survives rebuilds, as the default applies only while nothing is set.
    if (!m_method && !m_methods.isEmpty()) {
        m_method = m_methods.first();
    }
    PosCollectCashViewInputs in;
    in.layout = PosLayout::of(this);
    in.model = model(m_driverName, m_services.currencySymbol, m_methods, m_shift, m_amountCents,
        m_selectedOrderIds, m_method, loading(), loadError());
    // The callbacks are held by the view and may be copied, so they watch the dialog through a
    // guarded pointer and do nothing once it is gone.
    const QPointer<CollectShiftDialog> self(this);
    in.onToggleOrder = [self](QString id) {
        if (!self) {
            return;
        }
        bool ok = false;
        const qint64 n = id.toLongLong(&ok);
        if (!ok) {
            return;
        }
        // remove reports whether the id was there, which makes this a toggle. With 7 ticked,
        // tapping 7 leaves none, while tapping 9 leaves 7 and 9.
        if (!self->m_selectedOrderIds.remove(n)) {
            self->m_selectedOrderIds.insert(n);
        }
        self->rebuild();
    };
    in.onPickMethod = [self](QString id) {
        if (!self) {
            return;
        }
        // The view knows methods only by their id as text, so the full entry is looked up again;
        // confirm needs its paymentType. An id without a match leaves the current method in place.
        for (const PaymentMethodDto &dto : self->m_methods) {
            if (QString::number(dto.id) == id) {
                self->m_method = dto;
                break;
            }
        }
        self->rebuild();
    };
    in.onDigit = [self](QString key) {
        if (self) {
            // The amount is kept in minor units and formatted anew by model, so the displayed text
            // is never parsed back.
            self->m_amountCents = amount_input::appendAmountDigit(self->m_amountCents, key);
            self->rebuild();
        }
    };
    in.onBackspace = [self] {
        if (self) {
            self->m_amountCents = amount_input::removeAmountDigit(self->m_amountCents);
            self->rebuild();
        }
    };
    // Only reports the wish to cancel. The state stays as it is, so there is no rebuild.
    in.onCancel = [self] {
        if (self && self->m_onCancel) {
            self->m_onCancel();
        }
    };
    in.onConfirm = [self] {
        if (self) {
            self->confirm();
        }
    };
    return in;
}

void CollectShiftDialog::confirm()
{
    // Calculated afresh from the fields, so the outcome does not rest on what the view last
    // displayed or on its button being disabled.
    const CollectSums sums = CollectSums::of(unpaid(), m_selectedOrderIds, m_amountCents);
    if (!m_method || sums.count < 1 || sums.isShort || loading() || loadError()) {
        return;
    }
    // Only ticked orders that the shift lists are paid for; the amount is what they are due.
    QList<qint64> ids;
    // Walks the shift's list and not the selection, so the ids come out in the shift's order. The
    // contains test on ids keeps an order listed twice from being reported twice.
    for (const Order &o : unpaid()) {
        bool ok = false;
        const qint64 id = o.id.toLongLong(&ok);
        if (ok && m_selectedOrderIds.contains(id) && !ids.contains(id)) {
            ids.append(id);
        }
    }
    if (m_onConfirm) {
        // Passes on what is due, not what was handed in: with 2350 due and 2500 typed, the result
        // carries 2350. An amount that is short has already returned above.
        m_onConfirm(CollectShiftDialogResult { sums.due, ids, m_method->paymentType });
    }
}

// The toggle, method, digit and backspace callbacks all end here after changing a field; without
// this call the change would not show.
void CollectShiftDialog::rebuild()
{
    m_view->setInputs(buildPos());
}

// Services and texts are taken by value, so the coroutine owns them while it is suspended. The
// result is optional because the dialog can also end through dismiss, which carries no value.
QCoro::Task<std::optional<CollectShiftDialogResult>> CollectShiftDialog::show(
    QWidget *context, Services services, QString driverName, QString driverShiftId)
{
    std::function<QWidget *(std::function<void(CollectShiftDialogResult)>, std::function<void()>)>
        make
        = [services, driverName, driverShiftId](
              std::function<void(CollectShiftDialogResult)> answer, std::function<void()> dismiss) {
              // The factory captured copies of its own, so it does not depend on the caller's
              // arguments when it is run. Confirm is wired to answer and cancel to dismiss.
              return new CollectShiftDialog(
                  services, driverName, driverShiftId, std::move(answer), std::move(dismiss));
          };
    QCoro::Task<std::optional<CollectShiftDialogResult>> shown
        = driver_dialogs::showForAnswer(context, std::move(make));
    co_return co_await std::move(shown);
}
