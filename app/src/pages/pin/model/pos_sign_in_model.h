#pragma once

#include "shared/pos_status_tone.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the PIN card asks for: a staff sign-in, a clock in or out, or the terminal's pairing PIN.
enum class PosSignInMode { signIn, clockInOut, pair };

// The banner under the PIN dots.
struct PosSignInMessage
{
    QString text;
    PosStatusTone tone = PosStatusTone::neutral;

    bool operator==(const PosSignInMessage &) const = default;
};

// One clocked-in staff member as the staff card lists them.
struct PosStaffRow
{
    QString id;
    QString name;
    QString initials;
    bool isManager = false;
    QString clockedInLabel;
    QString durationLabel;

    bool operator==(const PosStaffRow &) const = default;
};

// Everything the sign-in screen draws; rebuilt by the page after every change.
struct PosSignInModel
{
    QString storeName;
    QString terminalName;
    PosSignInMode mode = PosSignInMode::signIn;
    int pinLength = 4;
    int enteredCount = 0;
    std::optional<PosSignInMessage> message;
    bool busy = false;
    bool loadingStaff = false;
    QList<PosStaffRow> staff;
    bool canClockOutAll = false;
    // The back office refuses this terminal's key: "Pair again" is offered.
    bool offerPairAgain = false;

    // A refused entry is on screen: the dots turn red and shake.
    bool hasNegativeMessage() const
    {
        return message.has_value() && message->tone == PosStatusTone::negative;
    }
};

// What the screen reports back. An absent onClockOutAll leaves its button disabled.
struct PosSignInActions
{
    std::function<void(PosSignInMode)> onModeChanged;
    std::function<void(QString)> onDigit;
    std::function<void()> onBackspace;
    std::function<void()> onClear;
    std::function<void()> onRefreshStaff;
    std::function<void()> onClockOutAll;
    std::function<void()> onTerminalInfo;
    std::function<void()> onPairAgain;
};
