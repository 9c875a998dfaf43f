/*
 * Builds a pad of keys from the caller's descriptions, and draws a separate row of PIN dots. Key
 * descriptions come in through setRows, which makes one child button for each; a click on a button
 * runs the callback in its own description. Buttons read the key height and the disabled flag back
 * from their pad, so those changes need no copy in the keys. Setters that change the pad's rows or
 * measures first fix the new height and then place the keys. The dots don't depend on the pad, and
 * their setters meet in one refresh that works out colours, announced text and size.
 */
#include "shared/components/design/pos_keypad.h"

#include "shared/components/design/pos_color_transition.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <cmath>

namespace {
constexpr qreal kKeyRadius = 12;
constexpr qreal kStackedIcon = 18;
constexpr qreal kStackedGap = 4;
const QColor kDisabledKeyFill = QColor::fromRgba(0xFFE6E9EE);
constexpr qreal kDotGap = 14;
constexpr qreal kDotBorder = 1.5;
} // namespace

PosKeyLook posKeyLook(PosKeyKind kind, bool hasAction)
{
    PosKeyLook look {};
    switch (kind) {
    case PosKeyKind::digit:
        // The values go by position: fill, text, border, border width.
        look = { PosColors::white, PosColors::ink, PosColors::line, 1 };
        break;
    case PosKeyKind::action:
        look = { PosColors::surfaceAlt, PosColors::ink, PosColors::surfaceAlt, 1 };
        break;
    case PosKeyKind::quick:
        look = { PosColors::primarySoft, PosColors::primaryDark, PosColors::primaryLine, 1 };
        break;
    case PosKeyKind::blank:
        // Returns at once, so the greying below can't give an empty slot a visible fill.
        return { PosColors::transparent, PosColors::transparent, PosColors::transparent, 0 };
    case PosKeyKind::pad:
        look = { PosColors::surface, PosColors::ink, PosColors::surface, 1 };
        break;
    case PosKeyKind::accent:
        look = { PosColors::infoSoft, PosColors::info, PosColors::info, 1 };
        break;
    case PosKeyKind::primaryOutline:
        look = { PosColors::primaryWash, PosColors::primary, PosColors::primary, 2 };
        break;
    }
    if (!hasAction) {
        // The border keeps its width; fill and text turn grey.
        const bool borderWasFill = look.border == look.fill;
        // The comparison above has to come before this line overwrites the fill. An action key,
        // whose border is its fill colour, gets a grey border as well; a key with a border colour
        // of its own keeps it.
        look.fill = kDisabledKeyFill;
        look.text = PosColors::disabled;
        if (borderWasFill) {
            look.border = kDisabledKeyFill;
        }
    }
    return look;
}

PosKey PosKey::digit(const QString &label, std::function<void()> onTap)
{
    PosKey key;
    key.label = label;
    key.onTap = std::move(onTap);
    key.kind = PosKeyKind::digit;
    return key;
}

PosKeyButton::PosKeyButton(PosKey key, PosKeypad *pad)
    : PosPressable(pad)
    , m_key(std::move(key))
    , m_pad(pad)
{
    setAccessibleName(m_key.semanticLabel.isEmpty() ? m_key.label : m_key.semanticLabel);
    // Built from the accessible name, so it has to follow the line that sets it. Label "7" gives
    // "key_7"; an icon key with the semantic label "Backspace" gives "key_Backspace".
    setObjectName(QStringLiteral("key_") + accessibleName());
    connect(this, &PosPressable::clicked, this, [this] {
        if (m_key.onTap) {
            // The callback may call setRows on the pad and so retire this very button, which is
            // why the member isn't invoked directly.
            view_rebuild::callCopy(m_key.onTap);
        }
    });
    // A blank key only holds a place in its row, so keyboard focus passes it by.
    if (m_key.kind == PosKeyKind::blank) {
        setFocusPolicy(Qt::NoFocus);
    }
}

// Asks the pad each time, so setPadDisabled takes effect on the keys without changing them. One
// failed condition is enough to refuse the press.
bool PosKeyButton::canPress() const
{
    return m_key.kind != PosKeyKind::blank && static_cast<bool>(m_key.onTap) && isEnabled()
        && !m_pad->isPadDisabled();
}

QAccessible::Role PosKeyButton::posAccessibleRole() const
{
    return m_key.kind == PosKeyKind::blank ? QAccessible::Whitespace : QAccessible::Button;
}

// The first match wins: the caller's own size, then 13 for a label under an icon, then 15 for a
// quick key. Other keys follow the pad: the default height of 56 gives 20, and 60 or more gives
// 24.
qreal PosKeyButton::textSize() const
{
    if (m_key.fontSize) {
        return *m_key.fontSize;
    }
    if (m_key.icon && !m_key.label.isEmpty()) {
        return 13;
    }
    if (m_key.kind == PosKeyKind::quick) {
        return 15;
    }
    return m_pad->keyHeight() >= 60 ? 24 : 20;
}

