/*
 * Builds a dialog body with three groups of choices: order type, time and source. The shell, its
 * two buttons and the scroll area are made once by timingInputs(), while rebuild() replaces the
 * content inside the scroll area for each model. A choice does not change its own selection: a
 * press calls the matching callback in m_actions, and the shown selection changes when setModel()
 * brings a new model.
 */
#include "shared/components/design/pos_timing_dialog_view.h"

#include "shared/components/design/pos_flow_box.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr qreal kChoiceRadius = 10;
constexpr qreal kChoicePadding = 16;
constexpr int kGroupGap = 20;
constexpr int kRowGap = 10;
constexpr qreal kPickerHeight = 36;
const QColor kDisabledFill = QColor::fromRgba(0xFFE6E9EE);

// Callbacks are optional, and calling an empty std::function would throw std::bad_function_call.
void run(const std::function<void()> &action)
{
    if (action) {
        action();
    }
}

// Used for both measuring and painting, so the width asked for in sizeHint() matches the text that
// is drawn.
PosTextStyle choiceStyle(qreal size, int weight, bool enabled)
{
    return PosText::label().withSize(size).withWeight(weight).withColor(
        enabled ? PosColors::ink : PosColors::disabled);
}

QLabel *groupTitle(const QString &text, const char *name, QWidget *parent)
{
    auto *label = posStyledLabel(text, PosText::body().withWeight(600), parent);
    label->setObjectName(QString::fromUtf8(name));
    return label;
}

// The grey box of a scheduled order: the day and the time to pick, and the ASAP rule.
class ScheduleBox : public QWidget
{
public:
    explicit ScheduleBox(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("timingSchedule"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PosColors::surfaceAlt);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

PosTimingChoice::PosTimingChoice(const QString &label, const std::optional<QString> &suffix,
    Look look, bool selected, bool enabled, QWidget *parent)
    : PosPressable(parent)
    , m_label(label)
    , m_suffix(suffix)
    , m_look(look)
    , m_selected(selected)
    , m_enabled(enabled)
{
    // The name includes the suffix: "ASAP" with "· 20 min" is announced as "ASAP · 20 min".
    setAccessibleName(announcedName());
    setFixedHeight(qCeil(look.height));
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString PosTimingChoice::announcedName() const
{
    return m_suffix ? m_label + QLatin1Char(' ') + *m_suffix : m_label;
}

void PosTimingChoice::posAccessibleState(QAccessible::State &state) const
{
    // The base goes first so that the three flags set below have the last word.
    PosPressable::posAccessibleState(state);
    state.disabled = !m_enabled;
    state.checkable = true;
    state.checked = m_selected;
}

QSize PosTimingChoice::sizeHint() const
{
    // Padding on both sides plus the label, then the suffix with the same leading space and weight
    // 500 that paintEvent() uses. The 2 added at the end leaves room for the slack given when
    // painting.
    qreal w = 2 * kChoicePadding
        + pos_paint::textWidth(choiceStyle(m_look.fontSize, textWeight(), m_enabled), m_label);
    if (m_suffix) {
        w += pos_paint::textWidth(
            choiceStyle(m_look.fontSize, 500, m_enabled), QLatin1Char(' ') + *m_suffix);
    }
    return QSize(qCeil(w) + 2, qCeil(m_look.height));
}

void PosTimingChoice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled choice is drawn without the selection mark, whatever m_selected says.
    const bool marked = m_selected && m_enabled;
    const qreal edge = marked ? 2 : 1;
    // A pen is centred on its path, so the box is inset by half the line width; otherwise the
    // outer half of the border would be cut off at the widget's edge. The 2 wide border is inset
    // by 1.
    const QRectF box = QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, kChoiceRadius, kChoiceRadius);
    p.fillPath(shape,
        !m_enabled   ? kDisabledFill
            : marked ? PosColors::primaryWash
                     : PosColors::white);
    p.setPen(QPen(marked ? PosColors::primary : PosColors::line, edge));
    p.drawPath(shape);
    if (m_enabled) {
        paintPressFeedback(p, shape, PosColors::primary);
    }

    const PosTextStyle style = choiceStyle(m_look.fontSize, textWeight(), m_enabled);
    const PosTextStyle suffixStyle
        = choiceStyle(m_look.fontSize, 500, m_enabled).withColor(PosColors::muted);
    const QString suffix = m_suffix ? QLatin1Char(' ') + *m_suffix : QString();
    const qreal labelWidth = pos_paint::textWidth(style, m_label);
    const qreal suffixWidth = m_suffix ? pos_paint::textWidth(suffixStyle, suffix) : 0;
    const qreal room = width() - 2 * kChoicePadding;
    // Centres label and suffix as one block. At width 200 the room is 168; a label of 50 and a
    // suffix of 30 leave 88, so the text starts at 16 + 44 = 60. When the texts need more than the
    // room, the maximum with 0 keeps the start at the left padding.
    qreal x = kChoicePadding + std::max<qreal>(0, (room - labelWidth - suffixWidth) / 2);
    // A pixel of slack for each text against rounding: a text that fits is never cut.
    pos_paint::drawText(p, style, QRectF(x, 0, std::min(labelWidth + 1, room), height()), m_label);
    x += labelWidth;
    // The suffix gets what the label leaves, up to the right padding, and is dropped when nothing
    // is left. The label therefore has priority in a narrow choice.
    if (m_suffix && x < width() - kChoicePadding) {
        pos_paint::drawText(
            p, suffixStyle, QRectF(x, 0, width() - kChoicePadding - x + 1, height()), suffix);
    }
}

PosTimingPickerButton::PosTimingPickerButton(const QString &label, QWidget *parent)
    : PosPressable(parent)
    , m_label(label)
{
    setAccessibleName(label);
    setFixedHeight(qCeil(kPickerHeight));
    setCursor(Qt::PointingHandCursor);
}

QSize PosTimingPickerButton::sizeHint() const
{
    const qreal text = pos_paint::textWidth(PosText::label().withWeight(600), m_label);
    // From left to right: padding, text, gap, icon and padding, 46 besides the text. paintEvent()
    // repeats these numbers, so change both together.
    return QSize(qCeil(12 + text + 6 + 18 + 10), qCeil(kPickerHeight));
}

void PosTimingPickerButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.fillPath(shape, PosColors::white);
    p.setPen(QPen(PosColors::line, 1));
    p.drawPath(shape);
    paintPressFeedback(p, shape, PosColors::primary);
    const PosTextStyle style = PosText::label().withWeight(600).withColor(PosColors::ink);
    pos_paint::drawText(p, style, QRectF(12, 0, width() - 12 - 6 - 18 - 10, height()), m_label);
    // The icon is placed by its centre: 10 of padding and half of its 18 width from the right
    // edge.
    pos_paint::drawIcon(
        p, PosIcon::chevronDown, QPointF(width() - 10 - 9, height() / 2.0), 18, PosColors::muted);
}

