#pragma once

#include "shared/components/design/pos_pressable.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QList>

#include <functional>
#include <optional>

class QHBoxLayout;

// One tappable segment; the control paints its white surface and shadows beneath it.
class PosSegmentButton : public PosPressable
{
    Q_OBJECT
public:
    PosSegmentButton(const QString &label, std::optional<PosIcon> icon, QWidget *parent);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setCompact(bool compact);

    PosTextStyle textStyle() const;
    qreal horizontalPadding() const { return m_compact ? 10 : 12; }
    qreal iconSize() const { return textStyle().size() + 2; }
    qreal iconGap() const { return m_compact ? 6 : 7; }

    void posAccessibleState(QAccessible::State &state) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::optional<PosIcon> m_icon;
    bool m_selected = false;
    bool m_compact = false;
};

// The segmented control without its value type: segments by index. PosSegmented<T> below adds
// the values.
class PosSegmentedBase : public QWidget
{
    Q_OBJECT
public:
    struct Item
    {
        QString label;
        std::optional<PosIcon> icon;
    };

    explicit PosSegmentedBase(qreal height = 44, QWidget *parent = nullptr);

    void setItems(const QList<Item> &items);
    void setSelectedIndex(int index); // -1: none selected
    int selectedIndex() const { return m_selected; }
    void setTrackHeight(qreal height);
    qreal trackHeight() const { return m_height; }
    PosSegmentButton *segment(int index) const;
    int count() const { return static_cast<int>(m_segments.size()); }

    bool isCompact() const { return m_height < 44; }
    qreal trackRadius() const { return isCompact() ? 9 : 10; }
    qreal trackPadding() const { return isCompact() ? 3 : 4; }

signals:
    // A segment was tapped, also when it is already the selected one.
    void segmentTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMetrics();

    qreal m_height;
    int m_selected = -1;
    QHBoxLayout *m_row;
    QList<PosSegmentButton *> m_segments;
};

template<typename T> struct PosSegment
{
    T value;
    QString label;
    std::optional<PosIcon> icon;
};

// The segmented control over values of T (compared with ==). A tap calls the change action with
// the segment's value; the caller sets the selection again when it accepts it.
template<typename T> class PosSegmented : public PosSegmentedBase
{
public:
    explicit PosSegmented(qreal height = 44, QWidget *parent = nullptr)
        : PosSegmentedBase(height, parent)
    {
        QObject::connect(this, &PosSegmentedBase::segmentTapped, this, [this](int index) {
            if (m_onChanged && index >= 0 && index < m_values.size()) {
                m_onChanged(m_values.at(index));
            }
        });
    }

    void setSegments(const QList<PosSegment<T>> &segments)
    {
        m_values.clear();
        QList<Item> items;
        for (const auto &s : segments) {
            m_values.push_back(s.value);
            items.push_back(Item { s.label, s.icon });
        }
        setItems(items);
        select();
    }

    void setSelected(const T &value)
    {
        m_selectedValue = value;
        select();
    }

    void setOnChanged(std::function<void(T)> onChanged) { m_onChanged = std::move(onChanged); }

private:
    void select()
    {
        int index = -1;
        for (int i = 0; m_selectedValue && i < m_values.size(); ++i) {
            if (m_values.at(i) == *m_selectedValue) {
                index = i;
                break;
            }
        }
        setSelectedIndex(index);
    }

    QList<T> m_values;
    std::optional<T> m_selectedValue;
    std::function<void(T)> m_onChanged;
};
