/*
 * Builds the cards for splitting a bill by items: one for an item, one for a guest, and a stepper
 * for the number of guests. The constructors read their data once, choose a look from it and lay
 * out the labels. Both cards hand their tap callback to SplitCardBase, which is enabled only if
 * there is one and paints the fill and border set through setLook. Guest indexes count from zero,
 * and guestColors maps them to colours, so an item carries the same colour as the guest who owns
 * it.
 */
#include "pages/payment/item_split_cards.h"

#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal kCardRadius = 12;
// Size of the owner's circle and height of the "Shared" pill. That pill's style sheet spells out a
// radius of 14, half of this value, so the two must change together.
constexpr int kMarkSize = 28;
constexpr int kAvatarSize = 32;
constexpr int kStepperButtonWidth = 44;
constexpr int kStepperHeight = 40;

// A label in a fixed circle: white text on the colour.
QLabel *dotLabel(const QString &text, QColor fill, int size, qreal font, QWidget *parent)
{
    auto *dot
        = posStyledLabel(text, PosText::tag().withSize(font).withColor(PosColors::white), parent);
    dot->setFixedSize(size, size);
    dot->setAlignment(Qt::AlignCenter);
    // Half the size as radius turns the square label into a circle, 28 giving 14. The division is
    // in whole pixels, so sizes should be even.
    dot->setStyleSheet(
        QStringLiteral("background:%1;border-radius:%2px;").arg(fill.name()).arg(size / 2));
    return dot;
}

