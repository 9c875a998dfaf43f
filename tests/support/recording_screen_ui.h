#pragma once

// What every screen's port asks of the shell, as a test sees it: each request is recorded in
// order in `calls` and answered as the test set. A screen's recording port derives from this
// with its own port as `Port` and records its own requests into the same list.
#include "shared/ports/screen_ui_port.h"

#include <QList>
#include <QStringList>

namespace testing_support {

template<class Port> class RecordingScreenUi : public Port
{
public:
    void toast(const ScreenNotice &notice) override
    {
        calls << QStringLiteral("toast: ") + notice.text;
        notices << notice;
    }
    QCoro::Task<bool> confirm(ScreenQuestion question) override
    {
        calls << QStringLiteral("confirm: ") + question.title;
        questions << question;
        const bool answer = confirmAnswer;
        co_return answer;
    }
    QCoro::Task<bool> requireManagerAuth(QString reason) override
    {
        calls << QStringLiteral("manager: ") + reason;
        const bool answer = managerAnswer;
        co_return answer;
    }
    QCoro::Task<bool> requireOpenShift(QString action) override
    {
        calls << QStringLiteral("shift: ") + action;
        const bool answer = shiftOpen;
        co_return answer;
    }

    // The requests that start with `prefix`.
    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &call : calls) {
            if (call.startsWith(prefix)) {
                out << call;
            }
        }
        return out;
    }

    QStringList calls;
    QList<ScreenNotice> notices;
    QList<ScreenQuestion> questions;
    bool confirmAnswer = true;
    bool managerAnswer = true;
    bool shiftOpen = true;
};

} // namespace testing_support
