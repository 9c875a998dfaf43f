#include "theme/pos_assets.h"
#include "theme/pos_fonts.h"
#include "utils/host_link.h"

#include "method_channel.h"

#include <gtest/gtest.h>

namespace {
// The root view runs from the build folder's assets with the kit's fonts, as the program does
// from its own folder.
class DemoTerminalEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PosAssets::setDir(QStringLiteral(POS_BINARY_DIR "/data/assets"));
        ASSERT_TRUE(PosFonts::load()) << "the kit's fonts are missing from the build folder";
        // The channels to a host, as the host program hands them over; tests speak its side.
        static MethodMessenger messenger;
        host_link::set({}, &messenger);
    }
};

const auto *const kDemoTerminalEnvironment
    = ::testing::AddGlobalTestEnvironment(new DemoTerminalEnvironment);
} // namespace
