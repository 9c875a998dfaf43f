#pragma once

#include "pages/payment/model/pos_item_split_model.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// What the item split view's taps do.
struct PosItemSplitActions
{
    std::function<void(QString key)> tapItem;
    std::function<void(int guest)> selectGuest;
    std::function<void()> addGuest;
    std::function<void()> removeGuest;
    std::function<void()> print;
    std::function<void()> takePayment;
    std::function<void()> back;
};

// The split-by-item screen: a header with the amount, the item cards of the guest picking on
// the left, the guests with their stepper and the bill print on the right, and a footer with
// the first notice that applies and Take payment. Each list keeps its scroll position when the
// model changes.
class PosItemSplitView final : public QWidget
{
    Q_OBJECT
public:
    PosItemSplitView(PosItemSplitActions actions, QWidget *parent = nullptr);

    void setModel(const PosItemSplitModel &model);
    const PosItemSplitModel &model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildItems();
    QWidget *buildGuests();
    QWidget *buildFooter();
    bool compact() const;

    PosItemSplitActions m_actions;
    PosItemSplitModel m_model;
    QVBoxLayout *m_root = nullptr;
    int m_itemsScroll = 0;
    int m_guestsScroll = 0;
    QScrollArea *m_itemsArea = nullptr;
    QScrollArea *m_guestsArea = nullptr;
    bool m_wasCompact = false;
};
