#pragma once

#include "server/dto/clock_in_out.h"

#include <nlohmann/json_fwd.hpp>

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

class HttpService;

// A clock-in or clock-out by PIN. The PIN is only ever written into the request body.
struct ClockInOutRequest
{
    QString userPin;
    qint64 terminalId = 0;
    bool clockOutAll = false;

    // {"clock_in_out": {"user_pin", "terminal_id", "clock_out_all" (only when true)}}
    nlohmann::ordered_json toJson() const;
};

// A clock call that failed; text() is the sentence staff see.
class ClockInOutException : public std::runtime_error
{
public:
    explicit ClockInOutException(const QString &text);
    QString text() const { return QString::fromUtf8(what()); }
};

// Staff clock-in and clock-out.
class ClockInOutService
{
public:
    explicit ClockInOutService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~ClockInOutService() = default;

    // Who is clocked in now. A failed or malformed answer raises ClockInOutException: an empty
    // list would tell staff nobody is clocked in.
    QCoro::Task<QList<ClockInOut>> getActiveClockInOuts();
    // A refused PIN raises ClockInOutException with the PIN sentence; other failures with their
    // staff text.
    QCoro::Task<ClockInOutResponse> clockInOut(ClockInOutRequest request);

protected:
    std::shared_ptr<HttpService> m_http;
};
