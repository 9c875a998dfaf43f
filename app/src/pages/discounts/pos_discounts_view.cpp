/*
 * Draws the discounts dialog from a model and reports taps through the callbacks in that model.
 * The constructor builds the lasting parts once (coupon field, manual row, buttons and two
 * holders) and ends in refresh(); setModel stores a new model and runs refresh() again. refresh()
 * makes the applied strip and the tiles anew and updates the other widgets in place. Tap handlers
 * test the busy flag at the moment of the tap, so they follow the latest model. A callback can
 * lead back into setModel, which replaces the model holding it, so callbacks are run from copies.
 */
#include "pages/discounts/pos_discounts_view.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal kDiscountFieldHeight = 44;
constexpr qreal kDiscountTileRadius = 12;
constexpr qreal kManualRowHeight = 52;
constexpr int kDiscountSectionGap = 8;
// One text for the painted row, its spoken name and its width, so the three stay in step.
const QString kManualText = QStringLiteral("Enter a custom amount or percent");

QLabel *discountOverline(const QString &text, QWidget *parent)
{
    return posStyledLabel(text.toUpper(), PosText::overline(), parent);
}

// The layout has no parent yet; the caller must add it to another layout, which then owns it.
QVBoxLayout *discountSection()
{
    auto *section = new QVBoxLayout;
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(kDiscountSectionGap);
    return section;
}

// The applied discounts: a rounded box in the positive tone, one row per line.
class AppliedStrip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // A 1 px pen is centred on its path, so the path is moved in by half a pixel. On a 100 px
        // wide strip it runs from 0.5 to 99.5 and the line fills the outermost pixels exactly,
        // instead of being cut off at the edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(box, PosColors::primarySoft);
        p.setPen(QPen(PosColors::primaryLine, 1));
        p.drawPath(box);
    }
};

// A check in a circle, in the strip's tone.
class AppliedCheck : public QWidget
{
public:
    explicit AppliedCheck(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(PosColors::primaryDark, 1.6));
        // Inset for the pen: in the 22 px square the circle is 19 px wide, and half of the 1.6 px
        // pen reaches 0.8 px beyond it, inside the 1.5 px margin.
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        pos_paint::drawIcon(p, PosIcon::check, QRectF(rect()).center(), 14, PosColors::primaryDark);
    }
};

QWidget *appliedDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain QWidget does not fill itself by default; with this set, it paints the palette's
    // Window colour, which is the line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, PosColors::primaryLine);
    line->setPalette(palette);
    return line;
}

} // namespace

QLineEdit *posDiscountTextField(const QString &hint, const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setFixedHeight(int(kDiscountFieldHeight));
    field->setFont(PosText::body().font());
    field->setTextMargins(10, 0, 10, 0);
    // The colours fill the border, the text, the focused border and the disabled text, in that
    // order. QColor::name() writes no alpha, so a translucent colour would come out opaque. No
    // font is named here, which leaves the one from setFont in use.
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 10px;"
                       " color: %2; } QLineEdit:focus { border: 1px solid %3; }"
                       " QLineEdit:disabled { color: %4; }")
            .arg(PosColors::line.name(), PosColors::ink.name(), PosColors::primary.name(),
                PosColors::muted.name()));
    return field;
}

PosDiscountTileButton::PosDiscountTileButton(PosDiscountTile tile, QWidget *parent)
    : PosPressable(parent)
    , m_tile(std::move(tile))
{
    setObjectName(QStringLiteral("discountTile:") + m_tile.templateId);
    // The tile paints its texts by hand, so a screen reader has only this name to read, such as
    // "Staff meal, 10% off, manager PIN".
    QString spoken = m_tile.name + QStringLiteral(", ") + m_tile.valueLabel;
    if (m_tile.pinRequired) {
        spoken += QStringLiteral(", manager PIN");
    }
    setAccessibleName(spoken);
}

void PosDiscountTileButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    QPainterPath shape;
    shape.addRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kDiscountTileRadius, kDiscountTileRadius);
    p.fillPath(shape, on ? PosColors::white : PosColors::surfaceAlt);
    p.setPen(QPen(PosColors::line, 1));
    p.drawPath(shape);
    // Painted after the fill and before the texts, so the feedback lies under them.
    paintPressFeedback(p, shape, PosColors::ink);

    const QColor ink = on ? PosColors::ink : PosColors::disabled;
    const QColor muted = on ? PosColors::muted : PosColors::disabled;
    QRectF text = QRectF(rect()).adjusted(14, 8, -14, -8);
    const PosTextStyle name = PosText::label().withWeight(700);
    const qreal nameHeight = name.lineHeight();
    const qreal valueHeight = PosText::caption().lineHeight();
    // Centres the two lines as one block. In a 60 px tile the inset area starts at 8 and is 44
    // high; with line heights of 20 and 16 the block starts at 8 + (44 - 36) / 2 = 12.
    const qreal top = text.top() + (text.height() - nameHeight - valueHeight) / 2;
    if (m_tile.pinRequired) {
        const qreal lock = 15;
        pos_paint::drawIcon(
            p, PosIcon::lock, QPointF(text.left() + lock / 2, top + nameHeight / 2), lock, muted);
        // Moves only the left edge, by 15 + 6 = 21 px, so the name gets narrower and still ends at
        // the right margin.
        text.setLeft(text.left() + lock + 6);
    }
    pos_paint::drawText(p, name, QRectF(text.left(), top, text.width(), nameHeight), m_tile.name,
        Qt::AlignLeft | Qt::AlignVCenter, 1, ink);
    // Taken from the whole tile again rather than from the shifted area, so the value starts at
    // the 14 px margin, under the lock.
    QRectF value = QRectF(rect()).adjusted(14, 0, -14, 0);
    value.setTop(top + nameHeight);
    value.setHeight(valueHeight);
    pos_paint::drawText(p, PosText::caption(), value, m_tile.valueLabel,
        Qt::AlignLeft | Qt::AlignVCenter, 1, muted);
}

PosManualDiscountRow::PosManualDiscountRow(QWidget *parent)
    : PosPressable(parent)
{
    setObjectName(QStringLiteral("discountManualRow"));
    setAccessibleName(kManualText + QStringLiteral(", manager PIN"));
    setFixedHeight(int(kManualRowHeight));
}

QSize PosManualDiscountRow::sizeHint() const
{
    return QSize(
        int(pos_paint::textWidth(PosText::body(), kManualText)) + 80, int(kManualRowHeight));
}

void PosManualDiscountRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kDiscountTileRadius, kDiscountTileRadius);
    p.fillPath(shape, PosColors::white);
    p.setPen(QPen(PosColors::line, 1));
    p.drawPath(shape);
    paintPressFeedback(p, shape, PosColors::ink);
    const QColor ink = isEnabled() ? PosColors::ink : PosColors::disabled;
    const QColor muted = isEnabled() ? PosColors::muted : PosColors::disabled;
    const qreal mid = height() / 2.0;
    // The 18 px icon is placed by its centre: 16 + 9 puts it from 16 to 34, and the text starts 16
    // px after it. The chevron mirrors this on the right, where the text stops 10 px before it.
    pos_paint::drawIcon(p, PosIcon::lock, QPointF(16 + 9, mid), 18, muted);
    pos_paint::drawText(p, PosText::body(), QRectF(50, 0, width() - 50 - 44, height()), kManualText,
        Qt::AlignLeft | Qt::AlignVCenter, 1, ink);
    pos_paint::drawIcon(p, PosIcon::chevronRight, QPointF(width() - 16 - 9, mid), 18, muted);
}

namespace {

PosDialogShellInputs discountsInputs(const PosDiscountsModel &model)
{
    PosDialogShellInputs in;
    in.title = QStringLiteral("Discounts");
    in.subtitle = model.subtitle.value_or(QString());
    in.width = PosDiscountsView::kWidth;
    // The body and the button are made without a parent. The constructor later finds the button by
    // its object name, which works only once the shell has taken it in as a child.
    in.body = new QWidget;
    auto *done = new PosButton(QStringLiteral("Done"), PosButtonKind::primary, PosButtonSize::lg);
    done->setObjectName(QStringLiteral("discountsDone"));
    in.actions = { done };
    return in;
}

} // namespace

// The model is copied here and not moved, because both arguments read it and the order in which
// they are evaluated is not fixed.
PosDiscountsView::PosDiscountsView(PosDiscountsModel model, QWidget *parent)
    : PosDiscountsView(model, discountsInputs(model), parent)
{ }

