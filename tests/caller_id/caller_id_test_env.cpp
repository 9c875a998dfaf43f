#include "kit_look.h"
#include "utils/host_link.h"

#include "method_channel.h"

#include <gtest/gtest.h>

namespace {
// The root view runs from the build folder's assets with the kit's fonts, as the program does
// from its own folder.
class RootEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        testing_support::useKitAssetsAndFonts();
        buildPosTheme().install();
        // The channels to a host, as the host program hands them over; tests speak its side.
        static MethodMessenger messenger;
        host_link::set({}, &messenger);
    }
};

const auto *const kRootEnvironment = ::testing::AddGlobalTestEnvironment(new RootEnvironment);
} // namespace
