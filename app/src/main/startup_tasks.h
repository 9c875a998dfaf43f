#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace platform {
class MobileBackend;
}
class MenuService;
class ServiceContainer;

namespace app_main {

// Loads the brand list into the configuration store, selects the default (else the first) brand
// when none or an unknown one is selected, switches the menu cache to it and announces
// brandChanged. Never fails: any failure ends it silently with the selection unchanged.
QCoro::Task<void> loadVirtualBrands(ServiceContainer &container, std::shared_ptr<MenuService> menu,
    std::optional<QString> brandIdAtStart);

// Fills the menu cache: the categories, the "featured" category's products when there is one, the
// deals. Never fails.
QCoro::Task<void> warmMenuCaches(ServiceContainer &container);

// Takes the store's name and discount templates, the company's colour and branding, and the idle
// images of the customer display (the store's, else the company's) with their seconds per image,
// then refreshes the display's idle screen. Never fails: a failure ends it with what was already
// set kept; a company that cannot be read is only left out.
QCoro::Task<void> hydrateKioskSlideshow(ServiceContainer &container);

// Starts the mobile backend client with its configured options, then with its defaults; prints
// how it went and never fails.
QCoro::Task<void> initFirebase(platform::MobileBackend &backend, QString environment);

// Creates the USB caller-ID reader (nothing of it is used on this platform).
void startHardwareCallerId(ServiceContainer &container);

} // namespace app_main