PosDiscountsView::PosDiscountsView(
    PosDiscountsModel model, PosDialogShellInputs inputs, QWidget *parent)
    : PosDialogShell(
        [this, inputs]() mutable {
            // The base class is built before m_model exists, so this handler may only be stored
            // now; it reads the model when the dialog is closed. It does the same as Done, and a
            // close during a change is ignored.
            inputs.onClose = [this] {
                if (!m_model.busy && m_model.onDone) {
                    view_rebuild::callCopy(m_model.onDone);
                }
            };
            return inputs;
        }(),
        parent)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("discountsView"));
    // Can be null if the shell made no such label, which is why refresh() tests it.
    m_subtitle = findChild<QLabel *>(QStringLiteral("dialogSubtitle"));
    m_done = findChild<PosButton *>(QStringLiteral("discountsDone"));
    connect(m_done, &PosPressable::clicked, this, [this] {
        if (!m_model.busy && m_model.onDone) {
            view_rebuild::callCopy(m_model.onDone);
        }
    });

    m_column = new QVBoxLayout(body());
    m_column->setContentsMargins(0, 0, 0, 0);
    // The holder keeps its place in the column for good, while refresh() swaps the strip inside
    // it. The tiles get a holder for the same reason.
    m_appliedHolder = new QWidget(body());
    m_appliedHolder->setLayout(new QVBoxLayout);
    m_appliedHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_appliedHolder);

    auto *quick = discountSection();
    quick->addWidget(discountOverline(QStringLiteral("Quick discounts"), body()));
    m_tilesHolder = new QWidget(body());
    m_tilesHolder->setLayout(new QVBoxLayout);
    m_tilesHolder->layout()->setContentsMargins(0, 0, 0, 0);
    quick->addWidget(m_tilesHolder);
    m_column->addLayout(quick);

    auto *coupon = discountSection();
    coupon->addWidget(discountOverline(QStringLiteral("Coupon code"), body()));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_coupon = posDiscountTextField(
        QStringLiteral("Enter code"), QStringLiteral("discountsCouponField"), body());
    // textEdited comes only from typing, not from setText. So neither the capitals set below nor
    // the text set by refresh() is reported back as an edit.
    connect(m_coupon, &QLineEdit::textEdited, this, [this](const QString &typed) {
        // Letters are entered as capitals.
        const QString upper = typed.toUpper();
        if (upper != typed) {
            // setText sends the cursor to the end, so its place is put back. Typing "b" between
            // the letters of "AC" leaves the cursor at 2 in "ABC", not at 3.
            const int cursor = m_coupon->cursorPosition();
            m_coupon->setText(upper);
            m_coupon->setCursorPosition(cursor);
        }
        if (m_model.onCouponEdited) {
            view_rebuild::callCopy(m_model.onCouponEdited, upper);
        }
    });
    // Return does what the Apply button does, so both handlers need the same conditions.
    connect(m_coupon, &QLineEdit::returnPressed, this, [this] {
        if (!m_model.busy && m_model.onApplyCoupon) {
            view_rebuild::callCopy(m_model.onApplyCoupon);
        }
    });
    row->addWidget(m_coupon, 1);
    m_applyCoupon
        = new PosButton(QStringLiteral("Apply"), PosButtonKind::outline, PosButtonSize::md, body());
    m_applyCoupon->setObjectName(QStringLiteral("discountsApplyCoupon"));
    connect(m_applyCoupon, &PosPressable::clicked, this, [this] {
        if (!m_model.busy && m_model.onApplyCoupon) {
            view_rebuild::callCopy(m_model.onApplyCoupon);
        }
    });
    row->addWidget(m_applyCoupon);
    coupon->addLayout(row);
    m_error = posStyledLabel(QString(), PosText::caption().withColor(PosColors::danger), body());
    m_error->setObjectName(QStringLiteral("discountsCouponError"));
    m_error->setWordWrap(true);
    coupon->addWidget(m_error);
    m_column->addLayout(coupon);

    auto *manual = discountSection();
    manual->addWidget(discountOverline(QStringLiteral("Manual"), body()));
    m_manual = new PosManualDiscountRow(body());
    connect(m_manual, &PosPressable::clicked, this, [this] {
        if (!m_model.busy && m_model.onOpenManual) {
            view_rebuild::callCopy(m_model.onOpenManual);
        }
    });
    manual->addWidget(m_manual);
    m_column->addLayout(manual);
    // Takes up the spare height, so that the sections stay together at the top.
    m_column->addStretch(1);
    // Must come last, as it writes to the widgets made above.
    refresh();
}

