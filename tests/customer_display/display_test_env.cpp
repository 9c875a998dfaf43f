#include "kit_look.h"
#include "utils/host_link.h"

#include "method_channel.h"

#include <gtest/gtest.h>

namespace {
// The display and the till run with the kit's fonts and the build folder's assets, and the till
// with the host's channels, as the program does.
class DisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        testing_support::useKitAssetsAndFonts();
        static MethodMessenger messenger;
        host_link::set({}, &messenger);
    }
};

const auto *const kDisplayEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);
} // namespace
