#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

// A short floating message for staff, in the tone given, shown for the time given.
struct ScreenNotice
{
    enum class Tone { information, success, warning, error };
    Tone tone = Tone::information;
    QString text;
    std::chrono::milliseconds duration { 3000 };
    bool floating = false;

    bool operator==(const ScreenNotice &) const = default;
};

// A yes-or-no question for staff: "Fail order #1234?" with what it means and the two answers.
struct ScreenQuestion
{
    QString title;
    QString body;
    QString confirmLabel = QStringLiteral("Confirm");
    QString cancelLabel = QStringLiteral("Cancel");

    bool operator==(const ScreenQuestion &) const = default;
};

// What every screen's controller asks of the shell around it. Each screen's own port extends it
// with what only that screen shows; the screen's view implements it and tests record it.
class ScreenUiPort
{
public:
    virtual ~ScreenUiPort() = default;

    virtual void toast(const ScreenNotice &notice) = 0;
    // True once staff chose the confirming answer; false for the other, or a dismissed dialog.
    virtual QCoro::Task<bool> confirm(ScreenQuestion question) = 0;
    // A manager's PIN for the reason given: true once a manager allowed it.
    virtual QCoro::Task<bool> requireManagerAuth(QString reason) = 0;
    // The open-shift check of a trading action ("send_order", "pay_order"): true once a shift is
    // open, which may mean staff just opened one from the float dialog it offers.
    virtual QCoro::Task<bool> requireOpenShift(QString action) = 0;
};
