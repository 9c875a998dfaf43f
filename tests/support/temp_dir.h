/*
 * Stops a test at set-up when its folder could not be made.
 */
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testing_support {

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test
{
protected:
    // A fixture that overrides this must call it to keep the check.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()) << "cannot create a temporary folder"; }
    QString tempPath(const QString &name = {}) const
    {
        return name.isEmpty() ? m_dir.path() : QDir(m_dir.path()).filePath(name);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace testing_support
