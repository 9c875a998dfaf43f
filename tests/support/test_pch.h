#pragma once
// Precompiled once for test_support and reused by every test executable. Only what nearly every
// test file includes: the mocking library and Qt's test module are included by the few files that
// use them, so the header every test batch loads stays small.
#include "../../cmake/pos_pch.h"

#include <gtest/gtest.h>
