// The history's picture is taken with the kit's fonts and theme, as the running terminal draws it.
#include "theme/pos_assets.h"
#include "theme/pos_fonts.h"
#include "theme/pos_theme.h"

#include <gtest/gtest.h>

namespace {

class KitEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PosAssets::setDir(QStringLiteral(POS_BINARY_DIR "/data/assets"));
        ASSERT_TRUE(PosFonts::load()) << "the kit's fonts are missing from the build folder";
        buildPosTheme().install();
    }
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

} // namespace
