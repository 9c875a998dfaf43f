#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

class ServiceContainer;
class TerminalDetails;

namespace app_main {

// Makes the running program follow a stored terminal record: the caller-ID controller's
// settings, the customer display, then the settings-applied announcement on the message bus.
// Completes after the event loop has had a turn, so that screens rebuilt by the announcement are
// drawn before the apply counts as done. Makes no HTTP request.
QCoro::Task<void> applyTerminalRuntime(
    ServiceContainer &container, std::shared_ptr<TerminalDetails> record);

// After the terminal was forgotten: the caller-ID controller is given no terminal record, so
// nothing keeps a line open with the old key.
void forgetTerminalRuntime();

// Reads the registered terminal's record from the back office and applies it. Without
// waitWhileCurrent it applies at once and answers false when the settings gate is busy; with it,
// it retries while the check holds. False, with nothing applied, when the terminal was paired
// again while the record was on its way. Throws StateError "Terminal not registered" without a
// terminal id and API key; failures of the call reach the caller.
QCoro::Task<bool> refreshTerminalSettings(
    ServiceContainer &container, std::function<bool()> waitWhileCurrent = {});

} // namespace app_main