QLabel *iconLabel(PosIcon icon, qreal size, QColor colour, QWidget *parent)
{
    auto *label = new QLabel(QString(PosIcons::glyph(icon)), parent);
    label->setFont(PosIcons::font(size));
    QPalette palette = label->palette();
    // Without a colour group this sets the colour for the disabled state too, so a card that has
    // no tap callback keeps its icon colour.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel *oneLine(const QString &text, const PosTextStyle &style, QWidget *parent)
{
    auto *label = posStyledLabel(text, style, parent);
    // Names and details are shown as typed; automatic detection could take a text containing tags
    // for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(0);
    // Ignored makes the layout disregard the text's own width, so a long name gets the space that
    // is left and does not push the price or amount off the card.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A stepper's sign, 44 by 40.
class StepperSign final : public PosPressable
{
public:
    StepperSign(
        const QString &sign, const QString &name, std::function<void()> action, QWidget *parent)
        : PosPressable(parent)
        , m_sign(sign)
    {
        setFixedSize(kStepperButtonWidth, kStepperHeight);
        setAccessibleName(name);
        // An empty action is how a caller switches a sign off; paintEvent then draws it in the
        // disabled colour.
        setEnabled(bool(action));
        connect(this, &PosPressable::clicked, this, [action] {
            if (action) {
                action();
            }
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const PosTextStyle style = PosText::heading().withSize(18).withWeight(QFont::Medium);
        painter.setFont(style.font());
        // The sign is painted by hand, so the disabled look has to be chosen here.
        painter.setPen(isEnabled() ? PosColors::ink : PosColors::disabled);
        painter.drawText(rect(), Qt::AlignCenter, m_sign);
        QPainterPath shape;
        shape.addRect(rect());
        paintPressFeedback(painter, shape, PosColors::ink);
    }

private:
    QString m_sign;
};

} // namespace

GuestColors guestColors(int index)
{
    static const QList<GuestColors> pairs {
        { PosColors::primary, PosColors::primarySoft },
        { PosColors::info, PosColors::infoSoft },
        { PosColors::deal, PosColors::dealSoft },
        { QColor(0xB45309), QColor(0xFFF4E5) },
        { QColor(0x0F766E), QColor(0xE6F6F4) },
        { QColor(0xBE185D), QColor(0xFDEEF5) },
    };
    const qsizetype n = pairs.size();
    // Wraps in both directions, as the remainder of a negative number is negative in C++. With six
    // pairs, index 7 gives 1, and index -1 gives -1, then 5. A seventh guest therefore shares the
    // first one's colours.
    return pairs.at(((index % n) + n) % n);
}

SplitCardBase::SplitCardBase(std::function<void()> onTap, QWidget *parent)
    : PosPressable(parent)
{
    // A card without a callback cannot be pressed but is not greyed out, because paintEvent does
    // not look at the enabled state.
    setEnabled(bool(onTap));
    connect(this, &PosPressable::clicked, this, [onTap] {
        if (onTap) {
            onTap();
        }
    });
}

void SplitCardBase::setLook(QColor fill, QColor border, qreal borderWidth)
{
    m_fill = fill;
    m_border = border;
    m_borderWidth = borderWidth;
    update();
}

void SplitCardBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the path, so insetting by half its width keeps it inside the
    // widget: a 2 px border moves the path in by 1 px, a 1 px border by 0.5.
    const qreal inset = m_borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(
        QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCardRadius, kCardRadius);
    painter.fillPath(shape, m_fill);
    painter.setPen(QPen(m_border, m_borderWidth));
    painter.drawPath(shape);
    // Painted after fill and border so that the feedback covers both, within the same rounded
    // shape.
    paintPressFeedback(painter, shape, PosColors::ink);
}

ItemCard::ItemCard(
    const PosSplitItem &item, int selectedGuest, std::function<void()> onTap, QWidget *parent)
    : SplitCardBase(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("itemCard_") + item.unitId);
    const bool lockedOwned = item.locked && item.owner;
    const QColor text = item.locked ? PosColors::muted : PosColors::ink;
    // Locked is tested first, here and for the mark at the end of the row: a locked item looks the
    // same whether or not it has an owner.
    if (item.locked) {
        setLook(PosColors::surface, PosColors::line, 1);
    } else if (!item.owner) {
        setLook(PosColors::white, PosColors::line, 1);
    } else {
        const GuestColors colours = guestColors(*item.owner);
        const bool picking = *item.owner == selectedGuest;
        // An item of another guest gets a border in its own fill colour, which makes it invisible;
        // the selected guest's items stand out with a strong 2 px one. The contents do not shift
        // between the two, since the margins below are fixed.
        setLook(colours.light, picking ? colours.strong : colours.light, picking ? 2 : 1);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 12, 8);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(oneLine(item.name, PosText::title().withColor(text), this));
    // For a locked item with an owner, the payer takes the place of the detail on the second line.
    // The detail is not lost: it still goes into the accessible name below.
    const std::optional<QString> second = lockedOwned
        ? std::optional(QStringLiteral("Paid by ") + pos_payment_model::guestName(*item.owner))
        : item.detail;
    if (second) {
        texts->addWidget(oneLine(*second, PosText::caption().withColor(PosColors::muted), this));
    }
    row->addLayout(texts, 1);
    if (item.isNew) {
        auto *tag = posStyledLabel(
            QStringLiteral("NEW"), PosText::tag().withColor(PosColors::info), this);
        tag->setObjectName(QStringLiteral("itemNew"));
        tag->setFixedHeight(22);
        tag->setContentsMargins(6, 0, 6, 0);
        tag->setStyleSheet(
            QStringLiteral("background:%1;border-radius:5px;").arg(PosColors::infoSoft.name()));
        row->addWidget(tag);
    }
    row->addWidget(posStyledLabel(item.priceText, PosText::title().withColor(text), this));
    QString ownerWord;
    if (item.locked) {
        row->addWidget(iconLabel(PosIcon::lock, 16, PosColors::faint, this));
        // A locked item without an owner leaves this empty, and the accessible name then ends with
        // the price.
        ownerWord = item.owner
            ? QStringLiteral("paid by ") + pos_payment_model::guestName(*item.owner)
            : QString();
    } else if (!item.owner) {
        auto *pill = posStyledLabel(QStringLiteral("Shared"),
            PosText::caption().withWeight(QFont::DemiBold).withColor(PosColors::muted), this);
        pill->setFixedHeight(kMarkSize);
        pill->setContentsMargins(10, 0, 10, 0);
        pill->setStyleSheet(QStringLiteral("border:1.5px solid %1;border-radius:14px;")
                                .arg(PosColors::faint.name()));
        row->addWidget(pill);
        ownerWord = QStringLiteral("shared");
    } else {
        // Indexes start at zero but guests are numbered from one, so owner 0 shows "1".
        row->addWidget(dotLabel(QString::number(*item.owner + 1), guestColors(*item.owner).strong,
            kMarkSize, 13, this));
        ownerWord = pos_payment_model::guestName(*item.owner);
    }
    // Gathers the separate labels into one spoken name in the order name, detail, price, owner.
    // The owner is put into words because on the card it may be just a coloured number.
    QStringList label { item.name };
    if (item.detail) {
        label << *item.detail;
    }
    label << item.priceText;
    if (!ownerWord.isEmpty()) {
        label << ownerWord;
    }
    setAccessibleName(label.join(QStringLiteral(", ")));
}

GuestCard::GuestCard(
    const PosSplitGuest &guest, bool selected, std::function<void()> onTap, QWidget *parent)
    : SplitCardBase(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("guest-%1").arg(guest.index));
    const GuestColors colours = guestColors(guest.index);
    // Selection shows in the guest's own colours, while an unselected card is plain white with a
    // thin line. Whether the guest has paid plays no part here.
    setLook(selected ? colours.light : PosColors::white,
        selected ? colours.strong : PosColors::line, selected ? 2 : 1);
    setMinimumHeight(72);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    if (guest.paid) {
        // The tick takes the place of the number at the same 32 px size, so the texts beside it
        // stay aligned from card to card. Its colours are the same for all guests.
        auto *tick = iconLabel(PosIcon::check, 16, PosColors::primaryDark, this);
        tick->setFixedSize(kAvatarSize, kAvatarSize);
        tick->setAlignment(Qt::AlignCenter);
        tick->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                                .arg(PosColors::primarySoft.name())
                                .arg(kAvatarSize / 2));
        row->addWidget(tick, 0, Qt::AlignTop);
    } else {
        row->addWidget(
            dotLabel(QString::number(guest.index + 1), colours.strong, kAvatarSize, 14, this), 0,
            Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString name = pos_payment_model::guestName(guest.index);
    texts->addWidget(oneLine(name, PosText::title(), this));
    auto *status = oneLine(guest.status, PosText::caption().withColor(PosColors::muted), this);
    status->setObjectName(QStringLiteral("guestStatus"));
    texts->addWidget(status);
    if (guest.extras) {
        auto *extras
            = posStyledLabel(*guest.extras, PosText::caption().withColor(PosColors::faint), this);
        extras->setObjectName(QStringLiteral("guestExtras"));
        // Extras may run over several lines and make the card taller than its 72 px minimum. That
        // is why the avatar and the amount are aligned to the top, level with the name.
        extras->setWordWrap(true);
        texts->addWidget(extras);
    }
    row->addLayout(texts, 1);
    auto *amount = posStyledLabel(guest.amountText,
        PosText::amount().withSize(20).withColor(guest.paid ? PosColors::muted : PosColors::ink),
        this);
    amount->setObjectName(QStringLiteral("guestAmount"));
    row->addWidget(amount, 0, Qt::AlignTop);
    QStringList label { name, guest.amountText, guest.status };
    if (guest.extras) {
        label << *guest.extras;
    }
    setAccessibleName(label.join(QStringLiteral(", ")));
}

GuestStepper::GuestStepper(
    int count, std::function<void()> onMinus, std::function<void()> onPlus, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("guestStepper"));
    // Equal to the height of the signs, which fill the stepper from top to bottom.
    setFixedHeight(kStepperHeight);
    auto *row = new QHBoxLayout(this);
    // One pixel on either side keeps the signs off the outline that paintEvent draws.
    row->setContentsMargins(1, 0, 1, 0);
    row->setSpacing(0);
    // The count is only displayed here. Its limits are up to the caller, who passes an empty
    // callback at the lowest or highest number to disable that sign.
    auto *minus = new StepperSign(
        QStringLiteral("\u2212"), QStringLiteral("Fewer guests"), std::move(onMinus), this);
    minus->setObjectName(QStringLiteral("guestsFewer"));
    auto *plus = new StepperSign(
        QStringLiteral("+"), QStringLiteral("More guests"), std::move(onPlus), this);
    plus->setObjectName(QStringLiteral("guestsMore"));
    auto *number
        = posStyledLabel(QString::number(count), PosText::label().withWeight(QFont::Bold), this);
    number->setObjectName(QStringLiteral("guestCount"));
    number->setAlignment(Qt::AlignCenter);
    // Short counts take the same width, so the plus sign does not move under the finger. The
    // narrowest stepper is 1 + 44 + 28 + 44 + 1 = 118 px wide.
    number->setMinimumWidth(28);
    row->addWidget(minus);
    row->addWidget(number);
    row->addWidget(plus);
}

void GuestStepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inwards, so that the 1 px outline falls on whole pixels. The signs and the
    // number are child widgets and appear on top of this white box.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, PosColors::white);
    painter.setPen(QPen(PosColors::line, 1));
    painter.drawPath(shape);
}
