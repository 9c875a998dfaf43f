#pragma once

#include <memory>

class ControllerRegistry;
class ServiceContainer;
class TrackReceiptsController;

namespace app_main {

// The printed-receipt records over the terminal's preferences, belonging to the back office the
// terminal is paired with: a pairing with another one empties them.
std::shared_ptr<TrackReceiptsController> printedReceiptRecords(ServiceContainer &container);

// Puts the screens' controllers in the registry, in their fixed order, the caller-ID controller
// (taken from the container) last.
void fillControllerRegistry(ServiceContainer &container, ControllerRegistry &registry);

} // namespace app_main
