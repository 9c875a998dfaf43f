#pragma once

#include <QCoroTask>
#include <QDate>
#include <QTime>

#include <optional>

class QWidget;

// The touch pickers of a due date and a 24-hour time. Each shows itself over the context's window
// and gives the chosen value, or nothing when staff dismiss it.
class DateTimePicker
{
public:
    virtual ~DateTimePicker() = default;

    virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial) = 0;
    // Offers the days from first to last (both included), starting at initial.
    virtual QCoro::Task<std::optional<QDate>> pickDate(
        QWidget *context, QDate first, QDate initial, QDate last)
        = 0;
};
