/*
 * Turns a model of values and actions into a row of controls, discarding the old row and building
 * a new one each time instead of updating controls in place. setContent() stores the layout and
 * model, and rebuild() then derives sizes, texts, colours and click handlers from them. Clicks
 * travel back through run() to the caller's actions, which may call setContent() again while they
 * are still running. The search field is the one widget not made here: it is borrowed from the
 * caller, so it is taken out of the bar before the other children are cleared.
 */
#include "shared/components/design/pos_header_view.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_rule.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/view_utils.h"
#include "theme/pos_assets.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Shown where the model has no minutes, so a chip reads "– min"; the accessible names say
// "unknown" instead.
const QString kDash = QStringLiteral("–");

// Takes its own copy: the action may set new contents, and the model holding it, at once.
void run(std::function<void()> action)
{
    if (action) {
        action();
    }
}

// The logo: the terminal's icon, or the menu icon in green when it cannot be read.
class HeaderLogo : public PosPressable
{
public:
    HeaderLogo(qreal size, QWidget *parent)
        : PosPressable(parent)
        , m_size(size)
        , m_icon(PosAssets::appIcon())
    {
        setObjectName(QStringLiteral("headerLogo"));
        setAccessibleName(QStringLiteral("Quick links"));
        setFixedSize(qCeil(size), qCeil(size));
    }
    bool usesFallback() const { return m_icon.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The pixmap is scaled to the widget's rectangle, so it needs smooth filtering to avoid
        // jagged edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_icon.isNull()) {
            pos_paint::drawIcon(
                p, PosIcon::restaurantMenu, QRectF(rect()).center(), m_size, PosColors::primary);
        } else {
            p.drawPixmap(rect(), m_icon);
        }
    }

private:
    qreal m_size;
    QPixmap m_icon;
};

// One half of the joint time control: an icon and the minutes, or "Paused" on soft red.
class TimeHalf : public PosPressable
{
public:
    TimeHalf(const QString &name, PosIcon icon, const QString &text, bool paused, qreal height,
        QWidget *parent)
        : PosPressable(parent)
        , m_icon(icon)
        , m_text(text)
        , m_paused(paused)
        , m_style(PosText::label().withWeight(600).withColor(
              paused ? PosColors::dangerDark : PosColors::ink))
    {
        setObjectName(name);
        setFixedHeight(qCeil(height));
        // The 38 pixels beside the text are 8 of left padding, 16 of icon, 6 of gap and 8 of right
        // padding. A text 40 wide gives a half 78 wide, and paintEvent() starts the text at 30,
        // leaving it 48. Change these numbers together with those in paintEvent().
        setFixedWidth(qCeil(pos_paint::textWidth(m_style, m_text)) + 16 + 6 + 16);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_paused) {
            QPainterPath shape;
            // The patch is inset by 2 at the sides and 4 at the top and bottom, so it stays clear
            // of the separator and the other half, which adjoin this one without spacing.
            shape.addRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -4), 6, 6);
            p.fillPath(shape, PosColors::dangerSoft);
        }
        const QColor colour = m_paused ? PosColors::dangerDark : PosColors::ink;
        pos_paint::drawIcon(p, m_icon, QPointF(8 + 8, height() / 2.0), 16, colour);
        pos_paint::drawText(p, m_style, QRectF(8 + 16 + 6, 0, width() - 30, height()), m_text);
    }

private:
    PosIcon m_icon;
    QString m_text;
    bool m_paused;
    PosTextStyle m_style;
};

// A round dot of the colour, for the new-order mark.
class HeaderDot : public QWidget
{
public:
    HeaderDot(const QString &name, const QColor &colour, qreal size, QWidget *parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setObjectName(name);
        setFixedSize(qCeil(size), qCeil(size));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

} // namespace

PosHeaderView::PosHeaderView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("posHeader"));
    // Ignored lets the parent choose the width whatever the controls would prefer; rebuild()
    // adapts to the window's width instead. The height is fixed there from the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Builds from the default layout and model, so the bar has its controls before the first
    // setContent(); their actions are empty and clicks do nothing.
    rebuild();
}

