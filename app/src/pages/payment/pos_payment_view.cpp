#include "pages/payment/pos_payment_view.h"

#include "pages/payment/payment_view_parts.h"
#include "pages/payment/pos_split_panel_view.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_spinner.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_layout.h"
#include "theme/pos_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

using payment_view_parts::named;

// Joins parts of one line of text: the split chip with its leg amount, and the discount label with
// its amount.
const QString kDot = QStringLiteral(" \u00b7 ");

// Makes a line one pixel thick that stretches along its other axis to fill the layout it is put
// in.
QFrame *rule(QWidget *parent, bool vertical)
{
    auto *line = new QFrame(parent);
    line->setFixedSize(vertical ? QSize(1, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 1));
    // setFixedSize set the minimum as well as the maximum, so the long side would demand
    // QWIDGETSIZE_MAX pixels. Lowering that minimum to 1 keeps the large maximum and lets the
    // layout choose the length.
    if (vertical) {
        line->setMinimumHeight(1);
    } else {
        line->setMinimumWidth(1);
    }
    line->setStyleSheet(QStringLiteral("background:%1;").arg(PosColors::line.name()));
    return line;
}

// The switch has no default, so a compiler that checks enum switches can point out a new icon that
// is not handled. The wallet leaves by break and takes the bag below, as would any value outside
// the list.
PosIcon iconFor(PosPaymentIcon icon)
{
    switch (icon) {
    case PosPaymentIcon::cash:
        return PosIcon::pointOfSale;
    case PosPaymentIcon::card:
        return PosIcon::receipt;
    case PosPaymentIcon::payLater:
        return PosIcon::schedule;
    case PosPaymentIcon::wallet:
        break;
    }
    return PosIcon::bag;
}

// Colours only the subtitle on a method card. The status card takes its text colour from
// statusColours, where a positive tone is primaryDark instead of primary, so a change to one does
// not reach the other.
QColor toneText(PosStatusTone tone)
{
    switch (tone) {
    case PosStatusTone::positive:
        return PosColors::primary;
    case PosStatusTone::negative:
        return PosColors::dangerDark;
    case PosStatusTone::attention:
        return PosColors::warning;
    case PosStatusTone::info:
        return PosColors::info;
    default:
        return PosColors::muted;
    }
}

// fill, border, text of the status card
std::tuple<QColor, QColor, QColor> statusColours(PosStatusTone tone)
{
    // The three values have the same type and buildStatusCard unpacks them by position, so
    // swapping two of them would still compile and would silently paint the wrong colours.
    switch (tone) {
    case PosStatusTone::negative:
        return { PosColors::dangerSoft, PosColors::dangerLine, PosColors::dangerDark };
    case PosStatusTone::positive:
        return { PosColors::primarySoft, PosColors::primaryLine, PosColors::primaryDark };
    case PosStatusTone::attention:
        return { PosColors::warningSoft, PosColors::warningLine, PosColors::warning };
    case PosStatusTone::info:
        return { PosColors::infoSoft, PosColors::infoLine, PosColors::info };
    default:
        return { PosColors::surfaceAlt, PosColors::line, PosColors::muted };
    }
}

