/*
 * Implements the text button: a table of looks per kind, a table of metrics per size, and the
 * widget that draws from both. Setters store a value and then call refreshGeometry() when it can
 * change the size, refreshLook() when it can change the colours or shadow, or both. Colours reach
 * the painter through a transition, while border width and shadow follow the current look at once.
 * Whether the button can be pressed decides between the enabled and disabled look, so loading and
 * disabling look alike apart from the spinner.
 */
#include "shared/components/design/pos_button.h"

#include "shared/components/design/pos_color_transition.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <array>
#include <cmath>

namespace {
constexpr int kButtonSpinMs = 900;
constexpr qreal kButtonSpinnerStroke = 2;

const QColor kDisabledFill = QColor::fromRgba(0xFFE6E9EE);
const QColor kDisabledOnFill = QColor::fromRgba(0xFF9AA1AB);
const QColor kSecondaryDisabledBorder = QColor::fromRgba(0xFFDFE3E8);

struct KindLooks
{
    ButtonSpec enabled;
    ButtonSpec disabled;
};

// The entries stand in the order of PosButtonKind, because buttonSpec() uses the enumerator's
// value as the index. A kind inserted in the middle of one list must be inserted at the same place
// in the other.
std::array<KindLooks, 8> buildLooks()
{
    const QColor white = PosColors::white;
    const QColor clear = PosColors::transparent;
    const pos_paint::Shadow primaryShadow { QColor::fromRgba(0x4D0A7F41), QPointF(0, 1), 2, 0 };
    return { {
        // primary
        { { PosColors::primary, white, std::nullopt, 0, primaryShadow },
            { kDisabledFill, kDisabledOnFill, std::nullopt, 0, std::nullopt } },
        // secondary
        { { white, PosColors::ink, PosColors::ink, 1.5, std::nullopt },
            { white, PosColors::disabled, kSecondaryDisabledBorder, 1.5, std::nullopt } },
        // outline
        { { white, PosColors::ink, PosColors::line, 1, std::nullopt },
            { white, PosColors::disabled, PosColors::line, 1, std::nullopt } },
        // ghost
        { { clear, PosColors::muted, std::nullopt, 0, std::nullopt },
            { clear, PosColors::disabled, std::nullopt, 0, std::nullopt } },
        // danger
        { { PosColors::danger, white, std::nullopt, 0, std::nullopt },
            { kDisabledFill, kDisabledOnFill, std::nullopt, 0, std::nullopt } },
        // dangerGhost
        { { clear, PosColors::danger, std::nullopt, 0, std::nullopt },
            { clear, PosColors::disabled, std::nullopt, 0, std::nullopt } },
        // ink
        { { PosColors::ink, white, PosColors::ink, 1.5, std::nullopt },
            { kDisabledFill, kDisabledOnFill, std::nullopt, 0, std::nullopt } },
        // warning
        { { PosColors::warningSoft, PosColors::warning, std::nullopt, 0, std::nullopt },
            { PosColors::surfaceAlt, PosColors::disabled, std::nullopt, 0, std::nullopt } },
    } };
}
} // namespace

PosButtonMetrics posButtonMetrics(PosButtonSize size)
{
    switch (size) {
    case PosButtonSize::xs:
        return { 34, 12, 8 };
    case PosButtonSize::chip:
        return { 36, 13, 10 };
    case PosButtonSize::sm:
        return { 40, 13, 12 };
    case PosButtonSize::md:
        return { 44, 14, 14 };
    case PosButtonSize::lg:
        return { 48, 15, 18 };
    case PosButtonSize::xl:
        return { 52, 15, 16 };
    case PosButtonSize::xxl:
        return { 64, 16, 20 };
    }
    // Reached only by a value outside the enumeration, which is treated as md.
    return { 44, 14, 14 };
}

// For the heights in posButtonMetrics() this gives 7 for 34, 8 for 36, 10 for 40 to 48, and 12 for
// 52 and 64.
qreal posButtonRadiusFor(qreal height)
{
    if (height >= 52) {
        return 12;
    }
    if (height >= 40) {
        return 10;
    }
    return height >= 36 ? 8 : 7;
}

const ButtonSpec &buttonSpec(PosButtonKind kind, bool enabled)
{
    // Built on the first call and kept until the program ends, so the returned references stay
    // valid. A kind beyond the table makes at() throw.
    static const std::array<KindLooks, 8> looks = buildLooks();
    const KindLooks &k = looks.at(static_cast<size_t>(kind));
    return enabled ? k.enabled : k.disabled;
}

