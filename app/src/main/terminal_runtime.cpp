#include "main/terminal_runtime.h"

namespace app_main {

QCoro::Task<void> applyTerminalRuntime(std::shared_ptr<TerminalDetails> record)
{
    Q_UNUSED(record);
    co_return;
}

} // namespace app_main