// A method card: the icon, then the label with the optional subtitle under it in its tone, all
// inside the card; a selected card has the primary border and wash.
class PaymentMethodCard : public PosPressable
{
public:
    // The selection is fixed for the life of the card. The height arrives as a qreal and is cut to
    // whole pixels.
    PaymentMethodCard(const PosPaymentMethod &method, bool selected, qreal height,
        std::function<void()> onTap, QWidget *parent)
        : PosPressable(parent)
        , m_selected(selected)
    {
        // The method id at the end of the object name tells the cards of a row apart. The label
        // and subtitle names below end the same way.
        setObjectName(QStringLiteral("paymentMethod_") + method.id);
        setFixedHeight(static_cast<int>(height));
        // Every card of the row takes the same share of its width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The class is local to this file, so a dynamic property lets outside code read the
        // selection through a plain QObject pointer.
        setProperty("selected", selected);
        setAccessibleName(method.label);
        // A method without a subtitle gets an empty description.
        setAccessibleDescription(method.subtitle.value_or(QString()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 12, 0);
        row->setSpacing(10);
        auto *icon = new QLabel(QString(PosIcons::glyph(iconFor(method.icon))), this);
        icon->setFont(PosIcons::font(20));
        icon->setStyleSheet(QStringLiteral("color:%1;background:transparent;")
                                .arg((selected ? PosColors::primaryDark : PosColors::ink).name()));
        // Mouse events pass over the icon and the texts and go to the card itself, so the whole
        // card acts as one target.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // This stretch and the equal one after the texts centre them vertically, whether there is
        // one line or two.
        texts->addStretch(1);
        auto *label = posStyledLabel(method.label, PosText::title(), this);
        label->setObjectName(QStringLiteral("paymentMethodLabel_") + method.id);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
        // Without a subtitle no second label is created, so the title alone sits in the middle of
        // the card.
        if (method.subtitle) {
            auto *subtitle = posStyledLabel(*method.subtitle,
                PosText::tag().withWeight(500).withColor(toneText(method.tone)), this);
            subtitle->setObjectName(QStringLiteral("paymentMethodSubtitle_") + method.id);
            subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(subtitle);
        }
        texts->addStretch(1);
        row->addLayout(texts, 1);
        // The handler keeps its own copy of onTap. The check matters because calling an empty
        // std::function throws std::bad_function_call.
        QObject::connect(this, &PosPressable::clicked, this, [onTap] {
            if (onTap) {
                onTap();
            }
        });
    }

    // Lets assistive tools announce which method is chosen, which is otherwise shown only by
    // border and fill. The base state is filled in first and the two flags are added to it.
    void posAccessibleState(QAccessible::State &state) const override
    {
        PosPressable::posAccessibleState(state);
        state.selectable = true;
        state.selected = m_selected;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so the box is pulled in by half the border: 1 pixel for
        // the selected card's border of 2, and 0.5 for a border of 1. Without this the outer half
        // of the stroke would fall outside the widget and be clipped.
        const qreal border = m_selected ? 2 : 1;
        const QRectF box
            = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath shape;
        shape.addRoundedRect(box, 12, 12);
        painter.fillPath(shape, m_selected ? PosColors::primaryWash : PosColors::white);
        // The feedback is painted over the fill but before the outline, so the border stays on top
        // while the card is pressed.
        paintPressFeedback(painter, shape, PosColors::primary);
        painter.setPen(QPen(m_selected ? PosColors::primary : PosColors::line, border));
        painter.drawPath(shape);
    }

private:
    // Read by both the painting and the accessible state, so the two agree on which card is
    // selected.
    bool m_selected;
};

std::function<void()> orNothing(const std::function<void()> &action)
{
    return action ? action : std::function<void()>([] {});
}

} // namespace

