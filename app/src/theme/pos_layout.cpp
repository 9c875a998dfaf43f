/*
 * Turns a window size into the spacings and sizes the screens share. The constructor settles the
 * width class once, while the height is compared with its limit on request, so the two axes work
 * independently. A getter picks by width class, by height, or by width class first and then
 * height: at 1280×760 the item tile is 92 high, because the layout is regular but short.
 */
#include "theme/pos_layout.h"

#include <QWidget>

#include <cmath>

namespace {
constexpr qreal kRegularMinWidth = 1200;
constexpr qreal kTallMinHeight = 800;
constexpr qreal kLabelledHeaderMinWidth = 1080;
} // namespace

PosLayout::PosLayout(QSizeF windowSize)
    : m_tier(windowSize.width() < kRegularMinWidth ? PosTier::compact : PosTier::regular)
    , m_size(windowSize)
{ }

PosLayout PosLayout::of(const QWidget *widget)
{
    // Without a widget the size is QSizeF(), whose width and height are both -1, so the result is
    // a compact, short layout without header labels.
    if (widget == nullptr) {
        return PosLayout(QSizeF());
    }
    return PosLayout(QSizeF(widget->window()->size()));
}

bool PosLayout::isShort() const
{
    return m_size.height() < kTallMinHeight;
}
bool PosLayout::labelledHeaderControls() const
{
    return m_size.width() >= kLabelledHeaderMinWidth;
}

qreal PosLayout::gutter() const
{
    return isCompact() ? 10 : 16;
}
qreal PosLayout::tileGap() const
{
    return isCompact() ? 8 : 12;
}
qreal PosLayout::panelRadius() const
{
    return isCompact() ? 12 : 14;
}
qreal PosLayout::rowPaddingV() const
{
    return isCompact() ? 9 : 12;
}
qreal PosLayout::tabHeight() const
{
    return isCompact() ? 42 : 48;
}
qreal PosLayout::categoryTileHeight() const
{
    return isCompact() ? 96 : 116;
}
qreal PosLayout::itemTileHeight() const
{
    return isCompact() ? 78 : byHeight(104, 92);
}
qreal PosLayout::railWidth() const
{
    return isCompact() ? 168 : byHeight(200, 184);
}
qreal PosLayout::orderPanelWidth() const
{
    return isCompact() ? 340 : byHeight(420, 380);
}

qreal PosLayout::headerHeight() const
{
    return byHeight(64, 56);
}
qreal PosLayout::headerPadding() const
{
    return byHeight(16, 12);
}
qreal PosLayout::headerGap() const
{
    return byHeight(10, 8);
}
qreal PosLayout::fieldHeight() const
{
    return byHeight(44, 40);
}
qreal PosLayout::controlHeight() const
{
    return byHeight(40, 38);
}
qreal PosLayout::statusBarHeight() const
{
    return byHeight(32, 26);
}

QString PosLayout::toString() const
{
    const auto whole = [](qreal v) { return QString::number(static_cast<qint64>(std::trunc(v))); };
    return QStringLiteral("PosLayout(%1, %2%3%4)")
        .arg(isCompact() ? QStringLiteral("compact") : QStringLiteral("regular"),
            whole(m_size.width()), QChar(0x00D7), whole(m_size.height()));
}

size_t qHash(const PosLayout &layout, size_t seed) noexcept
{
    // Hashes the same three values operator== compares, so equal layouts get equal hashes; a
    // member added to one has to be added to the other.
    return qHashMulti(
        seed, static_cast<int>(layout.tier()), layout.size().width(), layout.size().height());
}
