#pragma once

#include "platform/release_gate.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The method channel "viva_app" to the Viva payment app on this device: the app is brought to
// the front, handed sales and refunds, and answers with maps. Answers are plain values (texts,
// integers, bools, maps with text keys). A call throws when the platform side fails.
class VivaAppChannel
{
public:
    virtual ~VivaAppChannel() = default;

    // Whether this platform offers the channel at all; fixed for the process.
    virtual bool supported() const = 0;
    // A method answering yes or no; none when the app gave no answer.
    virtual QCoro::Task<std::optional<bool>> invokeBool(QString method) = 0;
    // A method with arguments answering any value (a map for the app's results).
    virtual QCoro::Task<QVariant> invokeMap(QString method, QVariantMap arguments) = 0;

    // This machine's channel: desktop Linux has no Viva app, so it is not supported.
    static std::shared_ptr<VivaAppChannel> platformChannel();
};

// The desktop's: unsupported; a call fails.
class NoVivaAppChannel final : public VivaAppChannel
{
public:
    bool supported() const override { return false; }
    QCoro::Task<std::optional<bool>> invokeBool(QString method) override;
    QCoro::Task<QVariant> invokeMap(QString method, QVariantMap arguments) override;
};

// A supported channel for tests: records every call and answers from what the test set. A
// method whose answer is a `Hold` waits until the test releases it (or never).
class ScriptedVivaAppChannel final : public VivaAppChannel
{
public:
    struct Call
    {
        QString method;
        QVariantMap arguments;
    };
    // What a method answers; `fail` throws with that text instead.
    struct Answer
    {
        QVariant value;
        std::optional<QString> fail;
        // Set: the answer waits for it to be called (see release()).
        bool held = false;

        static Answer of(QVariant value) { return { std::move(value), std::nullopt, false }; }
        static Answer failing(const char *text)
        {
            return { QVariant(), QString::fromUtf8(text), false };
        }
        static Answer hold() { return { QVariant(), std::nullopt, true }; }
    };

    bool supported() const override { return true; }
    QCoro::Task<std::optional<bool>> invokeBool(QString method) override;
    QCoro::Task<QVariant> invokeMap(QString method, QVariantMap arguments) override;

    void answer(const QString &method, Answer answer) { m_answers.insert(method, answer); }
    // Lets every held call go on with its answer.
    void release();
    const QList<Call> &calls() const { return m_calls; }
    QStringList methods() const;

private:
    QCoro::Task<QVariant> respond(QString method, QVariantMap arguments);

    QMap<QString, Answer> m_answers;
    QList<Call> m_calls;
    std::shared_ptr<ReleaseGate> m_released = std::make_shared<ReleaseGate>();
};

} // namespace platform
