#pragma once

#include "theme/pos_assets.h"
#include "theme/pos_fonts.h"
#include "theme/pos_theme.h"

#include <gtest/gtest.h>

namespace testing_support {

// Screens in tests are drawn from the build folder's assets with the kit's fonts and, unless a
// test folder installs its own, the application theme, as the running terminal draws them.
inline void useKitAssetsAndFonts()
{
    PosAssets::setDir(QStringLiteral(POS_BINARY_DIR "/data/assets"));
    ASSERT_TRUE(PosFonts::load()) << "the kit's fonts are missing from the build folder";
}

class KitLookEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        useKitAssetsAndFonts();
        buildPosTheme().install();
    }
};

} // namespace testing_support