// The model and the actions are moved into the members before the body runs, which the build
// functions need because they read only those members.
PosPaymentView::PosPaymentView(PosPaymentModel model, PosPaymentActions actions, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("posPaymentView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader());
    outer->addWidget(rule(this, false));
    // The middle row has the only stretch in the outer layout, so it takes the height left by the
    // header and footer. Inside it the left column takes the width left by the fixed right panel.
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(buildLeftColumn(), 1);
    middle->addWidget(rule(this, true));
    middle->addWidget(buildRightPanel());
    outer->addLayout(middle, 1);
    outer->addWidget(rule(this, false));
    outer->addWidget(buildFooter());
}

// Only the presence of an order id matters, not its value.
QString PosPaymentView::overline(const PosPaymentModel &model)
{
    return model.orderId ? QStringLiteral("TO PAY \u00b7 ORDER #%1").arg(*model.orderId)
                         : QStringLiteral("TO PAY");
}

// Returns an empty string for a count of 1 or less, which buildHeader takes as no chip. The guest
// index and the leg are counted from zero and shown from one: guest index 0 with a count of 3
// gives "Guest 1 of 3", while leg 1 without a guest gives "Split · paying 2 of 3". A guest index
// takes precedence over the leg.
QString PosPaymentView::splitChip(const PosPaymentModel &model)
{
    if (model.splitCount <= 1) {
        return {};
    }
    QString text = model.guestIndex
        ? QStringLiteral("Guest %1 of %2").arg(*model.guestIndex + 1).arg(model.splitCount)
        : QStringLiteral("Split \u00b7 paying %1 of %2")
              .arg(model.currentLeg + 1)
              .arg(model.splitCount);
    // The amount follows either wording, so a leg amount of 12.50 gives "Guest 1 of 3 · 12.50".
    if (model.legAmountText) {
        text += kDot + *model.legAmountText;
    }
    return text;
}

QWidget *PosPaymentView::buildHeader()
{
    // The layout is read once here, so resizing the view afterwards does not change the size of
    // the amount.
    const PosLayout layout = PosLayout::of(this);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 16, 16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(named(
        posStyledLabel(overline(m_model), PosText::overline().withColor(PosColors::muted), header),
        QStringLiteral("paymentOverline")));
    texts->addWidget(named(posStyledLabel(m_model.dueText,
                               PosText::amount().withSize(layout.isShort() ? 26 : 28), header),
        QStringLiteral("paymentDue")));
    row->addLayout(texts);
    const QString chip = splitChip(m_model);
    // Without a chip neither the pill nor the spacing before it is added, so no gap or empty
    // coloured box is left beside the amount.
    if (!chip.isEmpty()) {
        auto *pill = named(
            posStyledLabel(chip,
                PosText::label().withWeight(QFont::DemiBold).withColor(PosColors::info), header),
            QStringLiteral("paymentSplitChip"));
        pill->setContentsMargins(10, 4, 10, 4);
        pill->setStyleSheet(
            QStringLiteral("background:%1;border-radius:10px;").arg(PosColors::infoSoft.name()));
        row->addSpacing(16);
        row->addWidget(pill, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    // When closing is not allowed the button is left out altogether instead of being shown
    // disabled.
    if (m_model.canClose) {
        auto *close = new PosButton(QString(), PosButtonKind::ghost, PosButtonSize::md, header);
        close->setObjectName(QStringLiteral("paymentClose"));
        close->setLeadingIcon(PosIcon::close);
        // The button has an icon and no text, so the accessible name is what a screen reader can
        // announce.
        close->setAccessibleName(QStringLiteral("Close"));
        close->setFixedSize(44, 44);
        connect(close, &PosButton::clicked, close, orNothing(m_actions.onClose));
        row->addWidget(close, 0, Qt::AlignTop);
    }
    return header;
}

// Stacks the method cards, the amount box, the helper row and then either the pay-later note or
// the keypad. The first three are present for every model; only the last place switches on
// payLater.
QWidget *PosPaymentView::buildLeftColumn()
{
    const PosLayout layout = PosLayout::of(this);
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("leftColumn"));
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(24, 16, 24, 16);
    box->setSpacing(10);

    auto *methods = new QWidget(column);
    methods->setObjectName(QStringLiteral("methods"));
    auto *methodRow = new QHBoxLayout(methods);
    methodRow->setContentsMargins(0, 0, 0, 0);
    methodRow->setSpacing(10);
    for (const PosPaymentMethod &method : m_model.methods) {
        // The callback and the id are copied for the handler, which outlives this loop step. The
        // tap reports the id and does not mark the card as selected; the selection shows only in a
        // view built from a model with the new selectedMethodId.
        const std::function<void(QString)> select = m_actions.onMethodSelected;
        const QString id = method.id;
        methodRow->addWidget(
            new PaymentMethodCard(
                method, method.id == m_model.selectedMethodId, layout.isShort() ? 56 : 64,
                [select, id] {
                    if (select) {
                        select(id);
                    }
                },
                methods),
            1);
    }
    box->addWidget(methods);

    auto *amountBox = new QWidget(column);
    amountBox->setObjectName(QStringLiteral("amountBox"));
    // The id selector limits the border and background to the box. Without it the rule would
    // cascade to the labels inside and each would draw its own border.
    amountBox->setStyleSheet(QStringLiteral("#amountBox{background:%1;border:1px solid %2;"
                                            "border-radius:12px;}")
                                 .arg(PosColors::surfaceAlt.name(), PosColors::line.name()));
    auto *amountRow = new QHBoxLayout(amountBox);
    amountRow->setContentsMargins(16, 8, 16, 8);
    amountRow->addWidget(named(
        posStyledLabel(m_model.amountLabel, PosText::body().withColor(PosColors::muted), amountBox),
        QStringLiteral("paymentAmountLabel")));
    amountRow->addStretch(1);
    // With pay later the box shows only its label, since there is no typed amount to display.
    if (!m_model.payLater) {
        amountRow->addWidget(named(
            posStyledLabel(m_model.amountText,
                PosText::amount().withSize(layout.isShort() ? 30 : 36).withLetterSpacing(-0.72),
                amountBox),
            QStringLiteral("paymentAmount")));
    }
    box->addWidget(amountBox);

    auto *helper = new QWidget(column);
    helper->setObjectName(QStringLiteral("helperRow"));
    // The fixed height keeps this row the same size with or without text, so the keypad below
    // stays in place when the note or the change appears.
    helper->setFixedHeight(18);
    auto *helperRow = new QHBoxLayout(helper);
    helperRow->setContentsMargins(4, 0, 4, 0);
    helperRow->addWidget(
        named(posStyledLabel(m_model.balanceNote.value_or(QString()),
                  PosText::label().withWeight(QFont::Normal).withColor(PosColors::muted), helper),
            QStringLiteral("paymentBalanceNote")));
    helperRow->addStretch(1);
    // At most one of the two texts is shown, and the change wins if both are set. The colour and
    // the object name follow the same choice, so code that looks up "paymentShort" finds nothing
    // while change is shown.
    if (m_model.changeText || m_model.shortText) {
        const bool change = m_model.changeText.has_value();
        helperRow->addWidget(
            named(posStyledLabel(change ? *m_model.changeText : *m_model.shortText,
                      PosText::label()
                          .withWeight(QFont::Bold)
                          .withColor(change ? PosColors::primary : PosColors::danger),
                      helper),
                change ? QStringLiteral("paymentChange") : QStringLiteral("paymentShort")));
    }
    box->addWidget(helper);

    // The note replaces the whole keypad, so the quick amounts, Split, Discount and the drawer key
    // are not offered for pay later either.
    if (m_model.payLater) {
        auto *note = new QWidget(column);
        note->setObjectName(QStringLiteral("payLaterNote"));
        note->setStyleSheet(QStringLiteral("#payLaterNote{background:%1;border:1px solid %2;"
                                           "border-radius:12px;}")
                                .arg(PosColors::infoSoft.name(), PosColors::infoLine.name()));
        auto *noteRow = new QHBoxLayout(note);
        noteRow->setContentsMargins(16, 14, 16, 14);
        auto *clock = new QLabel(QString(PosIcons::glyph(PosIcon::schedule)), note);
        clock->setFont(PosIcons::font(22));
        clock->setStyleSheet(QStringLiteral("color:%1;").arg(PosColors::info.name()));
        noteRow->addWidget(clock, 0, Qt::AlignTop);
        auto *text
            = posStyledLabel(kPayLaterNote, PosText::body().withColor(PosColors::info), note);
        text->setWordWrap(true);
        noteRow->addWidget(text, 1);
        box->addWidget(note);
        // Takes up the room the keypad would have used, which holds the note directly under the
        // helper row.
        box->addStretch(1);
    } else {
        box->addWidget(buildKeypad(), 1);
    }
    return column;
}

// Places two separate pads side by side: a narrow column with the quick amounts and Exact, and the
// main pad with the digits and the function keys. Each key carries its own copy of its callback.
QWidget *PosPaymentView::buildKeypad()
{
    auto *keypad = new QWidget(this);
    keypad->setObjectName(QStringLiteral("keypad"));
    auto *row = new QHBoxLayout(keypad);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *quick = new PosKeypad(keypad);
    quick->setObjectName(QStringLiteral("quickKeys"));
    QList<QList<PosKey>> quickRows;
    // Four amounts at most, because Exact needs the last of the five rows. Further amounts in the
    // model are not shown.
    const int shown = std::min<int>(4, m_model.quickAmounts.size());
    for (int i = 0; i < shown; ++i) {
        // A tap reports the position in quickAmounts, not the amount, so the receiver must look it
        // up in the same list this view was built from.
        const std::function<void(int)> onQuick = m_actions.onQuickAmount;
        PosKey key = PosKey::digit(m_model.quickAmounts.at(i).label, [onQuick, i] {
            if (onQuick) {
                onQuick(i);
            }
        });
        key.fontSize = 16;
        // The visible label is only an amount, so the spoken one says what the key does with it.
        key.semanticLabel = QStringLiteral("Tender ") + m_model.quickAmounts.at(i).label;
        quickRows << QList<PosKey> { key };
    }
    PosKey exact
        = PosKey::digit(QStringLiteral("Exact ") + m_model.exactText, orNothing(m_actions.onExact));
    exact.kind = PosKeyKind::primaryOutline;
    exact.fontSize = 15;
    exact.semanticLabel = QStringLiteral("Exact amount");
    // Exact follows directly after the last quick amount, so its row depends on their number: with
    // two amounts it is the third row, and with none it is the first.
    quickRows << QList<PosKey> { exact };
    // Blank keys fill the column up to five rows. Two amounts and Exact make three, so two blanks
    // are added.
    while (quickRows.size() < 5) {
        PosKey blank;
        blank.kind = PosKeyKind::blank;
        quickRows << QList<PosKey> { blank };
    }
    quick->setRows(quickRows);
    quick->setGap(8);
    quick->setFixedWidth(120);
    // Five keys of 49 with four gaps of 8 make 277, close to the main pad's four keys of 64 with
    // three gaps of 8, which make 280. Changing a row count, gap or key height on one side puts
    // the two columns out of line.
    quick->setKeyHeight(49);

    // Copied into a local so that the key handlers hold the callback itself and do not depend on
    // the view.
    const std::function<void(QString)> onDigit = m_actions.onDigit;
    // The text on the key is also what it sends, so "00" arrives as one call with two digits, not
    // as two calls.
    const auto digit = [onDigit](const QString &label) {
        PosKey key = PosKey::digit(label, [onDigit, label] {
            if (onDigit) {
                onDigit(label);
            }
        });
        key.kind = PosKeyKind::pad;
        key.fontSize = label == QLatin1String("00") ? 22 : 26;
        return key;
    };
    // Starts from a digit key and adds the icon and the spoken text. The kind stays as
    // PosKey::digit set it unless the caller changes it, as the Split and Backspace keys do.
    const auto action = [](const QString &label, PosIcon icon, std::function<void()> onTap,
                            const QString &semantic) {
        PosKey key = PosKey::digit(label, std::move(onTap));
        key.icon = icon;
        key.semanticLabel = semantic;
        return key;
    };
    // The same callback opens and closes the split; only the wording and the kind follow
    // splitActive. With three parts the active key reads "Split · 3".
    PosKey split
        = action(m_model.splitActive ? QStringLiteral("Split \u00b7 %1").arg(m_model.splitCount)
                                     : QStringLiteral("Split"),
            PosIcon::people, orNothing(m_actions.onToggleSplit),
            m_model.splitActive ? QStringLiteral("Close split") : QStringLiteral("Split payment"));
    split.kind = m_model.splitActive ? PosKeyKind::accent : PosKeyKind::digit;
    PosKey backspace = action(QString(), PosIcon::backspace, orNothing(m_actions.onBackspace),
        QStringLiteral("Backspace"));
    backspace.kind = PosKeyKind::pad;
    // No action leaves the Discount key disabled until the discounts sheet exists.
    PosKey discount = action(
        QStringLiteral("Discount"), PosIcon::tag, m_actions.onDiscount, QStringLiteral("Discount"));
    auto *pad = new PosKeypad(keypad);
    pad->setObjectName(QStringLiteral("mainPad"));
    // The first three columns hold the typing keys and the fourth holds the functions, so every
    // row needs exactly four keys to keep the columns aligned.
    pad->setRows({
        { digit(QStringLiteral("1")), digit(QStringLiteral("2")), digit(QStringLiteral("3")),
            action(QStringLiteral("Reset"), PosIcon::refresh, orNothing(m_actions.onReset),
                QStringLiteral("Reset amount")) },
        { digit(QStringLiteral("4")), digit(QStringLiteral("5")), digit(QStringLiteral("6")),
            split },
        { digit(QStringLiteral("7")), digit(QStringLiteral("8")), digit(QStringLiteral("9")),
            discount },
        { digit(QStringLiteral("00")), digit(QStringLiteral("0")), backspace,
            action(QStringLiteral("Open drawer"), PosIcon::pointOfSale,
                orNothing(m_actions.onOpenDrawer), QStringLiteral("Open drawer")) },
    });
    pad->setGap(8);
    pad->setKeyHeight(64);
    // Both pads are aligned to the top, so spare height stays below them and their first rows
    // start level.
    row->addWidget(quick, 0, Qt::AlignTop);
    row->addWidget(pad, 1, Qt::AlignTop);
    return keypad;
}

// The split panel has the stretch, so it takes the height that the status card and the help text
// leave, and it shrinks when a status appears.
QWidget *PosPaymentView::buildRightPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("rightPanel"));
    panel->setFixedWidth(300);
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(12);
    // These callbacks are passed on as they are, without orNothing, so the split panel can receive
    // empty ones.
    PosSplitPanelActions split;
    split.onMore = m_actions.onMoreSplits;
    split.onFewer = m_actions.onFewerSplits;
    split.onEditLeg = m_actions.onEditLeg;
    split.onSplitMode = m_actions.onSplitMode;
    split.onChangeItems = m_actions.onChangeItems;
    box->addWidget(new PosSplitPanelView(m_model.split, split, panel), 1);
    if (m_model.status) {
        box->addWidget(buildStatusCard(*m_model.status));
    }
    auto *help = posStyledLabel(kHelpText, PosText::caption().withColor(PosColors::faint), panel);
    help->setObjectName(QStringLiteral("paymentHelp"));
    help->setWordWrap(true);
    box->addWidget(help);
    return panel;
}

