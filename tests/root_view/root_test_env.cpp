#include "theme/pos_assets.h"
#include "theme/pos_fonts.h"

#include <gtest/gtest.h>

namespace {
// The root view runs from the build folder's assets with the kit's fonts, as the program does
// from its own folder.
class RootEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PosAssets::setDir(QStringLiteral(POS_BINARY_DIR "/data/assets"));
        ASSERT_TRUE(PosFonts::load()) << "the kit's fonts are missing from the build folder";
    }
};

const auto *const kRootEnvironment = ::testing::AddGlobalTestEnvironment(new RootEnvironment);
} // namespace
