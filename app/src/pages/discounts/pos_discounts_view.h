#pragma once

#include "shared/components/design/pos_pressable.h"
#include "shared/components/order_panel/model/pos_order_view_models.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_layout.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

// What the discounts view shows; its owner builds it anew on every change.
struct PosDiscountsModel
{
    PosLayout layout { QSizeF() };
    std::optional<QString> subtitle;
    QList<PosAppliedDiscount> applied;
    QList<PosDiscountTile> tiles;
    bool loading = false;
    bool busy = false;
    // The coupon field: the text the owner holds and what staff type into it.
    QString couponText;
    std::function<void(QString)> onCouponEdited;
    std::optional<QString> errorText; // under the coupon row
    std::function<void(QString templateId)> onTemplateTapped;
    std::function<void()> onApplyCoupon;
    std::function<void()> onOpenManual;
    std::function<void()> onDone;
};

// The single-line text field of the discount dialogs: 44 high, white with a thin border, the hint
// shown while empty.
QLineEdit *posDiscountTextField(const QString &hint, const QString &objectName, QWidget *parent);

// One quick discount: a lock first when a manager's PIN is needed, the name and its value.
class PosDiscountTileButton : public PosPressable
{
    Q_OBJECT
public:
    PosDiscountTileButton(PosDiscountTile tile, QWidget *parent = nullptr);
    const PosDiscountTile &tile() const { return m_tile; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosDiscountTile m_tile;
};

// The row that opens the manual discount: a lock, the text and a chevron.
class PosManualDiscountRow : public PosPressable
{
    Q_OBJECT
public:
    explicit PosManualDiscountRow(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The discounts dialog (560 wide): the applied discounts with their Remove buttons, the quick
// discounts, the coupon code and the manual row, then "Done". It only shows the model and passes
// taps on; while busy every control is off.
class PosDiscountsView : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 560;
    static constexpr qreal kTileGap = 10;

    explicit PosDiscountsView(PosDiscountsModel model, QWidget *parent = nullptr);

    void setModel(PosDiscountsModel model);
    const PosDiscountsModel &model() const { return m_model; }
    QLineEdit *couponField() const { return m_coupon; }
    QList<PosDiscountTileButton *> tileButtons() const;

    // The gap between the sections: 12 on a short window, 16 otherwise.
    static qreal sectionGap(const PosLayout &layout) { return layout.isShort() ? 12 : 16; }
    static qreal tileHeight(const PosLayout &layout) { return layout.isShort() ? 56 : 64; }

private:
    PosDiscountsView(PosDiscountsModel model, PosDialogShellInputs inputs, QWidget *parent);
    void refresh();
    QWidget *buildApplied();
    QWidget *buildNoneApplied();
    QWidget *buildTiles();

    PosDiscountsModel m_model;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_appliedHolder = nullptr;
    QWidget *m_tilesHolder = nullptr;
    QPointer<QWidget> m_applied;
    QPointer<QWidget> m_tiles;
    QLabel *m_subtitle = nullptr;
    QLineEdit *m_coupon = nullptr;
    PosButton *m_applyCoupon = nullptr;
    QLabel *m_error = nullptr;
    PosManualDiscountRow *m_manual = nullptr;
    PosButton *m_done = nullptr;
};
