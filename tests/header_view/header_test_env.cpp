#include "kit_look.h"

namespace {
// The header and its dialogs are drawn and measured with the kit's fonts and the application
// theme, as the running terminal draws them.
const auto *const kEnvironment
    = ::testing::AddGlobalTestEnvironment(new testing_support::KitLookEnvironment);
} // namespace
