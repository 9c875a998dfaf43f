/*
 * Turns a split model into widgets and reports taps through the action callbacks, without changing
 * the split itself. setModel() stores the model, and rebuild() retires the current widgets and
 * builds header, items, guests and footer anew from it; a resize that crosses the compact width
 * does the same. A tap runs a stored callback, and its effect shows up only when the owner calls
 * setModel() again. The build methods share the model, the compact test and the pointers to the
 * two scroll areas.
 */
#include "pages/payment/pos_item_split_view.h"

#include "pages/payment/item_split_cards.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Compared with the width of the whole window, whereas kThreeColumnsFrom is compared with the
// space left for the item cards.
constexpr int kCompactBelow = 1200;
constexpr int kGuestsWidth = 360;
constexpr int kGuestsWidthCompact = 320;
constexpr int kItemCardHeight = 64;
constexpr int kThreeColumnsFrom = 900;
constexpr int kGap = 8;

enum class NoticeTone { negative, attention, positive, info };

struct ToneColours
{
    QColor fill;
    QColor line;
    QColor text;
};

// The info tone leaves the switch and takes the return at the end, which also gives every path a
// value. As there is no default, a compiler can warn about a tone added without its own case.
ToneColours toneColours(NoticeTone tone)
{
    switch (tone) {
    case NoticeTone::negative:
        return { PosColors::dangerSoft, PosColors::dangerLine, PosColors::dangerDark };
    case NoticeTone::attention:
        return { PosColors::warningSoft, PosColors::warningLine, PosColors::warning };
    case NoticeTone::positive:
        return { PosColors::primarySoft, PosColors::primaryLine, PosColors::primaryDark };
    case NoticeTone::info:
        break;
    }
    return { PosColors::infoSoft, PosColors::infoLine, PosColors::info };
}

// A rounded box with an icon and at most two lines of text in the tone's colours.
QWidget *notice(
    const QString &name, NoticeTone tone, PosIcon icon, const QString &text, QWidget *parent)
{
    const ToneColours colours = toneColours(tone);
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setMinimumHeight(40);
    // The name is also the stylesheet selector, which keeps the fill and border on the box and off
    // the icon and text inside it. It therefore has to be a valid id.
    box->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:10px;}")
                           .arg(name, colours.fill.name(), colours.line.name()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto *glyph = new QLabel(QString(PosIcons::glyph(icon)), box);
    glyph->setFont(PosIcons::font(16));
    glyph->setStyleSheet(QStringLiteral("color:%1;").arg(colours.text.name()));
    row->addWidget(glyph);
    auto *label = posStyledLabel(text, PosText::body().withColor(colours.text), box);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setWordWrap(true);
    // Room for two lines and 2 pixels to spare: a line height of 20 gives 42. Longer text is cut
    // off.
    label->setMaximumHeight(qRound(PosText::body().lineHeight() * 2) + 2);
    row->addWidget(label, 1);
    return box;
}

// The area takes ownership of the content in setWidget(), which is why callers create it without a
// parent. The content follows the area's width and scrolls only vertically.
QScrollArea *scrollArea(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    content->setStyleSheet(QStringLiteral("background:transparent;"));
    area->setWidget(content);
    return area;
}

} // namespace

PosItemSplitView::PosItemSplitView(PosItemSplitActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_root(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("itemSplitView"));
    // The left and right margins of 20 are counted again, as 40, in buildItems(); change both
    // together.
    m_root->setContentsMargins(20, 12, 20, 16);
    m_root->setSpacing(12);
}

// Goes by the top-level window and not by this widget: a window 1199 wide is compact, one 1200
// wide is not.
bool PosItemSplitView::compact() const
{
    const QWidget *screen = window();
    return (screen ? screen->width() : width()) < kCompactBelow;
}

// Rebuilds on each call, even for an equal model, so don't hold on to child widgets across it.
void PosItemSplitView::setModel(const PosItemSplitModel &model)
{
    m_model = model;
    rebuild();
}

void PosItemSplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Within one mode the layouts cope with a new size alone. m_wasCompact is the mode the present
    // widgets were built for, so this compares with what is on screen and not with the previous
    // size.
    if (compact() != m_wasCompact) {
        rebuild();
    }
}

void PosItemSplitView::rebuild()
{
    // The offsets have to be read before buildItems() and buildGuests() point these members at new
    // areas. Both pointers are null until the first build.
    if (m_itemsArea) {
        m_itemsScroll = m_itemsArea->verticalScrollBar()->value();
    }
    if (m_guestsArea) {
        m_guestsScroll = m_guestsArea->verticalScrollBar()->value();
    }
    m_wasCompact = compact();
    // The new parts are appended to the root layout, so the old ones have to leave it first.
    view_rebuild::retireItems(m_root);
    m_root->addWidget(buildHeader());
    auto *body = new QWidget(this);
    auto *columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);
    // The items take all the spare width, as the guests column has a fixed one.
    columns->addWidget(buildItems(), 1);
    columns->addWidget(buildGuests());
    m_root->addWidget(body, 1);
    m_root->addWidget(buildFooter());
    m_itemsArea->verticalScrollBar()->setValue(m_itemsScroll);
    m_guestsArea->verticalScrollBar()->setValue(m_guestsScroll);
}

