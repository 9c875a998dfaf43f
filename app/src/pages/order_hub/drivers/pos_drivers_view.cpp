/*
 * Draws the drivers tab and builds the model it draws. DriverList::buildPosDrivers turns the
 * loaded users into cards and wraps its actions so that a card's id leads back to its user.
 * PosDriversView::setModel stores that model and rebuilds the header and the scrolled body from
 * it, with card() and liveRow() making one driver's panel. The button handlers look up their
 * callback in m_model when tapped, so a tap uses the model of that moment. A tap may itself cause
 * a rebuild, which is why old widgets are retired and callbacks go through view_rebuild::callCopy.
 */
#include "pages/order_hub/drivers/pos_drivers_view.h"

#include "cache/cache_order_service.h"
#include "pages/order_hub/model/pos_filter_popover_model.h"
#include "pages/order_hub/model/pos_track_mapper.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_flow_box.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A rounded panel with its own fill and border.
class DriverPanel : public QWidget
{
public:
    DriverPanel(QColor fill, QColor border, qreal borderWidth, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_fill(std::move(fill))
        , m_border(std::move(border))
        , m_width(borderWidth)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, m_width));
        p.setBrush(m_fill);
        // A pen is centred on its path, so half of it would fall outside the widget and be
        // clipped. With a width of 2 the rectangle shrinks by 1 on each side and the whole border
        // shows.
        const qreal inset = m_width / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
    }

private:
    QColor m_fill;
    QColor m_border;
    qreal m_width;
};