PosButton::PosButton(const QString &label, PosButtonKind kind, PosButtonSize size, QWidget *parent)
    : PosPressable(parent)
    , m_kind(kind)
    , m_size(size)
    , m_colors(new PosColorTransition(this))
    , m_spin(new QVariantAnimation(this))
{
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(kButtonSpinMs);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The transition and animation must exist by now, since the calls below reach the colours and
    // later repaints read both.
    setLabel(label);
    refreshGeometry();
    refreshLook();
}

void PosButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    refreshGeometry();
}

void PosButton::setKind(PosButtonKind kind)
{
    m_kind = kind;
    refreshGeometry(); // the label's weight depends on the kind
    refreshLook();
}

void PosButton::setSize(PosButtonSize size)
{
    m_size = size;
    refreshGeometry();
}

void PosButton::setLeadingIcon(std::optional<PosIcon> icon)
{
    m_leading = icon;
    refreshGeometry();
}

void PosButton::setTrailingIcon(std::optional<PosIcon> icon)
{
    m_trailing = icon;
    refreshGeometry();
}

void PosButton::setFullWidth(bool fullWidth)
{
    m_fullWidth = fullWidth;
    refreshGeometry();
}

void PosButton::setLoading(bool loading)
{
    // Without this check, repeating the same value would announce a state change that did not
    // happen.
    if (m_loading == loading) {
        return;
    }
    m_loading = loading;
    updateSpinner();
    refreshGeometry();
    refreshLook();
    // The event's state marks which flags changed, not their new values, so disabled is set both
    // when loading begins and when it ends.
    QAccessibleStateChangeEvent event(this, [] {
        QAccessible::State s;
        s.disabled = true;
        return s;
    }());
    QAccessible::updateAccessibility(&event);
}

void PosButton::setFontSize(std::optional<qreal> size)
{
    // Icon, spinner and gap sizes derive from the font size, so they change with it; the height
    // does not. An empty value returns to the size's own font.
    m_fontSize = size;
    refreshGeometry();
}

void PosButton::setRadius(std::optional<qreal> radius)
{
    m_radius = radius;
    update();
}

qreal PosButton::fontSize() const
{
    return m_fontSize.value_or(posButtonMetrics(m_size).fontSize);
}

qreal PosButton::radius() const
{
    return m_radius.value_or(posButtonRadiusFor(posButtonMetrics(m_size).height));
}

int PosButton::labelWeight() const
{
    switch (m_kind) {
    case PosButtonKind::ghost:
    case PosButtonKind::dangerGhost:
    case PosButtonKind::outline:
    case PosButtonKind::warning:
        return 500;
    default:
        return 600;
    }
}

bool PosButton::hasShadow() const
{
    return currentSpec().shadow.has_value();
}

qreal PosButton::leadingWidth() const
{
    // The spinner takes the leading icon's place, and appears even without one. At font size 14 it
    // needs 16 + 6 = 22 where an icon needs 17 + 6 = 23, so a button without an icon grows while
    // loading.
    if (m_loading) {
        return spinnerSize() + iconGap();
    }
    return m_leading ? iconSize() + iconGap() : 0;
}

qreal PosButton::trailingWidth() const
{
    return m_trailing ? iconGap() + iconSize() : 0;
}

QSize PosButton::sizeHint() const
{
    const PosButtonMetrics m = posButtonMetrics(m_size);
    const PosTextStyle style = PosText::label().withSize(fontSize()).withWeight(labelWeight());
    // An md button with a leading icon and a label 50 wide asks for 23 + 50 + 28 = 101 by 44.
    const qreal content = leadingWidth() + pos_paint::textWidth(style, m_label) + trailingWidth();
    return QSize(
        static_cast<int>(std::ceil(content + 2 * m.horizontalPadding)), static_cast<int>(m.height));
}

// Leaves out the label, so a full-width button can be squeezed down to its icons and padding;
// paintEvent() then cuts the label's width to what is left.
QSize PosButton::minimumSizeHint() const
{
    const PosButtonMetrics m = posButtonMetrics(m_size);
    const qreal content = leadingWidth() + trailingWidth();
    return QSize(
        static_cast<int>(std::ceil(content + 2 * m.horizontalPadding)), static_cast<int>(m.height));
}

void PosButton::refreshGeometry()
{
    setSizePolicy(m_fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(posButtonMetrics(m_size).height));
    updateGeometry();
    update();
}

