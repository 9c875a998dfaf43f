#include "kit_look.h"
#include "utils/host_link.h"

#include "method_channel.h"

#include <gtest/gtest.h>

namespace {
// The root view runs from the build folder's assets with the kit's fonts, as the program does
// from its own folder.
class TapEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        testing_support::useKitAssetsAndFonts();
        // The channels to a host, as the host program hands them over.
        static MethodMessenger messenger;
        host_link::set({}, &messenger);
    }
};

const auto *const kTapEnvironment = ::testing::AddGlobalTestEnvironment(new TapEnvironment);
} // namespace
