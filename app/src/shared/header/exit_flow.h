#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>

// Leaving the program from the header: staff are asked first; only a "Yes" goes on to mark the
// session as ended cleanly and end the process with code 0. The mark may take at most `markLimit`
// and its failure does not hold the exit up. Each step is given, so tests can answer the
// question and catch the exit.
struct ExitSteps
{
    static constexpr std::chrono::milliseconds kMarkLimit { 1000 };

    std::function<QCoro::Task<bool>()> ask; // true for "Yes"
    std::function<QCoro::Task<void>()> markCleanShutdown;
    std::function<void(int)> exitProcess;
    std::chrono::milliseconds markLimit = kMarkLimit;
};

QCoro::Task<void> confirmExit(ExitSteps steps);

// Ends the program with the code once the event loop is back: the host's loop returns it.
void quitApplication(int code);
