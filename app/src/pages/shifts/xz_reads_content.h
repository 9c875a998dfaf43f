#pragma once

#include "server/dto/shift.h"
#include "shared/components/end_shift_dialog.h"
#include "shared/services/shift_screen_services.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class PosShiftView;
class XZReadsContentState;

// The till's shift screen, shown in place of the order-taking screen's menu: the running X read
// of the open shift with its actions (open the drawer, print the X read, cash expenses, the Z
// read that closes the shift).
class XZReadsContent : public QWidget
{
    Q_OBJECT
public:
    XZReadsContent(Shift shift, ShiftScreenServices services, std::function<void()> onBack,
        QWidget *parent = nullptr);

    XZReadsContentState &state() const { return *m_state; }
    PosShiftView *view() const { return m_view; }

    // The "Error" dialog: the message and one "OK"; a tap outside closes it too.
    static void showErrorDialog(QWidget *context, const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the Z read dialog runs for the screen's state: its Z read is printed from the shift
    // read at the press, and its confirm is the screen's end of the shift.
    struct ZReadActions
    {
        EndShiftDialogState::PrintZRead print;
        EndShiftDialogState::Confirm confirm;
    };
    static ZReadActions zReadActions(XZReadsContentState *state);

    void refresh();
    void showCashExpenseDialog();
    void showEndShiftDialog();
    QCoro::Task<void> openEndShiftDialog();

    XZReadsContentState *m_state;
    PosShiftView *m_view;
    std::function<void()> m_onBack;
    bool m_refreshQueued = false;
    bool m_readingForEnd = false; // the shift is being read for the Z read dialog
};
