#pragma once

#include "pages/pin/model/pos_sign_in_model.h"

#include <QWidget>

#include <functional>

class PosButton;
class PosCountBadge;
class PosIconButton;
class PosSpinner;
class PosStatusPill;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// One clocked-in staff member: initials, name with the manager pill, since when, and a green dot.
class PosSignInStaffRowView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    explicit PosSignInStaffRowView(const PosStaffRow &row, QWidget *parent = nullptr);

    const PosStaffRow &row() const { return m_row; }
    // "In 09:15 · 2h 5m so far"
    QString caption() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal nameWidth() const;

    PosStaffRow m_row;
    PosStatusPill *m_manager = nullptr;
};

// The card beside the PIN card: who is clocked in, a refresh button and, once a manager has
// clocked in or out, "Clock out everyone".
class PosSignInStaffCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    explicit PosSignInStaffCard(QWidget *parent = nullptr);

    void setOnRefresh(std::function<void()> onRefresh) { m_onRefresh = std::move(onRefresh); }
    void setOnClockOutAll(std::function<void()> onClockOutAll)
    {
        m_onClockOutAll = std::move(onClockOutAll);
    }
    // clockOutAllEnabled: whether the button (shown with canClockOutAll) reacts.
    void render(const PosSignInModel &model, bool clockOutAllEnabled);

    QList<PosSignInStaffRowView *> rows() const;
    QString emptyText() const;
    bool emptyShown() const;
    PosButton *clockOutAllButton() const { return m_clockOutAll; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    PosSpinner *m_spinner;
    PosCountBadge *m_count;
    PosIconButton *m_refresh;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QWidget *m_footer;
    PosButton *m_clockOutAll;
    QList<PosStaffRow> m_shownRows;
    std::function<void()> m_onRefresh;
    std::function<void()> m_onClockOutAll;
};