// A round avatar with one or two letters.
class DriverAvatar : public QWidget
{
public:
    DriverAvatar(QString text, QColor fill, QColor ink, int size, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_fill(std::move(fill))
        , m_ink(std::move(ink))
    {
        setFixedSize(size, size);
        // The letters are painted rather than held in a label, so a screen reader can only learn
        // them from this name.
        setAccessibleName(m_text);
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawEllipse(rect());
        p.setPen(m_ink);
        p.setFont(PosText::label().withWeight(700).font());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_fill;
    QColor m_ink;
};

// The Ignored policy lets the layout squeeze the label below the width of its text, down to 20
// pixels, so a long name or status cannot push the row wider than the view. The tooltip keeps the
// full text within reach when it does not fit.
QLabel *driverElided(const QString &text, const PosTextStyle &style, QWidget *parent)
{
    QLabel *label = posStyledLabel(text, style, parent);
    label->setMinimumWidth(20);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(text);
    return label;
}

QWidget *driverTile(const QString &label, const QString &value, PosStatusTone tone, QWidget *parent)
{
    const PosToneColors colours = posToneColors(tone);
    // Border and fill share one colour, so the tile shows no outline.
    auto *tile = new DriverPanel(colours.soft, colours.soft, 1, parent);
    tile->setObjectName(QStringLiteral("driverTile"));
    tile->setAccessibleName(label + QStringLiteral(" ") + value);
    auto *box = new QVBoxLayout(tile);
    box->setContentsMargins(12, 6, 12, 6);
    box->setSpacing(0);
    box->addWidget(posStyledLabel(label, PosText::caption().withColor(PosColors::muted), tile));
    // A neutral tile takes the plain ink colour for its value; the other tones use their own text
    // colour.
    QLabel *v = posStyledLabel(value,
        PosText::title().withWeight(700).withColor(
            tone == PosStatusTone::neutral ? PosColors::ink : colours.text),
        tile);
    v->setObjectName(QStringLiteral("driverTileValue"));
    box->addWidget(v);
    tile->setMinimumWidth(76);
    return tile;
}

} // namespace

// Builds the frame that stays for the view's life: the scroll area and the footer. The header and
// the scrolled body come with setModel.
PosDriversView::PosDriversView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("posDriversView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(10);
    m_header = new QWidget(this);
    box->addWidget(m_header);
    m_scroll = new QScrollArea(this);
    // The body follows the viewport's width. With the horizontal bar off, anything wider would be
    // out of reach, so the rows rely on labels that can shrink.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addWidget(m_scroll, 1);
    QLabel *footer = posStyledLabel(
        QStringLiteral("Start shift asks for the driver's float. Collect takes the cash for their "
                       "unpaid deliveries and records it against each order."),
        PosText::caption().withColor(PosColors::muted), this);
    footer->setObjectName(QStringLiteral("driversFooter"));
    footer->setWordWrap(true);
    box->addWidget(footer);
}

// One driver on shift with two deliveries waiting gives "1 driver · 1 on shift · 2 deliveries
// waiting". A known count of zero is still written, as "0 deliveries waiting"; only an unknown
// count drops that part.
QString PosDriversView::summary(const QList<PosDriverCard> &cards, std::optional<int> waitingCount)
{
    const qsizetype onShift = std::count_if(cards.begin(), cards.end(),
        [](const PosDriverCard &c) { return c.state == PosDriverShiftState::onShift; });
    QString text = QString::number(cards.size()) + QStringLiteral(" driver")
        + (cards.size() == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" \u00b7 ")
        + QString::number(onShift) + QStringLiteral(" on shift");
    if (waitingCount) {
        text += QStringLiteral(" \u00b7 ") + QString::number(*waitingCount)
            + (*waitingCount == 1 ? QStringLiteral(" delivery") : QStringLiteral(" deliveries"))
            + QStringLiteral(" waiting");
    }
    return text;
}

QString PosDriversView::initialsOf(const QString &name)
{
    return PosTrackDialogMapper::initialsOf(name);
}

void PosDriversView::setModel(PosDriversViewModel model)
{
    // Stored before anything is built: the code below, card() and the handlers read m_model, and
    // the parameter has been moved from.
    m_model = std::move(model);
    const bool compact = (m_model.layout.tier() == PosTier::compact);

    // Header.
    // The old parts go once the tap that may have caused this rebuild has returned.
    QWidget *oldHeader = m_header;
    m_header = new QWidget(this);
    // The layout hands back the old header's item: it is ours to free.
    delete layout()->replaceWidget(oldHeader, m_header);
    view_rebuild::retire(oldHeader);
    // Taken out before the new body goes in, because QScrollArea::setWidget deletes the widget it
    // still holds at once, and the tapped button may sit inside it. On the first call there is no
    // body yet and takeWidget gives null.
    view_rebuild::retire(m_scroll->takeWidget());
    auto *head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    auto *back = new PosButton(
        QStringLiteral("Orders"), PosButtonKind::outline, PosButtonSize::sm, m_header);
    back->setObjectName(QStringLiteral("driversBack"));
    back->setLeadingIcon(PosIcon::chevronLeft);
    connect(back, &PosButton::clicked, this, [this] {
        if (m_model.onBack) {
            // The callback may lead back into setModel, which overwrites m_model and with it the
            // very function being run; hence the call on a copy.
            view_rebuild::callCopy(m_model.onBack);
        }
    });
    head->addWidget(back);
    head->addWidget(posStyledLabel(QStringLiteral("Drivers"), PosText::heading(), m_header));
    QLabel *sum = driverElided(summary(m_model.cards, m_model.waitingCount),
        PosText::body().withColor(PosColors::muted), m_header);
    sum->setObjectName(QStringLiteral("driversSummary"));
    // The summary takes the spare width, which pushes the caption to the right edge and lets the
    // summary shrink first.
    head->addWidget(sum, 1);
    if (!compact) {
        QLabel *caption
            = posStyledLabel(QStringLiteral("Float and cash due update as deliveries are paid"),
                PosText::caption().withColor(PosColors::muted), m_header);
        caption->setObjectName(QStringLiteral("driversCaption"));
        head->addWidget(caption);
    }

    // Body.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("driversBody"));
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    // The stretches above and below the label centre the message vertically in the body.
    const auto centred = [body, list](const QString &text, const QColor &colour) {
        QLabel *label = posStyledLabel(text, PosText::body().withColor(colour), body);
        label->setObjectName(QStringLiteral("driversMessage"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        list->addStretch();
        list->addWidget(label);
        list->addStretch();
    };
    // The order of the cases matters. An error hides cards that are already there, while loading
    // shows its message only when there are none, so a reload keeps the current list on screen. An
    // empty list counts as "none registered" only once neither applies.
    if (m_model.error) {
        centred(*m_model.error, PosColors::danger);
    } else if (m_model.loading && m_model.cards.isEmpty()) {
        centred(QStringLiteral("Loading drivers\u2026"), PosColors::muted);
    } else if (m_model.cards.isEmpty()) {
        centred(QStringLiteral("No drivers registered for this store"), PosColors::muted);
    } else {
        for (const PosDriverCard &c : m_model.cards) {
            list->addWidget(card(c));
        }
        // Takes up the height left over, so a few cards stay at the top instead of spreading out.
        list->addStretch();
    }
    // Handed over only once it is filled, as QScrollArea wants the layout in place before
    // setWidget. From here the scroll area owns the body.
    m_scroll->setWidget(body);
}

// The shift state decides what the card holds. Not started: only the Start shift button. Ended:
// the Today tile and the button, so a new shift can begin. On shift: all three tiles and the live
// row, without the button. The panel has no parent until the caller adds it to a layout.
QWidget *PosDriversView::card(const PosDriverCard &c)
{
    const bool onShift = c.state == PosDriverShiftState::onShift;
    const bool ended = c.state == PosDriverShiftState::ended;
    auto *panel = new DriverPanel(ended ? PosColors::surfaceAlt : PosColors::white,
        onShift ? PosColors::primary : PosColors::line, onShift ? 2 : 1);
    panel->setObjectName(QStringLiteral("driverCard_") + c.id);
    panel->setAccessibleName(c.name);
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    // Initials from the model win; the ones worked out from the name are the fallback.
    const QString letters = c.initials.value_or(initialsOf(c.name));
    top->addWidget(
        new DriverAvatar(letters, onShift ? PosColors::primarySoft : PosColors::surfaceAlt,
            onShift ? PosColors::primaryDark : PosColors::muted, 40, panel));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(driverElided(c.name, PosText::title(), panel), 1);
    // These defaults stand for a shift not started. An ended one changes the text but keeps the
    // neutral tone.
    QString pillText = QStringLiteral("Not started");
    PosStatusTone pillTone = PosStatusTone::neutral;
    if (onShift) {
        pillText = QStringLiteral("On shift");
        pillTone = PosStatusTone::positive;
    } else if (ended) {
        pillText = c.endedAt ? QStringLiteral("Ended ") + *c.endedAt : QStringLiteral("Ended");
    }
    auto *pill = new PosStatusPill(pillText, pillTone, PillVariant::tag, panel);
    pill->setObjectName(QStringLiteral("driverPill"));
    pill->setUpperCase(true);
    pill->setDot(onShift);
    nameRow->addWidget(pill);
    nameRow->addStretch();
    names->addLayout(nameRow);
    QLabel *status = driverElided(c.statusLine, PosText::meta().withColor(PosColors::muted), panel);
    status->setObjectName(QStringLiteral("driverStatusLine"));
    names->addWidget(status);
    top->addLayout(names, 1);
    if (c.state != PosDriverShiftState::notStarted) {
        top->addWidget(
            driverTile(QStringLiteral("Today"), c.todayCount, PosStatusTone::neutral, panel));
    }
    if (onShift) {
        top->addWidget(
            driverTile(QStringLiteral("Out now"), c.outNow, PosStatusTone::attention, panel));
        top->addWidget(
            driverTile(QStringLiteral("Cash due"), c.cashDue, PosStatusTone::negative, panel));
    }
    if (!onShift) {
        auto *start = new PosButton(QStringLiteral("Start shift"), PosButtonKind::secondary,
            (m_model.layout.tier() == PosTier::compact) ? PosButtonSize::sm : PosButtonSize::md,
            panel);
        start->setObjectName(QStringLiteral("driverStartShift"));
        // The handler keeps a copy of the id because c refers to a card inside m_model, which the
        // next setModel replaces.
        const QString id = c.id;
        connect(start, &PosButton::clicked, this, [this, id] {
            if (m_model.onStartShift) {
                view_rebuild::callCopy(m_model.onStartShift, id);
            }
        });
        top->addWidget(start);
    }
    box->addLayout(top);
    if (onShift) {
        box->addWidget(liveRow(c));
    }
    return panel;
}

// Made for a driver on shift only: the orders they are out with, then the collect and end buttons.
// As with the card, the layout that takes the row gives it its parent.
QWidget *PosDriversView::liveRow(const PosDriverCard &c)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("driverLiveRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    if (!c.outWith.isEmpty()) {
        line->addWidget(posStyledLabel(
            QStringLiteral("Out with"), PosText::caption().withColor(PosColors::muted), row));
    }
    // Added even when there are no orders: its stretch keeps the two buttons at the right edge.
    auto *chips = new PosFlowBox(6, row);
    for (const auto &[number, detail] : c.outWith) {
        // The whole chip gets one accessible name: number "#801" with detail "A" reads "#801 A",
        // and without a detail just "#801", with no trailing space.
        const QString text = detail.isEmpty() ? number : number + QStringLiteral(" ") + detail;
        auto *chip = new DriverPanel(PosColors::surfaceAlt, PosColors::line, 1);
        chip->setObjectName(QStringLiteral("driverOutWith"));
        chip->setAccessibleName(text);
        auto *chipBox = new QHBoxLayout(chip);
        chipBox->setContentsMargins(8, 3, 8, 3);
        chipBox->setSpacing(4);
        chipBox->addWidget(posStyledLabel(number, PosText::meta().withWeight(600), chip));
        if (!detail.isEmpty()) {
            chipBox->addWidget(
                posStyledLabel(detail, PosText::meta().withColor(PosColors::muted), chip));
        }
        chips->add(chip);
    }
    line->addWidget(chips, 1);
    auto *collect = new PosButton(
        QStringLiteral("Collect ") + c.cashDue, PosButtonKind::primary, PosButtonSize::sm, row);
    collect->setObjectName(QStringLiteral("driverCollect"));
    // With no cash due the button stays visible with its amount but cannot be tapped.
    collect->setEnabled(c.hasCashDue);
    auto *end = new PosButton(
        QStringLiteral("End shift"), PosButtonKind::outline, PosButtonSize::sm, row);
    end->setObjectName(QStringLiteral("driverEndShift"));
    // Copied for the same reason as in card(): the handlers outlive the reference.
    const QString id = c.id;
    connect(collect, &PosButton::clicked, this, [this, id] {
        if (m_model.onCollect) {
            view_rebuild::callCopy(m_model.onCollect, id);
        }
    });
    connect(end, &PosButton::clicked, this, [this, id] {
        if (m_model.onEndShift) {
            view_rebuild::callCopy(m_model.onEndShift, id);
        }
    });
    // When the chips make the row taller, the buttons keep to its bottom edge.
    line->addWidget(collect, 0, Qt::AlignBottom);
    line->addWidget(end, 0, Qt::AlignBottom);
    return row;
}

// --- DriverList
// -----------------------------------------------------------------------------------

std::optional<int> DriverList::waitingCount() const
{
    // No cache and a ready tab not stored yet both give nullopt, so the summary leaves the count
    // out. A stored but empty list gives a real 0.
    const QList<Order> *ready
        = orderCache ? orderCache->storedOrders(OrderStatusFilterId::ready) : nullptr;
    if (!ready) {
        return std::nullopt;
    }
    // A group without a driver counts as waiting, just like no group. Of three ready deliveries,
    // one with no group, one in a group without a driver and one in a group with a driver, two are
    // counted; a ready order of another type never is.
    return static_cast<int>(std::count_if(ready->begin(), ready->end(), [](const Order &o) {
        return knownValue(o.orderType) == OrderType::delivery
            && (!o.deliveryGroup || !o.deliveryGroup->driver);
    }));
}

void DriverList::withDriver(const QString &id, const std::function<void(User)> &action) const
{
    for (const User &d : drivers) {
        if (d.id == id) {
            if (action) {
                action(d);
            }
            // Ends the search at the first match even when the action is empty, so a repeated id
            // cannot run it twice.
            return;
        }
    }
}

// The cards keep the order of drivers. loading and error stay at their defaults, so a caller that
// wants those messages sets them on the returned model.
PosDriversViewModel DriverList::buildPosDrivers(const PosLayout &layout) const
{
    PosDriversViewModel m;
    m.layout = layout;
    for (const User &d : drivers) {
        m.cards.append(PosTrackMapper::driver(d, currencySymbol));
    }
    m.waitingCount = waitingCount();
    m.onBack = onBack;
    // The lambdas carry their own copy of the whole list, so they still work once this object is
    // gone, and an id is looked up among the same drivers the cards were made from.
    const DriverList self = *this;
    // These three are set even when the action behind them is empty, so the view's own check
    // passes and withDriver is where an empty action is caught.
    m.onStartShift = [self](QString id) { self.withDriver(id, self.onStartShift); };
    m.onEndShift = [self](QString id) { self.withDriver(id, self.onEndShift); };
    m.onCollect = [self](QString id) { self.withDriver(id, self.onCollect); };
    return m;
}
