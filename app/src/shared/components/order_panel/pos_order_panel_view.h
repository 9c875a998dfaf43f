#pragma once

#include "shared/components/order_panel/model/pos_order_panel_state.h"
#include "shared/components/order_panel/model/pos_order_view_models.h"
#include "theme/pos_layout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PosOrderLineList;
struct PosOrderLineListInput;
class QVBoxLayout;

// Everything the order panel shows and every action behind its controls. An absent action hides
// or disables its control.
struct PosOrderPanelModel
{
    using LineAction = std::function<void(const QString &key)>;

    PosLayout layout { QSizeF(1280, 800) };
    PosOrderPanelMode mode = PosOrderPanelMode::create;
    PosOrderHeader header;
    QList<PosContextChip> contextChips;
    std::optional<PosContextChip> customerChip;
    QList<PosOrderGroup> groups;
    std::optional<QString> orderNote;
    PosOrderTotals totals;
    PosPayState payState = PosPayState::disabled;
    QString payLabel;
    QString primaryLabel;
    bool primaryEnabled = false;
    bool primaryBusy = false;
    std::optional<QString> sendDisabledHint;
    bool hintAlert = false;
    std::function<void()> onPrimary;
    std::function<void()> onPay;
    std::function<void()> onNote;
    std::function<void()> onDiscount;
    std::function<void()> onClear;
    std::function<void()> onPrint;
    std::function<void()> onEditOrder;
    std::function<void()> onPrioritise;
    QString prioritiseLabel;
    std::function<void()> onFail;
    std::function<void()> onMoreActions;
    LineAction onIncrement;
    LineAction onDecrement;
    LineAction onEditOptions;
    LineAction onItemNote;
    LineAction onRemove;
    QString emptyTitle;
    std::optional<QString> emptySubtitle;
};

// The order panel: header, the lines by category, totals, secondary actions and the primary and
// pay buttons, for the cart being built (create) or a shown order (read-only). It only reports
// taps; its one piece of state is which line is expanded. New data rebuilds the header and the
// footer and updates the lines by key, keeping unchanged lines and the list's scroll offset.
class PosOrderPanelView : public QWidget
{
    Q_OBJECT
public:
    explicit PosOrderPanelView(QWidget *parent = nullptr);

    // New data. The expanded line stays expanded while a line with its key is still shown.
    void setContent(PosOrderPanelModel model);
    const PosOrderPanelModel &model() const { return m_model; }
    const std::optional<QString> &selectedKey() const { return m_state.selectedKey(); }
    bool isDense() const { return dense(m_model.layout); }
    // Dense look: a compact tier or a window under 800 high (exactly 800 is not dense).
    static bool dense(const PosLayout &layout)
    {
        return layout.tier() == PosTier::compact || layout.isShort();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void replaceSlot(int slot, QWidget *part);
    PosOrderLineListInput lineListInput();
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildReadOnlyHeader(QWidget *parent);
    QWidget *buildEmpty(QWidget *parent);
    QWidget *buildFooter(QWidget *parent);
    QWidget *buildPrimaryArea(QWidget *parent);
    void tapLine(const QString &key);

    PosOrderPanelModel m_model;
    PosOrderPanelViewState m_state;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QVBoxLayout *m_contentColumn = nullptr;
    QPointer<PosOrderLineList> m_lineList; // while there are lines
};
