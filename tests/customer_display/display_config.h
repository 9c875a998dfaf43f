#pragma once

#include "config_asset.h"
#include "temp_dir.h"

namespace display_test {

// A configuration read from an asset, as the till has it before any store is loaded.
class DisplayConfigTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl": "http://127.0.0.1:9/", "useWebSockets": false})");
    }

    std::shared_ptr<AppConfig> config;
};

} // namespace display_test
