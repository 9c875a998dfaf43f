#pragma once

#include <functional>
#include <memory>

class DiscountsSheetOpener;
class QWidget;
class ServiceContainer;

namespace app_main {

// The discounts sheet over the context, with its services looked up here (the composition root)
// at every opening.
std::function<std::shared_ptr<DiscountsSheetOpener>(QWidget *context)> discountsSheetSource(
    ServiceContainer &services);

} // namespace app_main
