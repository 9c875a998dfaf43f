#pragma once

#include "peripheral/printing/printer_link.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class AppConfig;
class HttpClient;
class ServiceContainer;
class TerminalDetails;

namespace platform {
class PresentationDisplay;
}

namespace app_main {

// The customer display's window and the timer of its thank-you. Without a window no display is
// supported.
struct CustomerDisplaySetup
{
    std::shared_ptr<platform::PresentationDisplay> window;
    std::shared_ptr<Timers> timers = Timers::eventLoop();
};

// Builds the service container with its 42 entries in their fixed order: the shared HTTP client
// and the configuration store are given; the rest are kept singles or made per lookup.
// `printers` says where the printer service reaches a printer address and port and which
// subnets its discovery sweeps: the running program connects to the address as configured
// (ports 9100 and 631); tests map addresses and ports to printers listening on loopback.
std::unique_ptr<ServiceContainer> buildServiceContainer(std::shared_ptr<HttpClient> client,
    std::shared_ptr<AppConfig> config, PrinterNetwork printers = {},
    CustomerDisplaySetup customerDisplay = {});

// The identity of the store and server that the terminal's local state belongs to (the menu cache,
// the printed-receipt records): "<store id>@<api root>", or none without a registered terminal
// with a store id.
std::optional<QString> localStateOwnerKey(const AppConfig &config);

// Checks a remote settings record against the registered terminal before it is stored: a change
// of full-screen mode, or of the customer display while no display is supported, is refused
// with SettingsApplicationException.
QCoro::Task<void> validateDisplaySettings(
    ServiceContainer &container, std::shared_ptr<const TerminalDetails> remote);

} // namespace app_main