// The wording and the tone come from the status, but the buttons come from the model's flags.
// Since the card is built only when there is a status, canCancel and canRetry show nothing without
// one.
QWidget *PosPaymentView::buildStatusCard(const PosPaymentStatus &status)
{
    const auto [fill, border, text] = statusColours(status.tone);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("statusCard"));
    // Lets the widget paint the background given by its style sheet, so the card's fill does not
    // depend on the widget's class.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#statusCard{background:%1;border:1px solid %2;"
                                       "border-radius:12px;}")
                            .arg(fill.name(), border.name()));
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(6);
    // A status that is neither busy nor titled gets no title row, so no empty line is left above
    // the message. When both are present, the spinner comes before the title.
    if (status.busy || status.title) {
        auto *titleRow = new QHBoxLayout;
        if (status.busy) {
            titleRow->addWidget(new PosSpinner(14, card, text));
        }
        if (status.title) {
            titleRow->addWidget(
                named(posStyledLabel(*status.title,
                          PosText::label().withWeight(QFont::DemiBold).withColor(text), card),
                    QStringLiteral("statusTitle")));
        }
        titleRow->addStretch(1);
        box->addLayout(titleRow);
    }
    auto *message = named(posStyledLabel(status.message, PosText::body().withColor(text), card),
        QStringLiteral("statusMessage"));
    message->setWordWrap(true);
    box->addWidget(message);
    if (m_model.canCancel || m_model.canRetry) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        if (m_model.canCancel) {
            auto *cancel = new PosButton(QStringLiteral("Cancel payment"),
                PosButtonKind::dangerGhost, PosButtonSize::xs, card);
            cancel->setObjectName(QStringLiteral("statusCancel"));
            connect(cancel, &PosButton::clicked, cancel, orNothing(m_actions.onCancelPayment));
            buttons->addWidget(cancel);
        }
        if (m_model.canRetry) {
            // A busy reader changes only the wording. Both labels raise the same onRetry, so its
            // receiver has to tell the two cases apart.
            auto *retry = new PosButton(m_model.readerBusy ? QStringLiteral("Clear reader & retry")
                                                           : QStringLiteral("Try again"),
                PosButtonKind::outline, PosButtonSize::xs, card);
            retry->setObjectName(QStringLiteral("statusRetry"));
            connect(retry, &PosButton::clicked, retry, orNothing(m_actions.onRetry));
            buttons->addWidget(retry);
        }
        buttons->addStretch(1);
        box->addLayout(buttons);
    }
    return card;
}

