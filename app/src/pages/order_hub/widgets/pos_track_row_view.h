#pragma once

#include "pages/order_hub/model/pos_track_mapper.h"
#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "shared/components/design/pos_accessible.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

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
    PosTrackRow m_row;
    QWidget *m_trailing = nullptr;
    QTimer *m_holdTimer;
    bool m_held = false;
};
