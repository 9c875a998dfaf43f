#pragma once
// Named method channels between the host program and the application library. The host owns the
// one MethodMessenger and hands it to the application through the entry point; each side sets a
// handler per channel and invokes methods on the other side's handler. Everything runs on the UI
// thread, so a call is answered before invoke returns.
//
// This header is compiled into both binaries: it holds only inline code and no static state.

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <utility>

struct MethodReply
{
    enum class Status { success, error, notImplemented };

    Status status = Status::success;
    QVariant value;
    QString errorMessage;

    static MethodReply success(QVariant value = {})
    {
        return { Status::success, std::move(value), {} };
    }
    static MethodReply error(QString message) { return { Status::error, {}, std::move(message) }; }
    static MethodReply notImplemented() { return { Status::notImplemented, {}, {} }; }
    bool ok() const { return status == Status::success; }
};

using MethodCallHandler
    = std::function<MethodReply(const QString &method, const QVariant &argument)>;

class MethodMessenger
{
public:
    enum class Side { host, application };

    // Replaces the handler of `side` for `channel`; an empty handler removes it.
    void setHandler(Side side, const QString &channel, MethodCallHandler handler)
    {
        if (handler) {
            m_handlers[{ side, channel }] = std::move(handler);
        } else {
            m_handlers.erase({ side, channel });
        }
    }

    // Calls the handler that `to` set for `channel`; no handler answers not implemented, as a
    // peer that does not know the channel would.
    MethodReply invoke(
        Side to, const QString &channel, const QString &method, const QVariant &argument = {}) const
    {
        const auto it = m_handlers.find({ to, channel });
        if (it == m_handlers.end()) {
            return MethodReply::notImplemented();
        }
        // A copy: the handler may replace itself while it runs.
        const MethodCallHandler handler = it->second;
        return handler(method, argument);
    }

private:
    std::map<std::pair<Side, QString>, MethodCallHandler> m_handlers;
};

// One side's view of one channel.
class MethodChannel
{
public:
    MethodChannel(MethodMessenger *messenger, QString name, MethodMessenger::Side side)
        : m_messenger(messenger)
        , m_name(std::move(name))
        , m_side(side)
    { }

    const QString &name() const { return m_name; }
    bool connected() const { return m_messenger != nullptr; }

    void setMethodCallHandler(MethodCallHandler handler)
    {
        if (m_messenger != nullptr) {
            m_messenger->setHandler(m_side, m_name, std::move(handler));
        }
    }

    // Without a messenger (no host) the call goes nowhere and answers not implemented.
    MethodReply invokeMethod(const QString &method, const QVariant &argument = {}) const
    {
        if (m_messenger == nullptr) {
            return MethodReply::notImplemented();
        }
        const auto peer = m_side == MethodMessenger::Side::host ? MethodMessenger::Side::application
                                                                : MethodMessenger::Side::host;
        return m_messenger->invoke(peer, m_name, method, argument);
    }

private:
    MethodMessenger *m_messenger;
    QString m_name;
    MethodMessenger::Side m_side;
};

// The on-screen keyboard's channel: the host reports "inset", the application asks "hide".
inline constexpr const char *kTouchKeyboardChannel = "orvanta/touch_keyboard";
