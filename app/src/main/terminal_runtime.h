#pragma once

#include <QCoroTask>

#include <memory>

class TerminalDetails;

namespace app_main {

// Applies a stored terminal record to the running program (caller ID, customer display, the
// settings-applied announcement).
QCoro::Task<void> applyTerminalRuntime(std::shared_ptr<TerminalDetails> record);

} // namespace app_main
