/*
 * Lays out the settings screen as a fixed-width rail and a stretching panel, and lets the caller
 * refill each part. The constructor builds the lasting frame with empty layouts; setRail(),
 * setPanelHeader() and setBody() then replace their own part and do not depend on each other's
 * order. Rail entries are rebuilt on each setRail() and never change their selection themselves: a
 * tap only reports the section's id through onSelect, and the highlight moves when setRail() is
 * called with the new id.
 */
#include "pages/settings/pos_settings_shell.h"

#include "shared/components/design/pos_badges.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/view_utils.h"
#include "theme/pos_layout.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A small round dot in a tone's colour.
class ToneDot : public QWidget
{
public:
    ToneDot(PosStatusTone tone, QWidget *parent)
        : QWidget(parent)
        , m_colour(posToneColors(tone).dot)
    {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

// One rail entry: icon, label and marker; raised and green when selected.
class RailItem : public PosPressable
{
public:
    // The selection is fixed for the item's life, since the colours and the accessible description
    // are set only here.
    RailItem(const PosSettingsSection &section, bool selected, QWidget *parent)
        : PosPressable(parent)
        , m_selected(selected)
    {
        setObjectName(QStringLiteral("settingsRail_") + section.id);
        setAccessibleName(section.label);
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        setMinimumHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        const QColor colour = selected ? PosColors::primary : PosColors::ink;
        auto *icon = new QLabel(QString(PosIcons::glyph(section.icon)), this);
        icon->setFont(PosIcons::font(20));
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, colour);
        icon->setPalette(palette);
        row->addWidget(icon);
        auto *label = posStyledLabel(section.label, PosText::label().withColor(colour), this);
        row->addWidget(label, 1);
        // A count of one or more wins over the tone. With a count of 3 and a tone the badge shows
        // 3 and there is no dot; with a count of 0 and a tone the dot appears; with neither the
        // row ends at the label.
        if (section.count && *section.count >= 1) {
            const PosToneColors tone = posToneColors(PosStatusTone::attention);
            auto *count = new PosCountBadge(*section.count, tone.dot, PosColors::white, 18, this);
            count->setObjectName(QStringLiteral("railCount"));
            row->addWidget(count);
        } else if (section.tone) {
            auto *dot = new ToneDot(*section.tone, this);
            dot->setObjectName(QStringLiteral("railDot"));
            row->addWidget(dot);
        }
    }

    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(PosColors::line, 1));
        p.setBrush(PosColors::white);
        // The box is drawn one pixel inside the widget so that its outline is not clipped: an item
        // 216 wide gets a box from 1 to 215.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }

private:
    bool m_selected;
};

} // namespace

PosSettingsShell::PosSettingsShell(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsShell"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_rail = new QWidget(this);
    m_rail->setObjectName(QStringLiteral("settingsRail"));
    m_rail->setAutoFillBackground(true);
    QPalette railPalette = m_rail->palette();
    railPalette.setColor(QPalette::Window, PosColors::surfaceAlt);
    m_rail->setPalette(railPalette);
    auto *railColumn = new QVBoxLayout(m_rail);
    railColumn->setContentsMargins(12, 16, 12, 12);
    railColumn->setSpacing(4);
    auto *items = new QWidget(m_rail);
    m_railItems = new QVBoxLayout(items);
    m_railItems->setContentsMargins(0, 0, 0, 0);
    m_railItems->setSpacing(4);
    auto *itemScroll = new QScrollArea(m_rail);
    itemScroll->setWidget(items);
    itemScroll->setWidgetResizable(true);
    itemScroll->setFrameShape(QFrame::NoFrame);
    itemScroll->viewport()->setAutoFillBackground(false);
    // setWidget() above turns this on for the widget it takes, so it must be switched off
    // afterwards for the rail's colour to show through.
    items->setAutoFillBackground(false);
    railColumn->addWidget(itemScroll, 1);
    auto *divider = new QFrame(m_rail);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(PosColors::line.name()));
    railColumn->addWidget(divider);
    m_railFoot = new QWidget(m_rail);
    m_railFoot->setObjectName(QStringLiteral("settingsRailFoot"));
    // The layout attaches itself to the foot; setRail() fetches it back with a cast and relies on
    // its being a QVBoxLayout.
    new QVBoxLayout(m_railFoot);
    railColumn->addWidget(m_railFoot);
    row->addWidget(m_rail);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("settingsPanel"));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(24, 16, 24, 0);
    panelColumn->setSpacing(12);
    m_header = new QWidget(panel);
    m_header->setObjectName(QStringLiteral("settingsPanelHeader"));
    // setPanelHeader() casts this layout back to QHBoxLayout, so the two must change together.
    new QHBoxLayout(m_header);
    m_header->layout()->setContentsMargins(0, 0, 0, 0);
    panelColumn->addWidget(m_header);
    auto *line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(PosColors::line.name()));
    panelColumn->addWidget(line);
    m_scroll = new QScrollArea(panel);
    m_scroll->setObjectName(QStringLiteral("settingsBodyScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelColumn->addWidget(m_scroll, 1);
    row->addWidget(panel, 1);
    // Gives the rail a width before the first resize event; resizeEvent() then follows the layout
    // tier.
    m_rail->setFixedWidth(railWidth());
}

int PosSettingsShell::railWidth() const
{
    return railWidthFor(PosLayout::of(this).tier());
}

void PosSettingsShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_rail->setFixedWidth(railWidth());
}

