#pragma once

#include "pages/shifts/model/pos_shift_summary.h"
#include "theme/pos_layout.h"

#include <QWidget>

#include <functional>

class PosButton;
class QScrollArea;
class QVBoxLayout;

// What the shift screen's view shows and forwards; the screen rebuilds it on every change.
struct PosShiftViewModel
{
    PosLayout layout { QSizeF() };
    PosShiftSummary summary;
    std::function<void()> onBack;
    std::function<void()> onCashExpense;
    std::function<void()> onPrintXRead;
    std::function<void()> onEndShift; // none while the shift is being ended
    std::function<void()> onOpenDrawer;
    bool printing = false;
    bool endingShift = false;
    bool openingDrawer = false;
};

// The X and Z reads screen: a fixed title row with the actions over scrolling cards (sales, cash
// drawer, payment methods; expenses and how closing works).
class PosShiftView : public QWidget
{
    Q_OBJECT
public:
    explicit PosShiftView(QWidget *parent = nullptr);

    void setModel(PosShiftViewModel model);
    const PosShiftViewModel &model() const { return m_model; }

private:
    void rebuild();
    QWidget *buildTitleRow();
    QWidget *buildCards();

    PosShiftViewModel m_model;
    QVBoxLayout *m_column;
    QWidget *m_titleRow = nullptr;
    QScrollArea *m_scroll;
};

// A thin bar filled to a share (clamped to 0..1) in a colour.
class PosShiftBar : public QWidget
{
    Q_OBJECT
public:
    PosShiftBar(double share, QColor colour, QWidget *parent = nullptr);
    double share() const { return m_share; }
    QSize sizeHint() const override { return QSize(120, 6); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_share;
    QColor m_colour;
};

QColor posShiftBarColour(PosShiftBarTone tone);
