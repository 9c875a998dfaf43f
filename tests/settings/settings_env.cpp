// The settings sections are drawn with the kit's fonts and theme, as the running terminal draws
// them; the root view's tests here also get the host's channels the program is handed.
#include "kit_look.h"
#include "utils/host_link.h"

#include "method_channel.h"

namespace {

class SectionsEnvironment : public testing_support::KitLookEnvironment
{
public:
    void SetUp() override
    {
        KitLookEnvironment::SetUp();
        static MethodMessenger messenger;
        host_link::set({}, &messenger);
    }
};

const auto *const kSectionsEnvironment
    = ::testing::AddGlobalTestEnvironment(new SectionsEnvironment);

} // namespace