// Puts the discount on the left and the confirm button on the right. The discount label is created
// even with no text, so it can be found by name in every case.
QWidget *PosPaymentView::buildFooter()
{
    const PosLayout layout = PosLayout::of(this);
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 12, 24, 12);
    QString discount;
    if (m_model.discountLabel) {
        discount = *m_model.discountLabel;
    }
    // The separator is added only when a label came first: "Lunch" and "-2.00" give "Lunch ·
    // -2.00", while "-2.00" alone stays without a dot.
    if (m_model.discountText) {
        discount += (discount.isEmpty() ? QString() : kDot) + *m_model.discountText;
    }
    row->addWidget(
        named(posStyledLabel(discount, PosText::body().withColor(PosColors::muted), footer),
            QStringLiteral("paymentDiscount")));
    row->addStretch(1);
    QString label = m_model.primaryLabel;
    if (m_model.primaryAmount) {
        label += QStringLiteral("   ") + *m_model.primaryAmount;
    }
    auto *primary = new PosButton(label, PosButtonKind::primary,
        layout.isShort() ? PosButtonSize::xl : PosButtonSize::xxl, footer);
    primary->setObjectName(QStringLiteral("paymentConfirm"));
    primary->setMinimumWidth(320);
    // Processing overrides canConfirm, so the button cannot be tapped a second time while a
    // payment is running.
    primary->setEnabled(m_model.canConfirm && !m_model.processing);
    primary->setLoading(m_model.processing);
    connect(primary, &PosButton::clicked, primary, orNothing(m_actions.onConfirm));
    row->addWidget(primary);
    return footer;
}
