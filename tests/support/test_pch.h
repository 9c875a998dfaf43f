#pragma once
// Precompiled once for test_support and reused by every test executable.
#include "../../cmake/pos_pch.h"

#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
