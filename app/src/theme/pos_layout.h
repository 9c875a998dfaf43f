#pragma once

#include <QHashFunctions>
#include <QSizeF>
#include <QString>

class QWidget;

// The width class of the window.
enum class PosTier { compact, regular };

// The spacings, radii and sizes every screen shares, answered from the window size. Cheap to make:
// screens build one whenever they lay themselves out instead of keeping it.
class PosLayout
{
public:
    // The least height or width of anything staff tap, whatever the window's size.
    static constexpr int kMinTouchTarget = 44;

    explicit PosLayout(QSizeF windowSize);

    // The layout of the window that holds the widget (its own size when it is a window).
    static PosLayout of(const QWidget *widget);

    PosTier tier() const { return m_tier; }
    QSizeF size() const { return m_size; }

    // The window is less than 800 high.
    bool isShort() const;
    // The window is at least 1080 wide: the header shows text labels beside its controls.
    bool labelledHeaderControls() const;

    // By width class (regular layouts also look at the height where noted).
    qreal gutter() const;
    qreal tileGap() const;
    qreal panelRadius() const;
    qreal rowPaddingV() const;
    qreal tabHeight() const;
    qreal categoryTileHeight() const;
    qreal itemTileHeight() const; // regular: by height
    qreal railWidth() const; // regular: by height
    qreal orderPanelWidth() const; // regular: by height

    // By height class only.
    qreal headerHeight() const;
    qreal headerPadding() const;
    qreal headerGap() const;
    qreal fieldHeight() const;
    qreal controlHeight() const;
    qreal statusBarHeight() const;

    // "PosLayout(compact, 1180×760)": the sizes truncated to whole numbers.
    QString toString() const;

    friend bool operator==(const PosLayout &a, const PosLayout &b)
    {
        return a.m_tier == b.m_tier && a.m_size.width() == b.m_size.width()
            && a.m_size.height() == b.m_size.height();
    }
    friend bool operator!=(const PosLayout &a, const PosLayout &b) { return !(a == b); }

private:
    bool isCompact() const { return m_tier == PosTier::compact; }
    qreal byHeight(qreal tall, qreal shortValue) const { return isShort() ? shortValue : tall; }

    PosTier m_tier;
    QSizeF m_size;
};

size_t qHash(const PosLayout &layout, size_t seed = 0) noexcept;