void PosDiscountsView::setModel(PosDiscountsModel model)
{
    m_model = std::move(model);
    refresh();
}

QList<PosDiscountTileButton *> PosDiscountsView::tileButtons() const
{
    // Searches the current area only, which leaves out the buttons of a retired area still waiting
    // to be deleted. The pointers go stale with the next refresh().
    return m_tiles ? m_tiles->findChildren<PosDiscountTileButton *>()
                   : QList<PosDiscountTileButton *>();
}

// With nothing applied the place of the first applied line is held by a row of its height, so
// that applying a discount moves nothing below it (Done, the manual row) under a finger.
QWidget *PosDiscountsView::buildNoneApplied()
{
    auto *strip = new QWidget(m_appliedHolder);
    strip->setObjectName(QStringLiteral("discountsNoneApplied"));
    auto *rows = new QVBoxLayout(strip);
    // The margins, spacings, the 22 px square and the text styles repeat those in buildApplied().
    // Change them in both, or the two rows differ in height and the dialog shifts when a discount
    // is applied.
    rows->setContentsMargins(14, 4, 10, 4);
    rows->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(10);
    auto *check = new QWidget(strip);
    check->setFixedSize(22, 22);
    row->addWidget(check, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(posStyledLabel(QStringLiteral("No discount applied"),
        PosText::label().withWeight(700).withColor(PosColors::muted), strip));
    // A space instead of an empty text holds the line where an applied discount shows its detail.
    texts->addWidget(posStyledLabel(QStringLiteral(" "), PosText::caption(), strip));
    row->addLayout(texts, 1);
    // The Remove button's room, kept while it is not shown.
    auto *room
        = new PosButton(QStringLiteral("Remove"), PosButtonKind::outline, PosButtonSize::md, strip);
    QSizePolicy keep = room->sizePolicy();
    // A layout normally gives a hidden widget's room away; this makes it keep the button's size.
    keep.setRetainSizeWhenHidden(true);
    room->setSizePolicy(keep);
    room->hide();
    row->addWidget(room, 0, Qt::AlignVCenter);
    rows->addLayout(row);
    return strip;
}

QWidget *PosDiscountsView::buildApplied()
{
    auto *strip = new AppliedStrip(m_appliedHolder);
    strip->setObjectName(QStringLiteral("discountsApplied"));
    auto *rows = new QVBoxLayout(strip);
    rows->setContentsMargins(14, 4, 10, 4);
    rows->setSpacing(0);
    const PosTextStyle title = PosText::label().withWeight(700).withColor(PosColors::primaryDark);
    const PosTextStyle detail = PosText::caption().withColor(PosColors::primaryDark);
    for (int i = 0; i < m_model.applied.size(); ++i) {
        const PosAppliedDiscount &line = m_model.applied.at(i);
        if (i > 0) {
            rows->addWidget(appliedDivider(strip));
        }
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(10);
        row->addWidget(new AppliedCheck(strip), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = posStyledLabel(QString(), title, strip);
        titleLabel->setObjectName(QStringLiteral("discountsAppliedTitle"));
        // A label otherwise asks for the full width of its text; the small minimum lets the row
        // shrink without a long title widening the dialog.
        titleLabel->setMinimumWidth(40);
        const QString full = QStringLiteral("Applied: ") + line.title;
        // Shortened to a fixed 340 px because the label has no laid-out width yet at this point.
        // The tooltip keeps the whole title.
        titleLabel->setText(QFontMetrics(title.font()).elidedText(full, Qt::ElideRight, 340));
        titleLabel->setToolTip(full);
        texts->addWidget(titleLabel);
        auto *detailLabel = posStyledLabel(line.detail, detail, strip);
        detailLabel->setObjectName(QStringLiteral("discountsAppliedDetail"));
        texts->addWidget(detailLabel);
        row->addLayout(texts, 1);
        auto *remove = new PosButton(
            QStringLiteral("Remove"), PosButtonKind::outline, PosButtonSize::md, strip);
        remove->setObjectName(QStringLiteral("discountsRemove"));
        remove->setEnabled(!m_model.busy);
        // The line is a reference into m_model, which the next setModel replaces, so the handler
        // owns a copy of the callback.
        const std::function<void()> onRemove = line.onRemove;
        connect(remove, &PosPressable::clicked, this, [this, onRemove] {
            if (!m_model.busy && onRemove) {
                onRemove();
            }
        });
        row->addWidget(remove, 0, Qt::AlignVCenter);
        rows->addLayout(row);
    }
    return strip;
}

QWidget *PosDiscountsView::buildTiles()
{
    auto *area = new QWidget(m_tilesHolder);
    area->setObjectName(QStringLiteral("discountsTiles"));
    // Tested before the empty list, so that staff don't read that no templates are configured
    // while they are still being fetched.
    if (m_model.loading) {
        auto *row = new QHBoxLayout(area);
        row->setContentsMargins(0, 4, 0, 4);
        auto *spinner = new PosSpinner(20, area);
        spinner->setObjectName(QStringLiteral("discountsLoading"));
        row->addWidget(spinner, 0, Qt::AlignLeft);
        row->addStretch(1);
        return area;
    }
    if (m_model.tiles.isEmpty()) {
        auto *row = new QVBoxLayout(area);
        row->setContentsMargins(0, 0, 0, 0);
        auto *none = posStyledLabel(
            QStringLiteral("No discount templates configured."), PosText::caption(), area);
        none->setObjectName(QStringLiteral("discountsNoTemplates"));
        row->addWidget(none);
        return area;
    }
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(int(kTileGap));
    // Equal stretch gives both columns the same width, so a single tile fills half the row and not
    // all of it.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const int height = int(tileHeight(m_model.layout));
    for (int i = 0; i < m_model.tiles.size(); ++i) {
        auto *tile = new PosDiscountTileButton(m_model.tiles.at(i), area);
        tile->setFixedHeight(height);
        tile->setEnabled(!m_model.busy);
        // The id is captured rather than the index, which could point at another template once the
        // model has changed.
        const QString id = m_model.tiles.at(i).templateId;
        connect(tile, &PosPressable::clicked, this, [this, id] {
            if (!m_model.busy && m_model.onTemplateTapped) {
                view_rebuild::callCopy(m_model.onTemplateTapped, id);
            }
        });
        // Fills two columns row by row: tile 3 goes to row 1, column 1. With an odd count the last
        // cell on the right stays empty.
        grid->addWidget(tile, i / 2, i % 2);
    }
    return area;
}

void PosDiscountsView::refresh()
{
    m_column->setSpacing(int(sectionGap(m_model.layout)));
    // A model without a subtitle leaves the text already shown in place.
    if (m_subtitle && m_model.subtitle) {
        m_subtitle->setText(*m_model.subtitle);
    }

    // The applied strip and the tiles are made anew; the old ones go once the tap that caused
    // the change has returned.
    view_rebuild::retire(m_applied);
    // Both old widgets are retired before their pointers are overwritten below; afterwards nothing
    // here would refer to them.
    view_rebuild::retire(m_tiles);
    m_applied = m_model.applied.isEmpty() ? buildNoneApplied() : buildApplied();
    m_appliedHolder->layout()->addWidget(m_applied);
    m_tiles = buildTiles();
    m_tilesHolder->layout()->addWidget(m_tiles);

    // Written only when it differs, since setText would throw the cursor to the end while staff
    // type in the middle of a code. A coupon that was applied clears the field this way.
    if (m_coupon->text() != m_model.couponText) {
        m_coupon->setText(m_model.couponText);
        m_coupon->setCursorPosition(int(m_model.couponText.size()));
    }
    m_coupon->setEnabled(!m_model.busy);
    m_applyCoupon->setEnabled(!m_model.busy);
    m_error->setText(m_model.errorText.value_or(QString()));
    // A hidden label takes no room, so the coupon section grows only when there is an error.
    m_error->setVisible(m_model.errorText.has_value());
    m_manual->setEnabled(!m_model.busy);
    m_done->setLoading(m_model.busy);
    // The shell may have no close button, so the pointer is tested before use.
    if (closeButton()) {
        closeButton()->setEnabled(!m_model.busy);
    }
}
