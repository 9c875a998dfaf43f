#pragma once

#include "shared/components/order_details/date_time_picker.h"

// The pickers built from the kit's touch picker: a date is one tile per offered day; a time is
// an hour tile, then a minute tile in five-minute steps (the starting minute is offered too).
class TouchDateTimePicker final : public DateTimePicker
{
public:
    static constexpr int kMinuteStep = 5;

    QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial) override;
    QCoro::Task<std::optional<QDate>> pickDate(
        QWidget *context, QDate first, QDate initial, QDate last) override;
};
