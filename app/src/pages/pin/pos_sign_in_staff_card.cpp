/*
 * Shows the clocked-in staff as a card with a scrolling list, an empty notice in its place and a
 * footer button. The constructor builds the frame once, and render() then fits it to each model,
 * making rows again just when the staff differ from m_shownRows. Rows are children of m_list and
 * are found again through it, so no second list of pointers has to be kept. A row paints its text
 * itself and places its manager pill by hand, with nameWidth() shared by both. Taps leave through
 * the two stored callbacks.
 */
#include "pages/pin/pos_sign_in_staff_card.h"

#include "pages/pin/pos_sign_in_parts.h"
#include "shared/components/design/pos_badges.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_rule.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/pos_status_pill.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace {
constexpr qreal kStaffCardRadius = 14;
constexpr qreal kStaffInitials = 36;
constexpr qreal kStaffPadH = 16;
constexpr qreal kStaffGap = 12;
constexpr qreal kStaffDot = 8;
constexpr qreal kStaffPillGap = 6;
constexpr qreal kStaffEmptyCircle = 56;

const PosTextStyle &staffNameStyle()
{
    return PosText::title();
}

// The people icon in its grey circle.
class StaffEmptyIcon : public QWidget
{
public:
    explicit StaffEmptyIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(static_cast<int>(kStaffEmptyCircle), static_cast<int>(kStaffEmptyCircle));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PosColors::surfaceAlt);
        p.drawEllipse(QRectF(rect()));
        pos_paint::drawIcon(p, PosIcon::people, QRectF(rect()).center(), 28, PosColors::faint);
    }
};
} // namespace

PosSignInStaffRowView::PosSignInStaffRowView(const PosStaffRow &row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
{
    setObjectName(QStringLiteral("staffRow_") + row.id);
    setFixedHeight(kHeight);
    if (row.isManager) {
        m_manager = new PosStatusPill(tr("MGR"), PosStatusTone::info, PillVariant::tag, this);
        m_manager->setObjectName(QStringLiteral("managerPill"));
        m_manager->setUpperCase(true);
    }
    // The painted name may be cut, so the full one can be read here.
    setToolTip(row.name);
}

QString PosSignInStaffRowView::caption() const
{
    return m_row.clockedInLabel + QStringLiteral(" · ") + m_row.durationLabel;
}

QSize PosSignInStaffRowView::sizeHint() const
{
    return QSize(PosSignInStaffCard::kWidth, kHeight);
}

qreal PosSignInStaffRowView::nameWidth() const
{
    const qreal left = kStaffPadH + kStaffInitials + kStaffGap;
    const qreal right = kStaffPadH + kStaffDot + kStaffGap;
    const qreal pill = m_manager ? m_manager->sizeHint().width() + kStaffPillGap : 0;
    const qreal room = std::max<qreal>(0, width() - left - right - pill);
    return std::min(room, std::ceil(pos_paint::textWidth(staffNameStyle(), m_row.name)) + 1);
}

void PosSignInStaffRowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout holds the pill, so it is placed again at each new size. It is centred on the
    // name's line, so nameTop has to match the top at which paintEvent draws the name.
    if (m_manager) {
        const QSize pill = m_manager->sizeHint();
        const qreal nameTop = height() / 2.0 - staffNameStyle().lineHeight();
        const qreal x = kStaffPadH + kStaffInitials + kStaffGap + nameWidth() + kStaffPillGap;
        const qreal y = nameTop + (staffNameStyle().lineHeight() - pill.height()) / 2;
        m_manager->setGeometry(
            static_cast<int>(x), static_cast<int>(std::lround(y)), pill.width(), pill.height());
    }
}

void PosSignInStaffRowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    const QRectF square(kStaffPadH, mid - kStaffInitials / 2, kStaffInitials, kStaffInitials);
    p.setPen(Qt::NoPen);
    p.setBrush(PosColors::primarySoft);
    p.drawRoundedRect(square, 10, 10);
    pos_paint::drawText(p, PosText::label().withWeight(700), square, m_row.initials,
        Qt::AlignCenter, 1, PosColors::primaryDark);

    const qreal left = square.right() + kStaffGap;
    // The caption may run this far, since the pill stands on the line above it; the name has to
    // leave the pill room.
    const qreal textRight = width() - kStaffPadH - kStaffDot - kStaffGap;
    const qreal nameHeight = staffNameStyle().lineHeight();
    pos_paint::drawText(
        p, staffNameStyle(), QRectF(left, mid - nameHeight, nameWidth(), nameHeight), m_row.name);
    const PosTextStyle &caption = PosText::caption();
    pos_paint::drawText(p, caption,
        QRectF(left, mid + 2, std::max<qreal>(0, textRight - left), caption.lineHeight()),
        this->caption());

    p.setBrush(PosColors::primary);
    p.drawEllipse(QPointF(width() - kStaffPadH - kStaffDot / 2, mid), kStaffDot / 2, kStaffDot / 2);
}