PosHeaderView::~PosHeaderView()
{
    // The search field belongs to the caller.
    if (m_model.search && m_model.search->parent() == this) {
        // Has to happen before the QWidget destructor, which deletes remaining children. The
        // QPointer is null if the field was destroyed first, and a field since moved to another
        // parent is left there.
        m_model.search->setParent(nullptr);
    }
}

QString PosHeaderView::chipAnnouncement(
    const QString &prefix, const std::optional<QString> &minutes, bool paused)
{
    // Paused wins over the minutes, which are then not announced even when the model has them.
    if (paused) {
        return prefix + QStringLiteral(" paused");
    }
    return prefix + QStringLiteral(" time ") + minutes.value_or(QStringLiteral("unknown"))
        + QStringLiteral(" minutes");
}

void PosHeaderView::setContent(const PosLayout &layout, PosHeaderModel model)
{
    // Done while m_model still holds the old field, as the pointer is lost once the model is
    // replaced. When the same field is passed again it is skipped here, and rebuild() moves it
    // into the new row.
    if (m_model.search && m_model.search != model.search && m_model.search->parent() == this) {
        m_model.search->hide();
        m_model.search->setParent(nullptr);
    }
    m_layout = layout;
    m_model = std::move(model);
    rebuild();
}

// Recreates the whole bar from m_layout and m_model. The order matters: the search field is
// detached, the old layout deleted and the old controls retired before the new row is made;
// otherwise the clean-up would also take the field or the new controls.
void PosHeaderView::rebuild()
{
    const bool isShort = m_layout.isShort();
    // The bar's widths: a short window, and a compact one, get the narrower forms of the
    // segments, gaps and buttons; at 1080 wide the labelled controls would otherwise squeeze the
    // order-mode texts.
    const bool narrow = isShort || m_layout.tier() == PosTier::compact;
    const bool labelled = m_layout.labelledHeaderControls();
    const qreal control = m_layout.controlHeight();
    const PosHeaderMode mode = m_model.mode;
    setFixedHeight(qRound(m_layout.headerHeight()));

    // Keep the caller's search field out of the clean-up below.
    if (m_model.search && m_model.search->parent() == this) {
        m_model.search->setParent(nullptr);
    }
    // A widget holds one layout at a time, so the old one must go before the new row is installed
    // on this. Deleting a layout leaves its widgets alive, which is why they are retired
    // separately. On the first build layout() is null and the delete does nothing.
    delete layout();
    // The old controls leave the bar at once but are deleted later: the rebuild may come from
    // one of their own actions (a segment chosen, the primary button pressed).
    for (QWidget *old : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        view_rebuild::retire(old);
    }

    auto *row = new QHBoxLayout(this);
    // The padding and gaps of a short window of the same width.
    const PosLayout spacing = narrow ? PosLayout(QSizeF(m_layout.size().width(), 0)) : m_layout;
    const int pad = qRound(spacing.headerPadding());
    // The bottom margin of 1 keeps the controls off the line that paintEvent() draws along the
    // bar's lower edge.
    row->setContentsMargins(pad, 0, pad, 1);
    row->setSpacing(qRound(spacing.headerGap()));

    // 1. Logo.
    auto *logo = new HeaderLogo(isShort ? 24 : 30, this);
    // Looks the action up in m_model at the time of the click, whereas the time and icon controls
    // carry copies made in this build. Both give the same action, because setContent() rebuilds
    // the bar whenever it replaces the model.
    connect(logo, &PosPressable::clicked, this, [this] { run(m_model.onQuickLinks); });
    row->addWidget(logo);

    // 2. Leading controls.
    PosSegmented<PosOrderMode> *segments = nullptr;
    // Builds the same three segments with or without icons. The first form is tried with icons,
    // and the end of this method asks for the plain form if the row turns out too wide.
    const auto orderModes = [](bool icons) {
        const auto icon = [icons](PosIcon i) { return icons ? std::optional(i) : std::nullopt; };
        return QList<PosSegment<PosOrderMode>> {
            { PosOrderMode::phone, QStringLiteral("Phone"), icon(PosIcon::phone) },
            { PosOrderMode::takeaway, QStringLiteral("Takeaway"), icon(PosIcon::bag) },
            { PosOrderMode::table, QStringLiteral("Table"), icon(PosIcon::table) },
        };
    };
    if (mode == PosHeaderMode::create) {
        segments = new PosSegmented<PosOrderMode>(narrow ? 40 : 44, this);
        segments->setObjectName(QStringLiteral("headerOrderMode"));
        segments->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        segments->setSegments(orderModes(true));
        segments->setSelected(m_model.orderMode.value_or(PosOrderMode::takeaway));
        // Installed after the initial selection, so setting that cannot reach the caller's action.
        segments->setOnChanged([this](PosOrderMode chosen) {
            // Copied before the call for the same reason as in run(): the action may call
            // setContent(), which would replace the function while it is executing.
            if (const auto action = m_model.onOrderMode) {
                action(chosen);
            }
        });
        row->addWidget(segments);
    } else if (mode == PosHeaderMode::settings) {
        auto *title = posStyledLabel(QStringLiteral("Settings"), PosText::heading(), this);
        title->setObjectName(QStringLiteral("headerTitle"));
        row->addWidget(title);
        QStringList names;
        for (const auto &name : { m_model.storeName, m_model.terminalName }) {
            // Absent and empty names are both dropped, so the separator appears just between two
            // real names: "Main" without a terminal name gives "Main", and no names at all give no
            // label.
            if (name && !name->isEmpty()) {
                names << *name;
            }
        }
        if (!names.isEmpty()) {
            auto *place = posStyledLabel(names.join(QStringLiteral(" · ")),
                PosText::body().withColor(PosColors::muted), this);
            place->setObjectName(QStringLiteral("headerPlace"));
            row->addWidget(place);
        }
    }

    // 3. Search, or free space.
    if (m_model.search && mode != PosHeaderMode::settings) {
        m_model.search->setParent(this);
        // setParent() hides a widget, so the field has to be shown again after each rebuild.
        m_model.search->show();
        // The stretch of 1 gives this cell the row's spare width and so pushes the later controls
        // to the right edge, while the alignment keeps the field at its preferred width at the
        // left. Without a field, the plain stretch below does the same pushing.
        row->addWidget(m_model.search, 1, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        // Reached in settings mode. A field that was a child of the bar is already detached;
        // hiding also covers one that still sits under another parent.
        if (m_model.search) {
            m_model.search->hide();
        }
        row->addStretch(1);
    }

    // 4. Time controls.
    if (labelled) {
        // Makes one time chip. Running, it splits the text into prefix and label, "Prep" and "20
        // min"; paused, the label holds everything, "Prep paused", and no prefix is set.
        const auto chip = [&](const char *name, const QString &prefix,
                              const std::optional<QString> &minutes, bool paused,
                              std::function<void()> onTap) {
            auto *c = new PosChip(QString(), PosChipTone::neutral, control, this);
            c->setObjectName(QString::fromUtf8(name));
            if (paused) {
                c->setLabel(prefix + QStringLiteral(" paused"));
                c->setLeading(PosChip::dot(PosColors::danger));
                c->setTone(PosChipTone::danger);
            } else {
                c->setPrefix(prefix);
                c->setLabel(minutes.value_or(kDash) + QStringLiteral(" min"));
            }
            c->setDropDown(true);
            c->setAnnouncement(chipAnnouncement(prefix, minutes, paused));
            c->setPressable(true);
            // The handler keeps its own copy of the action and run() copies it again for the call,
            // so the action does not depend on m_model staying unchanged.
            connect(c, &PosPressable::clicked, this, [onTap = std::move(onTap)] { run(onTap); });
            row->addWidget(c);
        };
        chip("headerPrepTime", QStringLiteral("Prep"), m_model.prepTime, m_model.prepPaused,
            m_model.onPrepTime);
        chip("headerDeliveryTime", QStringLiteral("Delivery"), m_model.deliveryTime,
            m_model.deliveryPaused, m_model.onDeliveryTime);
    } else {
        auto *joint = new QWidget(this);
        joint->setObjectName(QStringLiteral("headerTimes"));
        auto *halves = new QHBoxLayout(joint);
        halves->setContentsMargins(0, 0, 0, 0);
        halves->setSpacing(0);
        const auto half = [&](const char *name, const QString &what, PosIcon icon,
                              const std::optional<QString> &minutes, bool paused,
                              std::function<void()> onTap, bool withMin) {
            // Only the delivery half asks for the unit, so the pair reads as one phrase, "20 · 45
            // min". A paused half shows neither minutes nor unit.
            const QString shown = paused
                ? QStringLiteral("Paused")
                : minutes.value_or(kDash) + (withMin ? QStringLiteral(" min") : QString());
            auto *h = new TimeHalf(QString::fromUtf8(name), icon, shown, paused, control, joint);
            // Composed here because chipAnnouncement() adds the word "time" itself: with "Prep
            // time" as its prefix it would say "Prep time time 20 minutes".
            h->setAccessibleName(what + QLatin1Char(' ')
                + (paused ? QStringLiteral("paused")
                          : minutes.value_or(QStringLiteral("unknown"))
                            + QStringLiteral(" minutes")));
            connect(h, &PosPressable::clicked, this, [onTap = std::move(onTap)] { run(onTap); });
            halves->addWidget(h);
        };
        half("headerPrepTime", QStringLiteral("Prep time"), PosIcon::schedule, m_model.prepTime,
            m_model.prepPaused, m_model.onPrepTime, false);
        halves->addWidget(posStyledLabel(QStringLiteral("·"), PosText::label(), joint));
        half("headerDeliveryTime", QStringLiteral("Delivery time"), PosIcon::deliveryTruck,
            m_model.deliveryTime, m_model.deliveryPaused, m_model.onDeliveryTime, true);
        row->addWidget(joint);
    }

    // 5. Shift control (order taking only).
    if (mode == PosHeaderMode::create) {
        if (labelled) {
            auto *c = new PosChip(QString(), PosChipTone::neutral, control, this);
            c->setObjectName(QStringLiteral("headerShift"));
            // Checking is tested first, so shiftOpen has no effect on the chip while a check runs,
            // and the chip cannot be pressed until a later model brings the result.
            if (m_model.shiftChecking) {
                auto *spinner = new PosSpinner(14, this, PosColors::faint);
                spinner->setObjectName(QStringLiteral("headerShiftSpinner"));
                // Added before the chip, which joins the row at the end of this block, so the
                // spinner stands to its left.
                row->addWidget(spinner);
                c->setLabel(QStringLiteral("Checking shift…"));
                c->setTone(PosChipTone::faint);
                c->setAnnouncement(QStringLiteral("Checking shift"));
                c->setPressable(false);
            } else if (m_model.shiftOpen) {
                c->setLabel(QStringLiteral("Shift open"));
                c->setLeading(PosChip::dot(PosColors::primary));
                c->setAnnouncement(QStringLiteral("Shift open, end shift"));
                c->setPressable(true);
            } else {
                c->setLabel(QStringLiteral("Start shift"));
                c->setTone(PosChipTone::dangerOutline);
                c->setAnnouncement(QStringLiteral("Start shift"));
                c->setPressable(true);
            }
            connect(c, &PosPressable::clicked, this, [this] { run(m_model.onShift); });
            row->addWidget(c);
        } else {
            auto *b = new PosIconButton(PosIcon::briefcase,
                m_model.shiftOpen ? QStringLiteral("Shift open")
                                  : QStringLiteral("No shift started"),
                control, isShort ? 19 : 20, this);
            b->setObjectName(QStringLiteral("headerShift"));
            b->setBordered(true);
            // While a check runs the button is disabled and gets no dot, since either dot colour
            // would state a result.
            if (m_model.shiftChecking) {
                b->setEnabled(false);
            } else {
                b->setDotColor(m_model.shiftOpen ? PosColors::primary : PosColors::danger);
            }
            connect(b, &PosPressable::clicked, this, [this] { run(m_model.onShift); });
            row->addWidget(b);
        }
    }

    // 6. Icon cluster and the primary button.
    row->addWidget(posRule(this, QSize(1, qRound(control * 0.6))));
    const qreal iconSize = isShort ? 19 : 20;
    // Adds a button to the row and returns it, so that a call can set what differs: the reader's
    // dot, the selected state of settings, the colour of exit.
    const auto iconButton
        = [&](const char *name, PosIcon icon, const QString &label, std::function<void()> onTap) {
              auto *b = new PosIconButton(icon, label, control, iconSize, this);
              b->setObjectName(QString::fromUtf8(name));
              connect(b, &PosPressable::clicked, this, [onTap = std::move(onTap)] { run(onTap); });
              row->addWidget(b);
              return b;
          };
    auto *reader = iconButton("headerReader", PosIcon::pointOfSale,
        m_model.readerConnected ? QStringLiteral("Card reader, connected")
                                : QStringLiteral("Card reader, not connected"),
        m_model.onReader);
    reader->setDotColor(m_model.readerConnected ? PosColors::primary : PosColors::danger);
    // In settings mode the button is only marked as selected; it stays enabled and still runs
    // onSettings.
    iconButton("headerSettings", PosIcon::settings, QStringLiteral("Settings"), m_model.onSettings)
        ->setSelected(mode == PosHeaderMode::settings);
    iconButton("headerLock", PosIcon::lock, QStringLiteral("Lock screen"), m_model.onLock);
    iconButton("headerExit", PosIcon::power, QStringLiteral("Exit app"), m_model.onExit)
        ->setIconColor(PosColors::danger);
    row->addWidget(posRule(this, QSize(1, qRound(control * 0.6))));

    const PosButtonSize size = narrow ? PosButtonSize::sm : PosButtonSize::md;
    // The switch names each value of PosHeaderMode and has no default, so primary is set before it
    // is used below. A new mode needs a case here, or the null pointer would be dereferenced.
    PosButton *primary = nullptr;
    switch (mode) {
    case PosHeaderMode::create:
        // The text names the screen the button leads to, not the current one. Whatever the mode, a
        // press runs onPrimary, so the caller decides where it goes.
        primary = new PosButton(QStringLiteral("Track"), PosButtonKind::secondary, size, this);
        primary->setLeadingIcon(PosIcon::grid);
        break;
    case PosHeaderMode::track:
        primary = new PosButton(QStringLiteral("Create"), PosButtonKind::ink, size, this);
        primary->setLeadingIcon(PosIcon::add);
        break;
    case PosHeaderMode::settings:
        primary
            = new PosButton(QStringLiteral("Back to orders"), PosButtonKind::secondary, size, this);
        primary->setLeadingIcon(PosIcon::chevronLeft);
        break;
    }
    primary->setObjectName(QStringLiteral("headerPrimary"));
    connect(primary, &PosPressable::clicked, this, [this] { run(m_model.onPrimary); });
    row->addWidget(primary);
    if (m_model.hasNewOrder && mode != PosHeaderMode::settings) {
        row->addWidget(
            new HeaderDot(QStringLiteral("headerNewOrder"), PosColors::danger, 10, this));
    }
    // Where the controls need more than the window's width, the order-mode segments give up
    // their icons: their texts stay whole.
    if (segments && row->sizeHint().width() > qFloor(m_layout.size().width())) {
        segments->setSegments(orderModes(false));
    }
    update();
}

void PosHeaderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), PosColors::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), PosColors::line);
}
