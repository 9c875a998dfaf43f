/*
 * Builds sheets with a title, a close button, an optional tab strip, a body and a footer hint, and
 * fills them with actions or links. Each ready-made view passes its arguments to a helper, which
 * creates the body widget with its tiles and returns the frame inputs; the PosSheetFrame
 * constructor then adopts that body and lays it out. Taps travel from clicked() to the stored
 * callbacks through view_rebuild::callCopy(). Tiles paint themselves in full, with the press
 * feedback last, and their object names carry the position in the caller's list.
 */
#include "shared/components/design/pos_sheet.h"

#include "shared/components/design/pos_icon_button.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr qreal kSheetRadius = 16;
constexpr int kSheetPadding = 20;
constexpr int kRowHeight = 52;
constexpr int kLinkHeight = 84;
constexpr qreal kTileRadius = 12;
constexpr int kTabHeight = 44;

struct TileLook
{
    QColor fill;
    QColor border;
};
TileLook tileLook(bool destructive)
{
    return destructive ? TileLook { PosColors::dangerSoft, PosColors::dangerLine }
                       : TileLook { PosColors::white, PosColors::line };
}
} // namespace

PosSheetTab::PosSheetTab(const QString &label, bool selected, QWidget *parent)
    : PosPressable(parent)
    , m_label(label)
    , m_selected(selected)
{
    setAccessibleName(label);
    setFixedHeight(kTabHeight);
}

void PosSheetTab::posAccessibleState(QAccessible::State &state) const
{
    PosPressable::posAccessibleState(state);
    state.checkable = true;
    state.checked = m_selected;
}

QSize PosSheetTab::sizeHint() const
{
    // Measured at the selected weight whether selected or not, so a tab asks for the same width in
    // both states. The extra 24 px leave 12 on each side of the centred label.
    const PosTextStyle style = PosText::label().withWeight(600);
    return QSize(
        static_cast<int>(std::ceil(pos_paint::textWidth(style, m_label))) + 24, kTabHeight);
}

void PosSheetTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PosTextStyle style = m_selected
        ? PosText::label().withWeight(600).withColor(PosColors::primary)
        : PosText::label().withWeight(500);
    pos_paint::drawText(p, style, QRectF(rect()), m_label, Qt::AlignCenter);
    if (m_selected) {
        // The underline takes the bottom 2 px, from y = 42 to 44 in a tab of the fixed height.
        p.fillRect(QRectF(0, height() - 2, width(), 2), PosColors::primary);
    }
}

