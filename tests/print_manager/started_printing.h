#pragma once

#include "await.h"

#include "peripheral/print_manager.h"
#include "peripheral/track_receipts_controller.h"

#include <gtest/gtest.h>

#include <memory>

// The printed-receipt records kept in `preferences` and the print manager over them, as the
// program starts: the records are loaded before the first print.
inline void startPrintManager(std::shared_ptr<PreferencesStore> preferences,
    std::shared_ptr<PrinterService> service, std::shared_ptr<OrderService> orders,
    std::shared_ptr<AppConfig> config, std::shared_ptr<TrackReceiptsController> &records,
    std::shared_ptr<PrintManager> &manager)
{
    records = std::make_shared<TrackReceiptsController>(std::move(preferences));
    records->onInit();
    const auto kept = records;
    manager = std::make_shared<PrintManager>(
        std::move(service), std::move(orders), std::move(config), [kept] { return kept; });
    ASSERT_TRUE(testing_support::waitUntil([&records] { return records->loaded(); }));
}