QWidget *PosItemSplitView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setFixedHeight(64);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *back = new PosIconButton(
        PosIcon::chevronLeft, QStringLiteral("Back to payment"), 40, 20, header);
    back->setObjectName(QStringLiteral("itemSplitBack"));
    // The callback is looked up at the moment of the tap, and an empty one makes the tap do
    // nothing. The other buttons and cards here follow the same pattern.
    connect(back, &PosPressable::clicked, this, [this] {
        if (m_actions.back) {
            view_rebuild::callCopy(m_actions.back);
        }
    });
    row->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(posStyledLabel(QStringLiteral("Split by item"), PosText::heading(), header));
    auto *subtitle
        = posStyledLabel(m_model.subtitle, PosText::body().withColor(PosColors::muted), header);
    subtitle->setObjectName(QStringLiteral("itemSplitSubtitle"));
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    row->addWidget(
        posStyledLabel(m_model.amountLabel, PosText::body().withColor(PosColors::muted), header));
    auto *amount = posStyledLabel(m_model.amountText, PosText::amount().withSize(24), header);
    amount->setObjectName(QStringLiteral("itemSplitAmount"));
    row->addWidget(amount);
    return header;
}

QWidget *PosItemSplitView::buildItems()
{
    auto *column = new QWidget(this);
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    auto *prompt = new QHBoxLayout;
    prompt->setSpacing(6);
    prompt->addWidget(posStyledLabel(QStringLiteral("Tap what"), PosText::title(), column));
    // The chip takes the strong colour of the selected guest, so prompt and guest change together
    // on a rebuild.
    const GuestColors colours = guestColors(m_model.selected);
    auto *chip = posStyledLabel(pos_payment_model::guestName(m_model.selected),
        PosText::label().withWeight(QFont::DemiBold).withColor(PosColors::white), column);
    chip->setObjectName(QStringLiteral("itemSplitPicking"));
    chip->setContentsMargins(10, 2, 10, 2);
    chip->setStyleSheet(
        QStringLiteral("background:%1;border-radius:12px;").arg(colours.strong.name()));
    prompt->addWidget(chip);
    prompt->addWidget(posStyledLabel(QStringLiteral("had."), PosText::title(), column));
    prompt->addSpacing(8);
    auto *hint
        = posStyledLabel(QStringLiteral("Tap again to take it back. Anything left over is shared."),
            PosText::body().withColor(PosColors::muted), column);
    // With its own width ignored, the long hint can't force the column wider; it gets what the
    // rest of the row leaves.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    prompt->addWidget(hint, 1);
    box->addLayout(prompt);
    if (m_model.addedNotice) {
        box->addWidget(notice(QStringLiteral("itemSplitAdded"), NoticeTone::info,
            PosIcon::infoOutline, *m_model.addedNotice, column));
    }
    // Has no parent yet; scrollArea() passes it to the area once it is filled.
    auto *grid = new QWidget;
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(kGap);
    const int guestsWidth = compact() ? kGuestsWidthCompact : kGuestsWidth;
    // Takes off the guests column, the 16 between the columns and the 40 of side margins. With the
    // 360 guests column, a view 1316 wide leaves 900 and gets three cards per row, while one 1240
    // wide leaves 824 and gets two.
    const int available = std::max(0, width() - guestsWidth - 16 - 40);
    const int perRow = available >= kThreeColumnsFrom ? 3 : 2;
    for (int i = 0; i < m_model.items.size(); ++i) {
        const PosSplitItem &item = m_model.items.at(i);
        // Stays empty for a locked item, so its card has nothing to call.
        std::function<void()> tap;
        if (!item.locked) {
            // The key is copied into the callback, because the item is a reference into m_model,
            // which the next setModel() overwrites.
            tap = [this, key = item.unitId] {
                if (m_actions.tapItem) {
                    view_rebuild::callCopy(m_actions.tapItem, key);
                }
            };
        }
        auto *card = new ItemCard(item, m_model.selected, tap, grid);
        card->setFixedHeight(kItemCardHeight);
        // Fills row by row: with three per row, index 7 lands in row 2, column 1.
        cells->addWidget(card, i / perRow, i % perRow);
    }
    // Equal stretch on unused columns too, so a lone card doesn't spread over the full width.
    for (int c = 0; c < perRow; ++c) {
        cells->setColumnStretch(c, 1);
    }
    // The stretch goes to the first row below the cards, which keeps them at the top: 7 items at
    // three per row fill rows 0 to 2, and row 3 takes the spare height. With no items it is row 0.
    cells->setRowStretch(int((m_model.items.size() + perRow - 1) / perRow), 1);
    m_itemsArea = scrollArea(grid, column);
    m_itemsArea->setObjectName(QStringLiteral("itemSplitItems"));
    box->addWidget(m_itemsArea, 1);
    return column;
}

