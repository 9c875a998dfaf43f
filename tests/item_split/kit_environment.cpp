// The dialog's pictures are taken with the kit's fonts and theme, as the running terminal draws it.
#include "kit_look.h"

namespace {
const auto *const kEnvironment
    = ::testing::AddGlobalTestEnvironment(new testing_support::KitLookEnvironment);
} // namespace
