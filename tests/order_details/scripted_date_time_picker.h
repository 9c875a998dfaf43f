#pragma once

#include "shared/components/order_details/date_time_picker.h"

#include <QList>

#include <variant>

namespace order_details_test {

// A picker that answers at once with the answers it was given, in order (nothing once they are
// used up), and records what each call offered.
class ScriptedDateTimePicker final : public DateTimePicker
{
public:
    struct TimeCall
    {
        QTime initial;
    };
    struct DateCall
    {
        QDate first;
        QDate initial;
        QDate last;
    };
    using Call = std::variant<TimeCall, DateCall>;
    using Answer = std::variant<std::monostate, QTime, QDate>; // monostate: dismissed

    QList<Answer> answers;
    QList<Call> calls;

    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime initial) override
    {
        calls.push_back(TimeCall { initial });
        const Answer a = next();
        if (const QTime *t = std::get_if<QTime>(&a)) {
            co_return *t;
        }
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<QDate>> pickDate(
        QWidget *, QDate first, QDate initial, QDate last) override
    {
        calls.push_back(DateCall { first, initial, last });
        const Answer a = next();
        if (const QDate *d = std::get_if<QDate>(&a)) {
            co_return *d;
        }
        co_return std::nullopt;
    }

private:
    Answer next() { return answers.isEmpty() ? Answer {} : answers.takeFirst(); }
};

} // namespace order_details_test
