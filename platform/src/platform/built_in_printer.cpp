/*
 * Holds two printer clients whose operations are coroutines: one fails every operation, the other
 * plays a prepared step for each. In the second, play() waits, then throws or returns, and the
 * operation records its result only after that.
 */
#include "platform/built_in_printer.h"

#include <QTimer>

#include <QCoroTimer>

namespace platform {

namespace {
const char *const kNoPrinter = "no built-in printer on this machine";
}

QCoro::Task<std::optional<QString>> UnavailableBuiltInPrinterClient::queryStatus()
{
    throw BuiltInPrinterError(kNoPrinter);
    // Never reached, but it makes the function a coroutine: the error is kept in the task and
    // thrown at co_await, not at the call.
    co_return std::nullopt;
}

QCoro::Task<void> UnavailableBuiltInPrinterClient::printRaw(QByteArray bytes)
{
    Q_UNUSED(bytes);
    throw BuiltInPrinterError(kNoPrinter);
    co_return;
}

QCoro::Task<void> UnavailableBuiltInPrinterClient::openDrawer()
{
    throw BuiltInPrinterError(kNoPrinter);
    co_return;
}

void RecordingBuiltInPrinterClient::setStatus(std::optional<QString> status, Step step)
{
    m_status = std::move(status);
    m_statusStep = step;
}

QCoro::Task<void> RecordingBuiltInPrinterClient::play(Step step)
{
    if (step.delay.count() > 0) {
        ++m_running;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(step.delay);
        co_await timer;
        // Lowered before the error is thrown, so a failed operation does not stay counted as
        // running.
        --m_running;
    }
    if (step.error) {
        throw BuiltInPrinterError(step.error->toStdString());
    }
}

QCoro::Task<std::optional<QString>> RecordingBuiltInPrinterClient::queryStatus()
{
    // Counted before the step, so failed queries count too; prints and drawer kicks count only on
    // success.
    ++m_statusQueries;
    co_await play(m_statusStep);
    // The task library moves a non-const lvalue given to co_return: hand it a copy, so the
    // status stays for the next query.
    const std::optional<QString> status = m_status;
    co_return status;
}

QCoro::Task<void> RecordingBuiltInPrinterClient::printRaw(QByteArray bytes)
{
    co_await play(m_printStep);
    m_printed.append(bytes);
}

QCoro::Task<void> RecordingBuiltInPrinterClient::openDrawer()
{
    co_await play(m_drawerStep);
    ++m_drawerKicks;
}

} // namespace platform
