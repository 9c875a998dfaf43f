#pragma once

#include "server/dto/shift.h"
#include "shared/components/design/shifts/pos_amount_entry.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class PosDialogRoute;

// The opening float as it is typed: minor units, whether a key was pressed (a float of 0 may be
// confirmed once typed) and whether the start is running.
class OpeningDrawerDialogState : public QObject
{
    Q_OBJECT
public:
    using Confirm = std::function<QCoro::Task<std::optional<Shift>>(MinorUnits)>;

    OpeningDrawerDialogState(Confirm onConfirm, bool dismissible, QObject *parent = nullptr);

    MinorUnits amountCents() const { return m_amountCents; }
    bool entered() const { return m_entered; }
    bool busy() const { return m_busy; }
    // Cancel is offered when the caller allowed it, and after a start that failed: a till whose
    // back office is down must not be locked behind the dialog.
    bool cancellable() const { return m_dismissible || m_failedOnce; }

    void onDigit(const QString &key);
    void onBackspace();
    // Runs the caller's start with the float; none back means it failed (the caller said why) and
    // the dialog stays usable with the amount kept. Ignored while running.
    QCoro::Task<std::optional<Shift>> confirm();

signals:
    void changed();

private:
    Confirm m_onConfirm;
    bool m_dismissible;
    MinorUnits m_amountCents = 0;
    bool m_entered = false;
    bool m_busy = false;
    bool m_failedOnce = false;
};

// The dialog that asks for the float counted into the drawer when a shift starts.
class OpeningDrawerDialog : public PosOpeningFloatView
{
    Q_OBJECT
public:
    static inline const QString kDefaultSubtitle
        = QStringLiteral("Count the float in the drawer before the first sale");

    struct Inputs
    {
        OpeningDrawerDialogState::Confirm onConfirm;
        bool dismissible = true;
        std::optional<QString> subtitle; // none: kDefaultSubtitle
        QString symbol = money::kDefaultSymbol;
    };

    // `done` is called once with the started shift when the dialog closes with one.
    OpeningDrawerDialog(Inputs inputs, PosDialogRoute *route, std::function<void(Shift)> done = {},
        QWidget *parent = nullptr);

    OpeningDrawerDialogState &state() const { return *m_state; }

    // Shows the dialog over the context's window (a tap outside does not close it); the shift it
    // started, or none when it was cancelled or the window went away.
    static QCoro::Task<std::optional<Shift>> show(QWidget *context, Inputs inputs);

private:
    PosOpeningFloatModel buildModel() const;

    OpeningDrawerDialogState *m_state;
    QString m_symbol;
    QPointer<PosDialogRoute> m_route;
    std::function<void(Shift)> m_done;
};