void PosSettingsShell::setRail(const QList<PosSettingsSection> &sections, const QString &selectedId,
    const QString &syncText, const QString &managedNote, std::optional<PosStatusTone> syncTone)
{
    // The old entries and the closing stretch go first, or a second call would append below them.
    view_rebuild::retireItems(m_railItems);
    for (const PosSettingsSection &section : sections) {
        auto *item = new RailItem(section, section.id == selectedId, m_railItems->parentWidget());
        // Copied for the click handler, since the section belongs to the caller's list and may be
        // gone by then.
        const QString id = section.id;
        connect(item, &PosPressable::clicked, this, [this, id] {
            // Looked up at the tap, so the callback may be set after the rail is filled; while it
            // is empty a tap does nothing.
            if (onSelect) {
                onSelect(id);
            }
        });
        m_railItems->addWidget(item);
    }
    m_railItems->addStretch(1);

    auto *foot = static_cast<QVBoxLayout *>(m_railFoot->layout());
    view_rebuild::retireItems(foot);
    foot->setContentsMargins(4, 8, 4, 0);
    foot->setSpacing(2);
    auto *syncRow = new QHBoxLayout;
    syncRow->setSpacing(6);
    if (syncTone) {
        auto *dot = new ToneDot(*syncTone, m_railFoot);
        dot->setObjectName(QStringLiteral("settingsSyncDot"));
        syncRow->addWidget(dot);
    }
    auto *sync = posStyledLabel(syncText, PosText::caption(), m_railFoot);
    sync->setObjectName(QStringLiteral("settingsSyncText"));
    syncRow->addWidget(sync, 1);
    foot->addLayout(syncRow);
    auto *note = posStyledLabel(managedNote, PosText::caption(), m_railFoot);
    note->setObjectName(QStringLiteral("settingsManagedNote"));
    note->setWordWrap(true);
    foot->addWidget(note);
}

void PosSettingsShell::setPanelHeader(
    const QString &title, const QString &subtitle, const QList<QWidget *> &actions)
{
    auto *row = static_cast<QHBoxLayout *>(m_header->layout());
    view_rebuild::retireItems(row);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = posStyledLabel(title, PosText::display(), m_header);
    titleLabel->setObjectName(QStringLiteral("settingsTitle"));
    texts->addWidget(titleLabel);
    auto *subtitleLabel = posStyledLabel(subtitle, PosText::caption(), m_header);
    subtitleLabel->setObjectName(QStringLiteral("settingsSubtitle"));
    subtitleLabel->setWordWrap(true);
    // Room for two lines and two spare pixels: a line height of 16 would give 34. A longer
    // subtitle is cut off there instead of pushing the body down.
    subtitleLabel->setMaximumHeight(int(PosText::caption().lineHeight() * 2 + 2));
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    for (QWidget *action : actions) {
        // The header becomes the parent and so the owner; the caller must not expect the widget to
        // survive the header.
        action->setParent(m_header);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
}

void PosSettingsShell::setBody(QWidget *body)
{
    // Handing in the current body again must stop here, or the lines below would retire the widget
    // they are about to show.
    if (body == m_body) {
        return;
    }
    // Taken out first because setWidget() would delete the old widget at once; on the first call
    // there is none and null is passed on.
    view_rebuild::retire(m_scroll->takeWidget());
    m_body = body;
    m_scroll->setWidget(body);
}
