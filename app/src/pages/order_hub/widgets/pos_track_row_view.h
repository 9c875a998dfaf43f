#pragma once

#include "pages/order_hub/model/pos_track_mapper.h"
#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "shared/components/design/pos_accessible.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class PosStatusPill;
class QLabel;
class QTimer;

// One order row of the tracking list: due, order, status, kitchen and driver / pay columns.
// A tap calls onTap, a long press onHold, a tap on the trailing pill only onTrailingTap.
class PosTrackRowView : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT

public:
    static constexpr int kHoldMs = 500;
    static int heightFor(const PosLayout &layout);

    PosTrackRowView(PosTrackRow row, const PosLayout &layout, QWidget *parent = nullptr);

    const PosTrackRow &row() const { return m_row; }
    // Shows another row in place when it has the same parts (the same optional captions, tags
    // and trailing pill) for the same layout; false otherwise, and the row stays as it was.
    bool setRow(const PosTrackRow &row, const PosLayout &layout);
    std::function<void()> onTap;
    std::function<void()> onHold;
    std::function<void()> onTrailingTap;
    // The trailing pill, when the row has one.
    QWidget *trailingPill() const { return m_trailing; }

    QAccessible::Role posAccessibleRole() const override { return QAccessible::Button; }
    void posAccessibleState(QAccessible::State &state) const override;
    bool posAccessiblePress() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The texts, tones and colours of m_row on the parts built for it.
    void showRow();

    PosTrackRow m_row;
    PosLayout m_layout;
    QLabel *m_dueLabel = nullptr;
    QLabel *m_dueCaption = nullptr;
    QLabel *m_title = nullptr;
    QList<QLabel *> m_tags;
    QLabel *m_source = nullptr;
    PosStatusPill *m_status = nullptr;
    QLabel *m_compactKitchen = nullptr;
    QLabel *m_kitchenIcon = nullptr;
    QLabel *m_kitchenCaption = nullptr;
    QWidget *m_trailing = nullptr;
    QTimer *m_holdTimer;
    bool m_held = false;
};