namespace {

// Asks for the room its content needs (the dialog shell caps it at its share of the window);
// a plain scroll area asks for a fixed few hundred pixels, which hid the sources below a scroll
// on screens with room to spare.
class FittingScrollArea : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        // The content's own hint plus the frame on both sides; before a widget is set, the base
        // class answers.
        return widget() ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};

// Makes the parts the shell is constructed from. It runs before the dialog's members are
// constructed, so the actions pointer may be stored here but not read through; the lambdas follow
// it only when a button is pressed.
PosDialogShellInputs timingInputs(const PosTimingActions *actions, QWidget *content)
{
    PosDialogShellInputs in;
    in.title = QStringLiteral("When and how");
    in.width = PosTimingDialogView::kWidth;
    in.onClose = [actions] { run(actions->onClose); };
    auto *cancel
        = new PosButton(QStringLiteral("Cancel"), PosButtonKind::outline, PosButtonSize::lg);
    cancel->setObjectName(QStringLiteral("timingCancel"));
    // The button is also the context object, so the connection ends with it.
    QObject::connect(cancel, &PosPressable::clicked, cancel, [actions] { run(actions->onCancel); });
    auto *submit
        = new PosButton(QStringLiteral("Update order"), PosButtonKind::primary, PosButtonSize::lg);
    submit->setObjectName(QStringLiteral("timingSubmit"));
    QObject::connect(submit, &PosPressable::clicked, submit, [actions] { run(actions->onSubmit); });
    in.actions = { cancel, submit };
    auto *scroll = new FittingScrollArea;
    scroll->setObjectName(QStringLiteral("timingBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets the delivery note wrap; with the
    // horizontal bar off, there is no sideways scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The card's white shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns this property on for the widget it takes over.
    content->setAutoFillBackground(false);
    in.body = scroll;
    return in;
}

} // namespace

// The base class is initialised first, so only the address of m_actions is passed on, and the
// callbacks are moved in afterwards. The content widget is then fetched back through the scroll
// area; the static_cast checks nothing, so the body given in timingInputs() must remain a
// QScrollArea.
PosTimingDialogView::PosTimingDialogView(
    const PosTimingModel &model, PosTimingActions actions, QWidget *parent)
    // The buttons reach the actions through the member, which lives as long as they do.
    : PosDialogShell(timingInputs(&m_actions, new QWidget), parent)
    , m_model(model)
    , m_actions(std::move(actions))
    , m_content(static_cast<QScrollArea *>(body())->widget())
{
    setObjectName(QStringLiteral("timingDialog"));
    m_content->setObjectName(QStringLiteral("timingContent"));
    rebuild();
}

void PosTimingDialogView::setModel(const PosTimingModel &model)
{
    m_model = model;
    rebuild();
}

// Creates all three groups anew from m_model. Each call makes new controls, so code that needs one
// should look it up by object name instead of keeping a pointer across a setModel().
void PosTimingDialogView::rebuild()
{
    // The new model may come from one of the old controls' own presses.
    view_rebuild::retireChildren(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowGap);
    const PosTimingModel &m = m_model;

    // 1. Order type.
    column->addWidget(groupTitle(QStringLiteral("Order type"), "timingTypeTitle", m_content));
    auto *types = new QHBoxLayout;
    types->setSpacing(kRowGap);
    const PosTimingChoice::Look typeLook { 52, 15, 600 };
    // Exactly one of the two is selected, because the two conditions are opposites. With delivery
    // disabled, Collection shows as selected even if the model's collection flag is false.
    auto *delivery = new PosTimingChoice(QStringLiteral("Delivery"), std::nullopt, typeLook,
        !m.collection && m.deliveryEnabled, m.deliveryEnabled, m_content);
    delivery->setObjectName(QStringLiteral("timingDelivery"));
    // The flag passed on means collection: false here, true from the other choice.
    connect(delivery, &PosPressable::clicked, this, [this] {
        if (m_actions.onOrderType) {
            view_rebuild::callCopy(m_actions.onOrderType, false);
        }
    });
    auto *collection = new PosTimingChoice(QStringLiteral("Collection"), std::nullopt, typeLook,
        m.collection || !m.deliveryEnabled, true, m_content);
    collection->setObjectName(QStringLiteral("timingCollection"));
    connect(collection, &PosPressable::clicked, this, [this] {
        if (m_actions.onOrderType) {
            view_rebuild::callCopy(m_actions.onOrderType, true);
        }
    });
    for (PosTimingChoice *choice : { delivery, collection }) {
        // Ignoring the size hints and giving both the same stretch makes the two equally wide,
        // however long their labels are.
        choice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        types->addWidget(choice, 1);
    }
    column->addLayout(types);
    // The reason is shown only while delivery is disabled; a note left in the model is otherwise
    // ignored.
    if (!m.deliveryEnabled && m.deliveryNote) {
        auto *note = posStyledLabel(
            *m.deliveryNote, PosText::caption().withColor(PosColors::dangerDark), m_content);
        note->setObjectName(QStringLiteral("timingDeliveryNote"));
        note->setWordWrap(true);
        column->addWidget(note);
    }

    // 2. When.
    column->addSpacing(kGroupGap - kRowGap);
    column->addWidget(groupTitle(QStringLiteral("When"), "timingWhenTitle", m_content));
    auto *whens = new QHBoxLayout;
    whens->setSpacing(kRowGap);
    const PosTimingChoice::Look whenLook { 44, 14, 600 };
    const struct
    {
        PosOrderWhen value;
        QString label;
        const char *name;
    } whenChoices[] = {
        { PosOrderWhen::asap, QStringLiteral("ASAP"), "timingAsap" },
        { PosOrderWhen::today, QStringLiteral("Today at…"), "timingToday" },
        { PosOrderWhen::anotherDay, QStringLiteral("Another day"), "timingAnotherDay" },
    };
    for (const auto &w : whenChoices) {
        // Only the ASAP choice carries an estimate. The space before the dot is added by the
        // choice itself, so it is not part of the suffix.
        const std::optional<QString> suffix = w.value == PosOrderWhen::asap && m.asapEstimate
            ? std::optional<QString>(QStringLiteral("· ") + *m.asapEstimate)
            : std::nullopt;
        auto *choice
            = new PosTimingChoice(w.label, suffix, whenLook, m.when == w.value, true, m_content);
        choice->setObjectName(QString::fromUtf8(w.name));
        // These keep their natural width, and the stretch after them packs them to the left.
        choice->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Captured by value, since w refers to a local array that is gone by the time of a press.
        const PosOrderWhen value = w.value;
        connect(choice, &PosPressable::clicked, this, [this, value] {
            if (m_actions.onWhen) {
                view_rebuild::callCopy(m_actions.onWhen, value);
            }
        });
        whens->addWidget(choice);
    }
    whens->addStretch(1);
    column->addLayout(whens);
    // The pickers exist only for a scheduled order; choosing ASAP removes the box at the next
    // rebuild.
    if (m.when != PosOrderWhen::asap) {
        auto *box = new ScheduleBox(m_content);
        auto *inside = new QVBoxLayout(box);
        inside->setContentsMargins(14, 12, 14, 12);
        inside->setSpacing(8);
        auto *row = new QHBoxLayout;
        row->setSpacing(kRowGap);
        row->addWidget(posStyledLabel(QStringLiteral("Scheduled for"),
            PosText::label().withWeight(600).withColor(PosColors::muted), box));
        auto *date = new PosTimingPickerButton(m.dateLabel, box);
        date->setObjectName(QStringLiteral("timingDate"));
        connect(date, &PosPressable::clicked, this, [this] { run(m_actions.onPickDate); });
        auto *time = new PosTimingPickerButton(m.timeLabel, box);
        time->setObjectName(QStringLiteral("timingTime"));
        connect(time, &PosPressable::clicked, this, [this] { run(m_actions.onPickTime); });
        row->addWidget(date);
        row->addWidget(time);
        row->addStretch(1);
        inside->addLayout(row);
        // This line is only text: nothing in this method compares the chosen time with the 15
        // minutes.
        auto *rule = posStyledLabel(QStringLiteral("Times within 15 min are treated as ASAP"),
            PosText::caption().withColor(PosColors::faint), box);
        rule->setObjectName(QStringLiteral("timingAsapRule"));
        inside->addWidget(rule);
        column->addWidget(box);
    }

    // 3. Source.
    column->addSpacing(kGroupGap - kRowGap);
    column->addWidget(groupTitle(QStringLiteral("Source"), "timingSourceTitle", m_content));
    // The spinner stands in only while there is nothing to show. A reload with sources already
    // present keeps them on screen, and an empty list that is not loading gives an empty box.
    if (m.loadingSources && m.sources.isEmpty()) {
        auto *spinner = new PosSpinner(20, m_content);
        spinner->setObjectName(QStringLiteral("timingSourcesLoading"));
        column->addWidget(spinner, 0, Qt::AlignLeft);
    } else {
        auto *flow = new PosFlowBox(kRowGap, m_content);
        flow->setObjectName(QStringLiteral("timingSources"));
        const PosTimingChoice::Look sourceLook { 40, 14, 500 };
        for (const PosTimingSource &source : m.sources) {
            // Selection goes by code, so sources sharing a code would all be marked, and a code
            // that is not in the list marks none.
            auto *choice = new PosTimingChoice(source.label, std::nullopt, sourceLook,
                m.selectedSource == source.code, true, flow);
            choice->setObjectName(QStringLiteral("timingSource_") + source.code);
            // A copy, because source refers to an element of m_model, which setModel() overwrites
            // while the lambda may still be in use.
            const QString code = source.code;
            connect(choice, &PosPressable::clicked, this, [this, code] {
                if (m_actions.onSource) {
                    view_rebuild::callCopy(m_actions.onSource, code);
                }
            });
            flow->add(choice);
        }
        column->addWidget(flow);
    }
    // Takes the spare height when the viewport is taller than the content, so the groups stay
    // together at the top.
    column->addStretch(1);
}