// Members are made in the order the class declares them, so m_list, m_empty and m_footer must stay
// declared before the members that take them as parent. m_list starts without a parent and is
// owned by the scroll area from setWidget on.
PosSignInStaffCard::PosSignInStaffCard(QWidget *parent)
    : QWidget(parent)
    , m_title(posStyledLabel(tr("Clocked in today"), PosText::heading(), this))
    , m_spinner(new PosSpinner(18, this))
    , m_count(new PosCountBadge(0, PosColors::surfaceAlt, PosColors::muted, 20, this))
    , m_refresh(new PosIconButton(PosIcon::refresh, tr("Refresh staff"), 36, 18, this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
    , m_empty(new QWidget(this))
    , m_emptyText(posStyledLabel(QString(), PosText::title(), m_empty))
    , m_footer(new QWidget(this))
    , m_clockOutAll(new PosButton(
          tr("Clock out everyone"), PosButtonKind::dangerGhost, PosButtonSize::md, m_footer))
{
    setObjectName(QStringLiteral("staffCard"));
    setFixedWidth(kWidth);
    m_spinner->setObjectName(QStringLiteral("staffSpinner"));
    m_count->setObjectName(QStringLiteral("staffCount"));
    m_refresh->setObjectName(QStringLiteral("refreshStaff"));
    m_clockOutAll->setObjectName(QStringLiteral("clockOutAll"));
    m_clockOutAll->setLeadingIcon(PosIcon::logout);
    m_clockOutAll->setFullWidth(true);
    m_emptyText->setObjectName(QStringLiteral("staffEmptyText"));
    m_empty->setObjectName(QStringLiteral("staffEmpty"));

    connect(m_refresh, &PosPressable::clicked, this, [this] {
        // An empty std::function throws when called, so a tap before a callback is set does
        // nothing.
        if (m_onRefresh) {
            m_onRefresh();
        }
    });
    connect(m_clockOutAll, &PosPressable::clicked, this, [this] {
        if (m_onClockOutAll) {
            m_onClockOutAll();
        }
    });

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 12, 12);
    header->setSpacing(8);
    header->addWidget(m_title);
    header->addWidget(m_spinner);
    header->addWidget(m_count);
    header->addStretch();
    header->addWidget(m_refresh);

    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // This stretch stays last: render() inserts the rows ahead of it, which keeps a short list at
    // the top.
    m_listLayout->addStretch();
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // setWidget turns the background fill on, so it is turned off after that call; the white the
    // card paints then shows through.
    m_list->setAutoFillBackground(false);

    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    emptyColumn->addWidget(new StaffEmptyIcon(m_empty), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    auto *hint
        = posStyledLabel(tr("Staff appear here when they clock in."), PosText::caption(), m_empty);
    hint->setObjectName(QStringLiteral("staffEmptyHint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(posRule(this));
    // List and empty notice both have the stretch and one of them is shown at a time, so either
    // fills the space between header and footer.
    column->addWidget(m_scroll, 1);
    column->addWidget(m_empty, 1);
    column->addWidget(m_footer);
    m_footer->setObjectName(QStringLiteral("clockOutAllSection"));
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addWidget(posRule(m_footer));
    auto *buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(12, 12, 12, 12);
    buttonRow->addWidget(m_clockOutAll);
    footer->addLayout(buttonRow);
    // The look of an empty list, until the first render() decides.
    m_footer->hide();
    m_scroll->hide();
}

void PosSignInStaffCard::render(const PosSignInModel &model, bool clockOutAllEnabled)
{
    m_spinner->setVisible(model.loadingStaff);
    m_count->setVisible(!model.loadingStaff);
    m_count->setCount(static_cast<int>(model.staff.size()));

    if (model.staff != m_shownRows) {
        // Rows are made again only when what they show changed.
        for (PosSignInStaffRowView *row : rows()) {
            // Deleting at once takes the row out of both m_list and its layout. With the dividers
            // gone too, just the stretch is left, so inserting can start at 0.
            delete row;
        }
        for (QWidget *line : m_list->findChildren<QWidget *>(
                 QStringLiteral("staffRowDivider"), Qt::FindDirectChildrenOnly)) {
            delete line;
        }
        // Counts layout places, dividers included: two staff give a row at 0, a divider at 1 and a
        // row at 2, with the stretch moved to 3.
        int at = 0;
        for (const PosStaffRow &row : model.staff) {
            if (at > 0) {
                QWidget *line = posRule(m_list);
                line->setObjectName(QStringLiteral("staffRowDivider"));
                m_listLayout->insertWidget(at++, line);
            }
            m_listLayout->insertWidget(at++, new PosSignInStaffRowView(row, m_list));
        }
        m_shownRows = model.staff;
    }
    // Goes by the staff alone, so a reload keeps the known rows on screen and "Loading…" is read
    // just when there are none.
    const bool empty = model.staff.isEmpty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    m_emptyText->setText(model.loadingStaff ? tr("Loading…") : tr("Nobody clocked in yet"));

    m_footer->setVisible(model.canClockOutAll);
    m_clockOutAll->setEnabled(clockOutAllEnabled);
}

QList<PosSignInStaffRowView *> PosSignInStaffCard::rows() const
{
    return m_list->findChildren<PosSignInStaffRowView *>(QString(), Qt::FindDirectChildrenOnly);
}

QString PosSignInStaffCard::emptyText() const
{
    return m_emptyText->text();
}

bool PosSignInStaffCard::emptyShown() const
{
    // isHidden() tells what render() chose even while the card itself is not on screen, where
    // isVisible() would be false.
    return !m_empty->isHidden();
}

void PosSignInStaffCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PosColors::line, 1));
    p.setBrush(PosColors::white);
    // The half-pixel inset puts the one-pixel border on whole pixels inside the widget.
    p.drawRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kStaffCardRadius, kStaffCardRadius);
}