qreal PosKeyButton::iconSize() const
{
    if (!m_key.label.isEmpty()) {
        return kStackedIcon;
    }
    return m_pad->keyHeight() >= 60 ? 24 : 20;
}

void PosKeyButton::paintEvent(QPaintEvent *)
{
    if (m_key.kind == PosKeyKind::blank) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the key's own action decides the grey look. A disabled pad is shown by the pad's
    // opacity effect instead, so its keys keep their colours and fade together.
    const PosKeyLook look = posKeyLook(m_key.kind, static_cast<bool>(m_key.onTap));
    const QRectF box = rect();
    QPainterPath shape;
    shape.addRoundedRect(box, kKeyRadius, kKeyRadius);
    p.fillPath(shape, look.fill);
    if (look.borderWidth > 0) {
        // A pen is centred on its path, so the outline moves in by half its width to stay inside
        // the key. With a width of 2 the box shrinks by 1 on each side and the radius goes from 12
        // to 11.
        const qreal w = look.borderWidth;
        p.setPen(QPen(look.border, w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(
            box.adjusted(w / 2, w / 2, -w / 2, -w / 2), kKeyRadius - w / 2, kKeyRadius - w / 2);
    }
    const PosTextStyle style = PosText::title().withSize(textSize()).withWeight(600);
    if (m_key.icon && !m_key.label.isEmpty()) {
        // Icon above label, scaled down together when the key is too low for both.
        const qreal content = kStackedIcon + kStackedGap + style.lineHeight();
        // Capped at 1, so tall keys don't enlarge the content. With a line height of 20 the
        // content is 42 high: a key 56 high keeps scale 1, while one 40 high gets 36 / 42, about
        // 0.86.
        const qreal scale = std::min<qreal>(1, (box.height() - 4) / content);
        p.save();
        // From here the origin is the key's centre, so the content starts at minus half its
        // height.
        p.translate(box.center());
        p.scale(scale, scale);
        const qreal top = -content / 2;
        pos_paint::drawIcon(
            p, *m_key.icon, QPointF(0, top + kStackedIcon / 2), kStackedIcon, look.text);
        // The width is divided by the scale so that, once scaled, the text area spans the whole
        // key again.
        pos_paint::drawText(p, style,
            QRectF(-box.width() / 2 / scale, top + kStackedIcon + kStackedGap, box.width() / scale,
                style.lineHeight()),
            m_key.label, Qt::AlignHCenter | Qt::AlignTop, 1, look.text);
        p.restore();
    } else if (m_key.icon) {
        pos_paint::drawIcon(p, *m_key.icon, box.center(), iconSize(), look.text);
    } else {
        pos_paint::drawText(
            p, style, box.adjusted(6, 0, -6, 0), m_key.label, Qt::AlignCenter, 1, look.text);
    }
    paintPressFeedback(p, shape, look.text);
}

PosKeypad::PosKeypad(QWidget *parent)
    : QWidget(parent)
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
{
    m_opacity->setOpacity(1.0);
    // The effect is off at full opacity, which lets the keys paint directly rather than through an
    // offscreen image. After a fade it stays on only if the pad ended up translucent.
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QPropertyAnimation::finished, this,
        [this] { m_opacity->setEnabled(m_opacity->opacity() < 1.0); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PosKeypad::setRows(const QList<QList<PosKey>> &rows)
{
    // The keys may be swapped from inside a key's own press: the old ones go once that press has
    // returned, hidden and out of the list straight away.
    for (const auto &row : std::as_const(m_keys)) {
        for (PosKeyButton *button : row) {
            view_rebuild::retire(button);
        }
    }
    m_keys.clear();
    for (const auto &row : rows) {
        QList<PosKeyButton *> buttons;
        for (const PosKey &key : row) {
            auto *button = new PosKeyButton(key, this);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            button->show();
            buttons.push_back(button);
        }
        m_keys.push_back(buttons);
    }
    // The fixed height may come out unchanged, for example when four rows replace four, and then
    // no resize event follows. The new keys get their geometry from the direct call to place.
    setFixedHeight(sizeHint().height());
    place();
}

void PosKeypad::setKeyHeight(qreal height)
{
    m_keyHeight = height;
    setFixedHeight(sizeHint().height());
    place();
}

void PosKeypad::setGap(qreal gap)
{
    m_gap = gap;
    setFixedHeight(sizeHint().height());
    place();
}

void PosKeypad::setPadDisabled(bool disabled)
{
    // Repeating the current state must not restart the fade.
    if (m_disabled == disabled) {
        return;
    }
    m_disabled = disabled;
    m_fade->stop();
    // A disabled effect ignores its opacity, so it is switched on before the fade begins.
    m_opacity->setEnabled(true);
    // Starting from the present opacity lets a fade that is reversed halfway turn round without a
    // jump.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(disabled ? kDisabledOpacity : 1.0);
    if (isVisible()) {
        m_fade->start();
    } else {
        // A hidden pad takes its final state at once, with the effect on only when that state is
        // faded.
        m_opacity->setOpacity(disabled ? kDisabledOpacity : 1.0);
        m_opacity->setEnabled(disabled);
    }
    for (const auto &row : std::as_const(m_keys)) {
        for (PosKeyButton *key : row) {
            key->update();
        }
    }
}

// Out-of-range positions give null. Don't hold on to the button across setRows, which retires it.
PosKeyButton *PosKeypad::keyAt(int row, int column) const
{
    if (row < 0 || row >= m_keys.size() || column < 0 || column >= m_keys[row].size()) {
        return nullptr;
    }
    return m_keys[row][column];
}

PosKeyButton *PosKeypad::keyNamed(const QString &text) const
{
    for (const auto &row : m_keys) {
        for (PosKeyButton *key : row) {
            if (key->key().label == text || key->key().semanticLabel == text) {
                return key;
            }
        }
    }
    return nullptr;
}

// Four rows of 56 with a gap of 8 give 4 * 56 + 3 * 8 = 248; no rows give 0. The width is a fixed
// preference of three 96-wide columns, whatever the rows contain.
QSize PosKeypad::sizeHint() const
{
    const qreal rows = m_keys.size();
    const qreal h = rows * m_keyHeight + std::max<qreal>(0, rows - 1) * m_gap;
    return QSize(3 * 96 + 2 * static_cast<int>(m_gap), static_cast<int>(std::ceil(h)));
}

void PosKeypad::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

void PosKeypad::place()
{
    qreal y = 0;
    for (const auto &row : std::as_const(m_keys)) {
        const qreal n = row.size();
        // The row's gaps come off before its width is shared. At width 332 with three keys and a
        // gap of 8, each gets about 105.33; the rounded edges are 0 to 105, 113 to 219 and 227 to
        // 332. An empty row places nothing but still takes up its height.
        const qreal w = n > 0 ? (width() - (n - 1) * m_gap) / n : 0;
        qreal x = 0;
        const int top = qRound(y);
        const int bottom = qRound(y + m_keyHeight);
        for (PosKeyButton *key : row) {
            // Edges rounded alone, so a column lines up across rows of the same length.
            const int left = qRound(x);
            key->setGeometry(left, top, qRound(x + w) - left, bottom - top);
            x += w + m_gap;
        }
        y += m_keyHeight + m_gap;
    }
}

PosPinDots::PosPinDots(int total, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_total(total)
    , m_size(size)
    , m_colors(new PosColorTransition(this, kAnimationMs))
{
    posEnsureAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void PosPinDots::setTotal(int total)
{
    // Kept at zero or more, because announcement uses it as the upper bound of a clamp that starts
    // at zero.
    m_total = std::max(0, total);
    refresh();
}

void PosPinDots::setFilled(int filled)
{
    // Stored as given: announcement clamps it when read, and refresh only compares dot positions
    // with it.
    m_filled = filled;
    refresh();
}

void PosPinDots::setError(bool error)
{
    m_error = error;
    refresh();
}

void PosPinDots::setDotSize(qreal size)
{
    m_size = size;
    refresh();
}

QString PosPinDots::announcement() const
{
    // Out-of-range counts from the caller are shown as the nearest possible state.
    const int shown = std::clamp(m_filled, 0, m_total);
    return QStringLiteral("%1 of %2 digits entered").arg(shown).arg(m_total);
}

QSize PosPinDots::sizeHint() const
{
    // Four dots of 14 with gaps of 14 make 4 * 14 + 3 * 14 = 98.
    const qreal w = m_total * m_size + std::max(0, m_total - 1) * kDotGap;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(m_size)));
}

void PosPinDots::refresh()
{
    QList<QColor> colours;
    for (int i = 0; i < m_total; ++i) {
        const bool on = i < m_filled;
        const QColor fill = on ? (m_error ? PosColors::danger : PosColors::ink) : PosColors::white;
        const QColor border
            = m_error ? PosColors::danger : (on ? PosColors::ink : PosColors::lineStrong);
        // Each dot adds two colours, fill at 2 * i and border at 2 * i + 1, and paintEvent reads
        // them by the same positions. In the error state every border turns red but only entered
        // dots are filled.
        colours << fill << border;
    }
    m_colors->setTarget(colours);
    const QString text = announcement();
    // Compared first, so a change of error or dot size alone raises no name event.
    if (accessibleName() != text) {
        setAccessibleName(text);
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    setFixedSize(sizeHint());
    update();
}

void PosPinDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_total; ++i) {
        const QRectF dot(i * (m_size + kDotGap), 0, m_size, m_size);
        p.setBrush(m_colors->at(2 * i));
        p.setPen(QPen(m_colors->at(2 * i + 1), kDotBorder));
        p.drawEllipse(
            dot.adjusted(kDotBorder / 2, kDotBorder / 2, -kDotBorder / 2, -kDotBorder / 2));
    }
}
