/*
 * Checks how a portal value becomes a SystemTheme::Scheme and how a HostWindow's title bar follows
 * a theme. The value table calls PortalSystemTheme::schemeFromPortalValue directly, so those rows
 * use neither a window nor a bus. The window tests attach a FakeSystemTheme with followSystemTheme
 * and then read darkTitleBar, whose empty optional means that no choice has been made.
 */
#include "host_window.h"
#include "system_theme.h"

#include <QDBusVariant>

#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using Scheme = SystemTheme::Scheme;

struct PortalCase
{
    const char *name;
    QVariant value;
    Scheme scheme;
};

void PrintTo(const PortalCase &c, std::ostream *out)
{
    *out << c.name;
}

class PortalValueTest : public testing::TestWithParam<PortalCase>
{
};

TEST_P(PortalValueTest, ReadsTheDesktopsColourScheme)
{
    EXPECT_EQ(PortalSystemTheme::schemeFromPortalValue(GetParam().value), GetParam().scheme);
}

// Each call adds one QDBusVariant layer, so the outer QVariant holds a variant and not the number.
// Two nested calls give the doubly wrapped row.
QVariant wrapped(const QVariant &inner)
{
    return QVariant::fromValue(QDBusVariant(inner));
}

INSTANTIATE_TEST_SUITE_P(Values, PortalValueTest,
    testing::Values(PortalCase { "PrefersDark", QVariant(1u), Scheme::dark },
        PortalCase { "PrefersLight", QVariant(2u), Scheme::light },
        PortalCase { "NoPreferenceIsLight", QVariant(0u), Scheme::light },
        PortalCase { "WrappedOnce", wrapped(QVariant(1u)), Scheme::dark },
        PortalCase { "WrappedTwice", wrapped(wrapped(QVariant(2u))), Scheme::light },
        PortalCase { "UnknownNumber", QVariant(7u), Scheme::unknown },
        PortalCase { "Text", QVariant(QStringLiteral("dark")), Scheme::unknown },
        PortalCase { "Nothing", QVariant(), Scheme::unknown }),
    testing_support::rowName);

// A desktop whose setting the test changes.
class FakeSystemTheme final : public SystemTheme
{
public:
    Scheme scheme() const override { return m_scheme; }
    void set(Scheme s)
    {
        // Stored before the signal goes out, so a slot that calls scheme() instead of using the
        // argument gets the new value too.
        m_scheme = s;
        emit schemeChanged(s);
    }

private:
    Scheme m_scheme = Scheme::unknown;
};

TEST(HostWindowThemeTest, TheTitleBarFollowsTheDesktopSettingAtOnce)
{
    FakeSystemTheme theme;
    // Set before the window follows the theme, so no signal carries this value: the window has to
    // read it when it is attached.
    theme.set(Scheme::dark);
    HostWindow window;
    ASSERT_TRUE(window.open());
    window.followSystemTheme(&theme);
    EXPECT_EQ(window.darkTitleBar(), std::optional<bool>(true));

    theme.set(Scheme::light);
    EXPECT_EQ(window.darkTitleBar(), std::optional<bool>(false));
    // An unreadable setting changes nothing.
    theme.set(Scheme::unknown);
    EXPECT_EQ(window.darkTitleBar(), std::optional<bool>(false));
}

TEST(HostWindowThemeTest, AnUnknownSettingLeavesTheDefaultTitleBar)
{
    FakeSystemTheme theme;
    HostWindow window;
    ASSERT_TRUE(window.open());
    window.followSystemTheme(&theme);
    EXPECT_FALSE(window.darkTitleBar().has_value());
}

} // namespace