QWidget *PosItemSplitView::buildGuests()
{
    auto *column = new QWidget(this);
    column->setFixedWidth(compact() ? kGuestsWidthCompact : kGuestsWidth);
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->addWidget(posStyledLabel(QStringLiteral("Guests"), PosText::title(), column), 1);
    // Either one stays empty when the model forbids that step, and the stepper is then given
    // nothing to call.
    std::function<void()> fewer;
    std::function<void()> more;
    if (m_model.canRemoveGuest) {
        fewer = [this] {
            if (m_actions.removeGuest) {
                view_rebuild::callCopy(m_actions.removeGuest);
            }
        };
    }
    if (m_model.canAddGuest) {
        more = [this] {
            if (m_actions.addGuest) {
                view_rebuild::callCopy(m_actions.addGuest);
            }
        };
    }
    heading->addWidget(new GuestStepper(int(m_model.guests.size()), fewer, more, column));
    box->addLayout(heading);
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(kGap);
    for (const PosSplitGuest &guest : m_model.guests) {
        std::function<void()> select;
        // A paid guest can't be selected, as the card gets an empty callback.
        if (!guest.paid) {
            // Passes on the guest's own index, the one compared with m_model.selected below, and
            // not the position in the list.
            select = [this, index = guest.index] {
                if (m_actions.selectGuest) {
                    view_rebuild::callCopy(m_actions.selectGuest, index);
                }
            };
        }
        cards->addWidget(new GuestCard(guest, guest.index == m_model.selected, select, list));
    }
    cards->addStretch(1);
    m_guestsArea = scrollArea(list, column);
    m_guestsArea->setObjectName(QStringLiteral("itemSplitGuests"));
    box->addWidget(m_guestsArea, 1);
    auto *print = new PosButton(QStringLiteral("Print a bill per guest"), PosButtonKind::outline,
        PosButtonSize::md, column);
    print->setObjectName(QStringLiteral("itemSplitPrint"));
    print->setLeadingIcon(PosIcon::print);
    print->setFullWidth(true);
    print->setLoading(m_model.printing);
    // Disabled during a print, so a second tap can't start another run.
    print->setEnabled(m_model.canPrint && !m_model.printing);
    connect(print, &PosButton::clicked, this, [this] {
        if (m_actions.print) {
            view_rebuild::callCopy(m_actions.print);
        }
    });
    // Without canPrint the button is hidden altogether; during a print it stays visible but
    // disabled. The message below depends on neither.
    print->setVisible(m_model.canPrint);
    box->addWidget(print);
    if (m_model.printMessage) {
        auto *message = posStyledLabel(*m_model.printMessage,
            PosText::caption().withColor(
                m_model.printFailed ? PosColors::dangerDark : PosColors::muted),
            column);
        message->setObjectName(QStringLiteral("itemSplitPrintMessage"));
        message->setWordWrap(true);
        // The same cap of two lines as in notice().
        message->setMaximumHeight(qRound(PosText::caption().lineHeight() * 2) + 2);
        box->addWidget(message);
    }
    return column;
}

QWidget *PosItemSplitView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    QWidget *shown = nullptr;
    // One notice is shown, and the order decides which: when the model has both an empty and a
    // shared notice, only the empty one appears. All three cases use the same object name.
    if (m_model.emptyNotice) {
        shown = notice(QStringLiteral("itemSplitNotice"), NoticeTone::negative,
            PosIcon::errorCircle, *m_model.emptyNotice, footer);
    } else if (m_model.sharedNotice) {
        shown = notice(QStringLiteral("itemSplitNotice"), NoticeTone::attention, PosIcon::people,
            *m_model.sharedNotice, footer);
    } else {
        shown = notice(QStringLiteral("itemSplitNotice"), NoticeTone::positive, PosIcon::check,
            QStringLiteral("Every item has a guest"), footer);
    }
    row->addWidget(shown, 1);
    // The size depends on the mode, as does the minimum width below, so a resize across the
    // threshold needs the rebuild in resizeEvent().
    auto *take = new PosButton(m_model.payLabel + QStringLiteral("  ") + m_model.payAmount,
        PosButtonKind::primary, compact() ? PosButtonSize::xl : PosButtonSize::xxl, footer);
    take->setObjectName(QStringLiteral("itemSplitTake"));
    take->setMinimumWidth(compact() ? 280 : 340);
    // Only the empty notice blocks payment; items still shared between guests don't.
    take->setEnabled(!m_model.emptyNotice);
    connect(take, &PosButton::clicked, this, [this] {
        if (m_actions.takePayment) {
            view_rebuild::callCopy(m_actions.takePayment);
        }
    });
    row->addWidget(take);
    return footer;
}
