/*
 * Provides the channel for a machine without the payment app, where a call throws, and a scripted
 * one for tests. Both scripted calls go through respond(), which records the call, looks up the
 * method's answer, waits on the shared gate if it is held, then throws or returns the value.
 */
#include "platform/viva_app_channel.h"

#include <QCoroSignal>

#include <stdexcept>

namespace platform {

namespace {

[[noreturn]] void channelMissing(const QString &method)
{
    throw std::runtime_error(QStringLiteral("The viva_app channel is not available here (%1)")
                                 .arg(method)
                                 .toStdString());
}

// Resumes once the shared gate is opened.
QCoro::Task<void> waitForRelease(std::shared_ptr<ReleaseGate> released)
{
    co_await qCoro(released.get(), &ReleaseGate::opened);
}

} // namespace

std::shared_ptr<VivaAppChannel> VivaAppChannel::platformChannel()
{
    return std::make_shared<NoVivaAppChannel>();
}

QCoro::Task<std::optional<bool>> NoVivaAppChannel::invokeBool(QString method)
{
    channelMissing(method);
    co_return std::nullopt;
}

QCoro::Task<QVariant> NoVivaAppChannel::invokeMap(QString method, QVariantMap)
{
    channelMissing(method);
    co_return QVariant();
}

QCoro::Task<QVariant> ScriptedVivaAppChannel::respond(QString method, QVariantMap arguments)
{
    m_calls.append({ method, arguments });
    // Copied before the wait, so a held call keeps the answer it found when it was made. A method
    // with no answer set gets an invalid value and does not fail.
    const Answer answer = m_answers.value(method);
    if (answer.held) {
        co_await waitForRelease(m_released);
    }
    if (answer.fail) {
        throw std::runtime_error(answer.fail->toStdString());
    }
    co_return answer.value;
}

QCoro::Task<std::optional<bool>> ScriptedVivaAppChannel::invokeBool(QString method)
{
    const QVariant value = co_await respond(std::move(method), {});
    // An invalid value means no answer: an unset method gives none, while a set `false` gives
    // false.
    co_return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

QCoro::Task<QVariant> ScriptedVivaAppChannel::invokeMap(QString method, QVariantMap arguments)
{
    co_return co_await respond(std::move(method), std::move(arguments));
}

void ScriptedVivaAppChannel::release()
{
    m_released->open();
}

QStringList ScriptedVivaAppChannel::methods() const
{
    QStringList out;
    for (const Call &call : m_calls) {
        out << call.method;
    }
    return out;
}

} // namespace platform