// Builds the column from top to bottom: header, tabs, dividing line, body, footer hint. The inputs
// are moved into m_inputs first, so everything after reads the member, and the callbacks live as
// long as the frame.
PosSheetFrame::PosSheetFrame(PosSheetFrameInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_close(new PosIconButton(PosIcon::close, tr("Close"), 36, 20, this))
{
    setObjectName(QStringLiteral("posSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSheetPadding, 10, kSheetPadding, kSheetPadding);
    column->setSpacing(10);
    column->addSpacing(8); // the grab handle is painted here

    auto *header = new QHBoxLayout;
    auto *titles = new QHBoxLayout;
    titles->setSpacing(8);
    const PosTextStyle titleStyle = m_inputs.compact ? PosText::heading() : PosText::display();
    auto *title = posStyledLabel(m_inputs.title, titleStyle, this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    titles->addWidget(title);
    if (!m_inputs.subtitle.isEmpty()) {
        const PosTextStyle subStyle = m_inputs.compact
            ? PosText::caption().withColor(PosColors::faint)
            : PosText::body().withColor(PosColors::muted);
        auto *subtitle = posStyledLabel(m_inputs.subtitle, subStyle, this);
        subtitle->setWordWrap(true);
        // The subtitle takes the width the title leaves and wraps within it; without one, a
        // stretch takes that place and keeps the title at the left.
        titles->addWidget(subtitle, 1);
    } else {
        titles->addStretch(1);
    }
    header->addLayout(titles, 1);
    m_close->setObjectName(QStringLiteral("sheetClose"));
    connect(m_close, &PosPressable::clicked, this, [this] {
        // Calling an empty std::function throws, so a sheet without a close action must skip the
        // call.
        if (m_inputs.onClose) {
            view_rebuild::callCopy(m_inputs.onClose);
        }
    });
    header->addWidget(m_close);
    column->addLayout(header);

    if (!m_inputs.tabs.isEmpty()) {
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (int i = 0; i < m_inputs.tabs.size(); ++i) {
            auto *tab = new PosSheetTab(m_inputs.tabs[i], i == m_inputs.selectedTab, strip);
            tab->setObjectName(QStringLiteral("tab_%1").arg(i));
            // Without a tab action the tabs are disabled and cannot be pressed, which is why the
            // click handler calls onTab with no check of its own.
            tab->setEnabled(static_cast<bool>(m_inputs.onTab));
            connect(tab, &PosPressable::clicked, this,
                [this, i] { view_rebuild::callCopy(m_inputs.onTab, i); });
            row->addWidget(tab);
            m_tabs.push_back(tab);
        }
        // Takes up the spare width, so the tabs stay together at the left.
        row->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setWidget(strip);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setFixedHeight(kTabHeight);
        scroll->viewport()->setAutoFillBackground(false);
        // Has to come after setWidget(), which turns auto-fill on for the strip. With it off here
        // and on the viewport, the sheet's white surface shows through.
        strip->setAutoFillBackground(false);
        column->addWidget(scroll);
    }
    // A compact sheet without tabs has no dividing line: its header is followed directly by the
    // body.
    if (!m_inputs.tabs.isEmpty() || !m_inputs.compact) {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
    }
    if (m_inputs.body != nullptr) {
        // The frame becomes the body's parent here and deletes it along with itself. The stretch
        // of 1 gives the body the height the other parts do not need.
        m_inputs.body->setParent(this);
        column->addWidget(m_inputs.body, 1);
    }
    if (!m_inputs.footerHint.isEmpty()) {
        auto *hint = posStyledLabel(
            m_inputs.footerHint, PosText::caption().withColor(PosColors::faint), this);
        hint->setObjectName(QStringLiteral("sheetFooterHint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
    }
}

// Gives null for an index out of range, and so for any index on a sheet without tabs.
PosSheetTab *PosSheetFrame::tab(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs[index] : nullptr;
}

void PosSheetFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The shape reaches 16 px below the widget, so its lower rounded corners are cut off and the
    // sheet ends in a straight edge. At a height of 400 the path runs to 416, with the curves
    // starting at 400.
    shape.addRoundedRect(
        QRectF(rect()).adjusted(0, 0, 0, kSheetRadius), kSheetRadius, kSheetRadius);
    p.fillPath(shape, PosColors::white);
    p.setPen(Qt::NoPen);
    p.setBrush(PosColors::lineStrong);
    // The handle is 36 px wide and centred: on a sheet 400 px wide it spans 182 to 218. It ends at
    // y = 12, above the header, which starts no higher than 18.
    p.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
}

PosSheetActionTile::PosSheetActionTile(PosSheetAction action, Form form, QWidget *parent)
    : PosPressable(parent)
    , m_action(std::move(action))
    , m_form(form)
{
    setAccessibleName(m_action.label);
    // The tile listens to its own signal, so mouse, keyboard and accessibility presses all run the
    // action; a tile without one does nothing.
    connect(this, &PosPressable::clicked, this, [this] {
        if (m_action.onTap) {
            view_rebuild::callCopy(m_action.onTap);
        }
    });
    // Only a card with a subtitle needs room for two lines. sizeHint() returns this minimum and
    // the vertical policy is fixed, so a layout gives the tile this very height.
    setMinimumHeight(form == Form::card && !m_action.subtitle.isEmpty() ? 64 : kRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PosSheetActionTile::sizeHint() const
{
    return QSize(200, minimumHeight());
}

// Each form lays out its content by hand from a running x. The shape is settled first because it
// serves twice: as the outline of cards and grid tiles, and as the clip for the press feedback at
// the end.
void PosSheetActionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath shape;
    const bool dangerous = m_action.destructive;
    if (m_form == Form::row) {
        shape.addRect(box);
    } else {
        const TileLook look = tileLook(dangerous);
        shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
        p.fillPath(shape, look.fill);
        p.setPen(QPen(look.border, 1));
        p.drawPath(shape);
    }
    qreal x = 14;
    const qreal cy = box.center().y();
    if (m_form == Form::row) {
        x = 4;
        const QColor iconColour = dangerous ? PosColors::danger : PosColors::muted;
        if (m_action.icon) {
            pos_paint::drawIcon(p, *m_action.icon, QPointF(x + 11, cy), 22, iconColour);
            x += 22 + 12;
        }
        const PosTextStyle style = PosText::label().withSize(15).withColor(
            dangerous ? PosColors::danger : PosColors::ink);
        // The 30 px kept free at the right hold the chevron. In a row 300 px wide with an icon,
        // the text runs from 38 to 270 and the chevron from 278 to 298.
        pos_paint::drawText(
            p, style, QRectF(x, 0, box.width() - x - 30, box.height()), m_action.label);
        pos_paint::drawIcon(
            p, PosIcon::chevronRight, QPointF(box.right() - 12, cy), 20, PosColors::faint);
    } else if (m_form == Form::card) {
        if (m_action.icon) {
            pos_paint::drawIcon(p, *m_action.icon, QPointF(x + 11, cy), 22,
                dangerous ? PosColors::dangerDark : PosColors::muted);
            x += 22 + 12;
        }
        const PosTextStyle detail = PosText::caption().withWeight(600);
        const qreal detailWidth
            = m_action.detail.isEmpty() ? 0 : pos_paint::textWidth(detail, m_action.detail) + 8;
        const PosTextStyle label = PosText::label().withWeight(600).withColor(
            dangerous ? PosColors::dangerDark : PosColors::ink);
        // Label and detail never share space. With an icon x is 48, so in a 300 px card with a
        // detail 42 px wide (50 with its gap) the label gets 188 px and ends at 236, where the
        // detail's box begins.
        const qreal textWidth = box.width() - x - 14 - detailWidth;
        if (m_action.subtitle.isEmpty()) {
            pos_paint::drawText(p, label, QRectF(x, 0, textWidth, box.height()), m_action.label);
        } else {
            // The two lines are centred as one block: line heights of 20 and 16 in a 64 px card
            // make a block of 36 that starts at y = 14.
            const qreal block = label.lineHeight() + PosText::caption().lineHeight();
            const qreal top = cy - block / 2;
            pos_paint::drawText(
                p, label, QRectF(x, top, textWidth, label.lineHeight()), m_action.label);
            pos_paint::drawText(p, PosText::caption(),
                QRectF(x, top + label.lineHeight(), textWidth, PosText::caption().lineHeight()),
                m_action.subtitle);
        }
        if (!m_action.detail.isEmpty()) {
            pos_paint::drawText(p, detail,
                QRectF(box.right() - 14 - detailWidth, 0, detailWidth, box.height()),
                m_action.detail, Qt::AlignRight | Qt::AlignVCenter);
        }
    } else {
        // A grid tile shows neither icon nor detail, just the label with the subtitle after it on
        // the same line.
        const PosTextStyle label = dangerous
            ? PosText::label().withWeight(600).withColor(PosColors::dangerDark)
            : PosText::label().withWeight(500);
        QString text = m_action.label;
        const qreal labelWidth = pos_paint::textWidth(label, text);
        pos_paint::drawText(p, label, QRectF(x, 0, box.width() - 2 * x, box.height()), text);
        if (!m_action.subtitle.isEmpty()) {
            const PosTextStyle sub
                = PosText::tag().withColor(dangerous ? PosColors::danger : PosColors::faint);
            const qreal sx = x + labelWidth;
            // A long label can leave less than nothing: at a width of 150 with a 130 px label, sx
            // is 144 and the remainder is -8, so the width is held at 0.
            pos_paint::drawText(p, sub,
                QRectF(sx, 0, std::max<qreal>(0, box.width() - sx - x), box.height()),
                QStringLiteral(" · ") + m_action.subtitle);
        }
    }
    // Painted last, so the tint lies over the icon and text as well as the background.
    paintPressFeedback(p, shape, dangerous ? PosColors::danger : PosColors::ink);
}

// One action with a subtitle or a detail is enough to turn the whole sheet into cards, which keeps
// its tiles alike. An empty list gives rows.
bool PosActionSheetView::usesCards(const QList<PosSheetAction> &actions)
{
    return std::any_of(actions.begin(), actions.end(),
        [](const PosSheetAction &a) { return !a.subtitle.isEmpty() || !a.detail.isEmpty(); });
}

namespace {
// A free function, because its result is needed before the PosSheetFrame base exists. For the same
// reason the body has no parent yet; it gets one in the frame's constructor. The choice of cards
// also sets the compact header and the 8 px gaps, while rows touch each other.
PosSheetFrameInputs actionInputs(const QString &title, const QString &subtitle,
    const QList<PosSheetAction> &actions, std::function<void()> onClose)
{
    const bool cards = PosActionSheetView::usesCards(actions);
    PosSheetFrameInputs in;
    in.title = title;
    in.subtitle = subtitle;
    in.onClose = std::move(onClose);
    in.compact = cards;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cards ? 8 : 0);
    for (int i = 0; i < actions.size(); ++i) {
        auto *tile = new PosSheetActionTile(actions[i],
            cards ? PosSheetActionTile::Form::card : PosSheetActionTile::Form::row, body);
        tile->setObjectName(QStringLiteral("action_%1").arg(i));
        column->addWidget(tile);
    }
    in.body = body;
    return in;
}

// Two passes put ordinary actions in two columns and destructive ones below them at full width.
// slot counts the tiles placed and index the position in the list. With five actions of which the
// third is destructive, action_0, 1, 3 and 4 fill rows 0 and 1, and action_2 spans row 2.
PosSheetFrameInputs gridInputs(
    const QString &title, const QList<PosSheetAction> &actions, std::function<void()> onClose)
{
    PosSheetFrameInputs in;
    in.title = title;
    in.onClose = std::move(onClose);
    in.compact = true;
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int slot = 0;
    int index = 0;
    for (const PosSheetAction &a : actions) {
        if (!a.destructive) {
            auto *tile = new PosSheetActionTile(a, PosSheetActionTile::Form::gridTile, body);
            tile->setObjectName(QStringLiteral("action_%1").arg(index));
            grid->addWidget(tile, slot / 2, slot % 2);
            ++slot;
        }
        ++index;
    }
    // Rounds up, so a half-filled last row is not reused: three ordinary tiles occupy rows 0 and
    // 1, and the first destructive one goes to row 2.
    int row = (slot + 1) / 2;
    index = 0;
    for (const PosSheetAction &a : actions) {
        if (a.destructive) {
            auto *tile = new PosSheetActionTile(a, PosSheetActionTile::Form::gridTile, body);
            tile->setObjectName(QStringLiteral("action_%1").arg(index));
            grid->addWidget(tile, row++, 0, 1, 2);
        }
        ++index;
    }
    in.body = body;
    return in;
}

// A link tile: the icon above its label.
class LinkTile : public PosPressable
{
public:
    // The link is moved into the member before the body runs, so the name is taken from m_link and
    // not from the parameter, which is empty of use by then.
    LinkTile(PosSheetLink link, QWidget *parent)
        : PosPressable(parent)
        , m_link(std::move(link))
    {
        setAccessibleName(m_link.label);
        setFixedHeight(kLinkHeight);
        connect(this, &PosPressable::clicked, this, [this] {
            if (m_link.onTap) {
                view_rebuild::callCopy(m_link.onTap);
            }
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(
            QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
        p.fillPath(shape, PosColors::white);
        p.setPen(QPen(PosColors::line, 1));
        p.drawPath(shape);
        // The 24 px icon spans y = 14 to 38 and the label starts at 44, which leaves 40 px of the
        // fixed height for its two lines at most.
        pos_paint::drawIcon(p, m_link.icon, QPointF(width() / 2.0, 26), 24, PosColors::ink);
        const PosTextStyle style = PosText::body().withWeight(600);
        pos_paint::drawText(p, style, QRectF(6, 44, width() - 12, 2 * style.lineHeight()),
            m_link.label, Qt::AlignHCenter | Qt::AlignTop, 2);
        paintPressFeedback(p, shape, PosColors::ink);
    }

private:
    PosSheetLink m_link;
};

// columns is a divisor below, so it must be at least 1 when there are links. Tiles fill row by
// row: with three columns, link_6 lands in row 2, column 0.
PosSheetFrameInputs linkInputs(
    const QList<PosSheetLink> &links, std::function<void()> onClose, int columns)
{
    PosSheetFrameInputs in;
    in.title = QObject::tr("Quick links");
    in.onClose = std::move(onClose);
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c, 1);
    }
    for (int i = 0; i < links.size(); ++i) {
        auto *tile = new LinkTile(links[i], body);
        tile->setObjectName(QStringLiteral("link_%1").arg(i));
        grid->addWidget(tile, i / columns, i % columns);
    }
    in.body = body;
    return in;
}
} // namespace

// The helper runs while the base is being constructed, so the tiles exist before the frame does.
// The two grid views below work the same way.
PosActionSheetView::PosActionSheetView(const QString &title, const QString &subtitle,
    const QList<PosSheetAction> &actions, std::function<void()> onClose, QWidget *parent)
    : PosSheetFrame(actionInputs(title, subtitle, actions, std::move(onClose)), parent)
{ }

QList<PosSheetActionTile *> PosActionSheetView::tiles() const
{
    // The search is recursive, which it must be: the tiles are children of the body, not of the
    // sheet itself.
    return findChildren<PosSheetActionTile *>();
}

PosActionGridSheetView::PosActionGridSheetView(const QString &title,
    const QList<PosSheetAction> &actions, std::function<void()> onClose, QWidget *parent)
    : PosSheetFrame(gridInputs(title, actions, std::move(onClose)), parent)
{ }

QList<PosSheetActionTile *> PosActionGridSheetView::tiles() const
{
    // Tiles come in the order they were created, so destructive ones are last wherever they stood
    // in the list. The object name, not the place in this result, tells which action a tile
    // belongs to.
    return findChildren<PosSheetActionTile *>();
}

PosLinkGridSheetView::PosLinkGridSheetView(
    const QList<PosSheetLink> &links, std::function<void()> onClose, int columns, QWidget *parent)
    : PosSheetFrame(linkInputs(links, std::move(onClose), columns), parent)
{ }