void PosButton::refreshLook()
{
    const ButtonSpec &look = currentSpec();
    // The order is what paintEvent() reads back: 0 fill, 1 foreground, 2 border. A look without a
    // border targets transparent so that the list keeps three entries.
    m_colors->setTarget(
        { look.fill, look.foreground, look.border.value_or(PosColors::transparent) });
    if (look.shadow) {
        // Created when a look first needs it, then switched on and off. The widget owns the effect
        // once it is set, and replacing it would delete the one m_shadow points to.
        if (m_shadow == nullptr) {
            m_shadow = new QGraphicsDropShadowEffect(this);
            setGraphicsEffect(m_shadow);
        }
        m_shadow->setColor(look.shadow->colour);
        m_shadow->setOffset(look.shadow->offset);
        m_shadow->setBlurRadius(look.shadow->blur);
        m_shadow->setEnabled(true);
    } else if (m_shadow != nullptr) {
        m_shadow->setEnabled(false);
    }
}

void PosButton::updateSpinner()
{
    // Called on every change of loading or visibility, so a hidden button does not keep an
    // animation running.
    if (m_loading && isVisible()) {
        if (m_spin->state() != QAbstractAnimation::Running) {
            m_spin->start();
        }
    } else {
        m_spin->stop();
    }
}

void PosButton::changeEvent(QEvent *event)
{
    // The enabled flag has already changed when this event arrives, so currentSpec() returns the
    // new look.
    if (event->type() == QEvent::EnabledChange) {
        refreshLook();
    }
    PosPressable::changeEvent(event);
}

void PosButton::showEvent(QShowEvent *event)
{
    updateSpinner();
    PosPressable::showEvent(event);
}

void PosButton::hideEvent(QHideEvent *event)
{
    updateSpinner();
    PosPressable::hideEvent(event);
}

void PosButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ButtonSpec &look = currentSpec();
    const QColor fill = m_colors->at(0);
    const QColor fg = m_colors->at(1);
    const QColor border = m_colors->at(2);
    const QRectF box = rect();
    const qreal r = radius();

    QPainterPath shape;
    shape.addRoundedRect(box, r, r);
    p.fillPath(shape, fill);
    if (look.borderWidth > 0 && border.alpha() > 0) {
        const qreal w = look.borderWidth;
        p.setPen(QPen(border, w));
        p.setBrush(Qt::NoBrush);
        // Moved in by half the pen width, as a stroke is centred on its path: a 1.5 border is
        // inset by 0.75 and stays inside the widget.
        p.drawRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), r - w / 2, r - w / 2);
    }

    const PosButtonMetrics m = posButtonMetrics(m_size);
    const PosTextStyle style = PosText::label().withSize(fontSize()).withWeight(labelWeight());
    const qreal room = box.width() - 2 * m.horizontalPadding;
    const qreal labelRoom = std::max<qreal>(0, room - leadingWidth() - trailingWidth());
    const qreal labelWidth = std::min(labelRoom, pos_paint::textWidth(style, m_label));
    const qreal content = leadingWidth() + labelWidth + trailingWidth();
    // Centres the content but keeps the padding on the left. At md and width 200, a label 60 wide
    // starts at 70; at width 80, a label 100 wide is cut to 52 and starts at 14.
    qreal x = box.left() + std::max(m.horizontalPadding, (box.width() - content) / 2);
    const qreal cy = box.center().y();

    if (m_loading) {
        const qreal s = spinnerSize();
        pos_paint::drawSpinner(p, QRectF(x, cy - s / 2, s, s), kButtonSpinnerStroke, fg,
            m_spin->currentValue().toReal());
        x += s + iconGap();
    } else if (m_leading) {
        pos_paint::drawIcon(p, *m_leading, QPointF(x + iconSize() / 2, cy), iconSize(), fg);
        x += iconSize() + iconGap();
    }
    // The colour is passed separately because fg may still be on its way to the look's foreground.
    pos_paint::drawText(p, style, QRectF(x, box.top(), labelWidth, box.height()), m_label,
        Qt::AlignLeft | Qt::AlignVCenter, 1, fg);
    x += labelWidth;
    if (m_trailing) {
        x += iconGap();
        pos_paint::drawIcon(p, *m_trailing, QPointF(x + iconSize() / 2, cy), iconSize(), fg);
    }
    paintPressFeedback(p, shape, look.foreground);
}
