// The panels are drawn with the kit's fonts and theme, as the running terminal draws them.
#include "kit_look.h"

namespace {
const auto *const kEnvironment
    = ::testing::AddGlobalTestEnvironment(new testing_support::KitLookEnvironment);
} // namespace
