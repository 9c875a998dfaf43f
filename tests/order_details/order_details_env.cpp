/*
 * Registers the kit look as a global test environment before main runs; googletest owns and
 * deletes it.
 */
#include "kit_look.h"

#include <gtest/gtest.h>

namespace {
[[maybe_unused]] ::testing::Environment *const kKitLook
    = ::testing::AddGlobalTestEnvironment(new testing_support::KitLookEnvironment);
} // namespace
