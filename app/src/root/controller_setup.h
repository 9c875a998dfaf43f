#pragma once

class ControllerRegistry;
class ServiceContainer;

namespace app_main {

// Puts the screens' controllers in the registry, in their fixed order, the caller-ID controller
// (taken from the container) last.
void fillControllerRegistry(ServiceContainer &container, ControllerRegistry &registry);

} // namespace app_main
