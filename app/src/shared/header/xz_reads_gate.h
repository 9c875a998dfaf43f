#pragma once

#include "services/shift_status_service.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The shift control's path to the X and Z reads. Taps in quick succession make one check, run
// 500 ms after the last tap; while a check runs further taps are ignored. The check reads the
// shift state again: with an open shift a manager must confirm before the reads open; with none
// they open for starting a shift; an unreadable state gives the error text instead.
class XzReadsGate : public QObject
{
    Q_OBJECT
public:
    static const QString kUnreadable; // "Unable to load shift data. Please try again."

    struct Actions
    {
        std::function<QCoro::Task<ShiftStatus>()> refresh;
        std::function<QCoro::Task<bool>()> managerApproves; // "Access XZ Reads"
        std::function<void(std::optional<Shift>)> showReads;
        std::function<void(QString)> showError;
    };

    explicit XzReadsGate(Actions actions,
        std::chrono::milliseconds debounce = std::chrono::milliseconds(500),
        QObject *parent = nullptr);

    void tap();
    bool busy() const { return m_busy; }

signals:
    // The busy flag changed (the chip shows "Checking shift…" while it is set).
    void busyChanged(bool busy);
    // A check ended, whatever its outcome.
    void checked();

private:
    QCoro::Task<void> check();

    Actions m_actions;
    QTimer m_debounce;
    bool m_busy = false;
};
