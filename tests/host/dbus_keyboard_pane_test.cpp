/*
 * Runs DbusKeyboardPane against a fake keyboard process over a real D-Bus daemon. The fixture
 * starts a private bus and opens two named connections to it, one that exports the fake keyboard
 * and one for the pane. Changes travel through the daemon, so tests wait for signals instead of
 * reading the state at once. The keyboard must be registered before the pane is created, because
 * create gives null when no keyboard is on the bus.
 */
#include "dbus_keyboard_pane.h"

#include "await.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The keyboard process as the desktop runs it: a "Visible" property that it announces when it
// changes, and "SetVisible".
class FakeKeyboardProcess : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "sm.puri.OSK0")
    Q_PROPERTY(bool Visible READ visible)

public:
    explicit FakeKeyboardProcess(QDBusConnection bus)
        : m_bus(std::move(bus))
    { }

    bool visible() const { return m_visible; }

    // SetVisible ends here too, so a hide the pane asked for is announced in the same way as a
    // change made by the desktop.
    void setVisibleFromDesktop(bool visible)
    {
        m_visible = visible;
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/sm/puri/OSK0"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        // PropertiesChanged carries the interface, the changed values and the names of invalidated
        // properties, in that order; the last list must be sent even when empty.
        changed << QStringLiteral("sm.puri.OSK0")
                << QVariantMap { { QStringLiteral("Visible"), visible } } << QStringList {};
        m_bus.send(changed);
    }

public slots:
    // Q_SCRIPTABLE puts this slot on the bus, as the object is registered with
    // ExportScriptableSlots.
    Q_SCRIPTABLE void SetVisible(bool visible)
    {
        emit setVisibleCalled(visible);
        setVisibleFromDesktop(visible);
    }

signals:
    void setVisibleCalled(bool visible);

private:
    QDBusConnection m_bus;
    bool m_visible = false;
};

// A session bus of the test's own, on a local socket.
class DbusKeyboardPaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With --nofork the daemon stays this process's child, so TearDown can end it; its address
        // comes on standard output.
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        ASSERT_TRUE(m_daemon.waitForStarted(10000)) << "dbus-daemon is not installed";
        // Output may arrive in pieces, so this waits until a whole line is there.
        while (!m_daemon.canReadLine()) {
            ASSERT_TRUE(m_daemon.waitForReadyRead(10000)) << "the bus did not start";
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_TRUE(m_address.startsWith(QStringLiteral("unix:"))) << m_address.toStdString();
    }

    void TearDown() override
    {
        // Qt keeps connections by name for the whole process. Left open, they would be handed to
        // the next test, still tied to this test's stopped daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("keyboard-side"));
        QDBusConnection::disconnectFromBus(QStringLiteral("host-side"));
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }

    QDBusConnection connect(const QString &name) const
    {
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Starts the fake keyboard on the bus, shown or not.
    FakeKeyboardProcess &startKeyboard(bool visible)
    {
        QDBusConnection bus = connect(QStringLiteral("keyboard-side"));
        EXPECT_TRUE(bus.isConnected());
        m_keyboard = std::make_unique<FakeKeyboardProcess>(bus);
        // Set before the object and the name are registered, so whoever finds the service reads
        // the right state.
        m_keyboard->setVisibleFromDesktop(visible);
        EXPECT_TRUE(bus.registerObject(QStringLiteral("/sm/puri/OSK0"), m_keyboard.get(),
            QDBusConnection::ExportAllProperties | QDBusConnection::ExportScriptableSlots));
        EXPECT_TRUE(bus.registerService(QStringLiteral("sm.puri.OSK0")));
        return *m_keyboard;
    }

private:
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<FakeKeyboardProcess> m_keyboard;
};

TEST_F(DbusKeyboardPaneTest, NoKeyboardProcessMeansNoPane)
{
    EXPECT_EQ(DbusKeyboardPane::create(connect(QStringLiteral("host-side"))), nullptr);
}

TEST_F(DbusKeyboardPaneTest, AKeyboardAlreadyUpIsSeenAndCoversNothing)
{
    startKeyboard(true);
    auto pane = DbusKeyboardPane::create(connect(QStringLiteral("host-side")));
    ASSERT_NE(pane, nullptr);
    QSignalSpy visible(pane.get(), &DbusKeyboardPane::visibleChanged);
    // The first state arrives only after create has returned, so the pane must not be asked before
    // this signal.
    ASSERT_TRUE(testing_support::waitForSignal(visible, std::chrono::seconds(5)));
    EXPECT_TRUE(pane->shown());
    EXPECT_TRUE(pane->location().isEmpty());
}

TEST_F(DbusKeyboardPaneTest, FollowsTheKeyboardAndHidesItWhenAsked)
{
    FakeKeyboardProcess &keyboard = startKeyboard(false);
    auto pane = DbusKeyboardPane::create(connect(QStringLiteral("host-side")));
    ASSERT_NE(pane, nullptr);
    int notified = 0;
    pane->setChangedHandler([&notified](QRect) { ++notified; });
    QSignalSpy visible(pane.get(), &DbusKeyboardPane::visibleChanged);

    keyboard.setVisibleFromDesktop(true);
    ASSERT_TRUE(testing_support::waitForSignal(visible, std::chrono::seconds(5)));
    EXPECT_TRUE(pane->shown());
    EXPECT_EQ(notified, 1);

    QSignalSpy asked(&keyboard, &FakeKeyboardProcess::setVisibleCalled);
    ASSERT_TRUE(pane->tryHide());
    ASSERT_TRUE(testing_support::waitForSignal(asked, std::chrono::seconds(5)));
    EXPECT_EQ(asked.at(0).at(0).toBool(), false);
    // The pane may have heard of the hide while the test waited for `asked`. Waiting for another
    // signal would then time out, so the count is looked at first: one for the show, two with the
    // hide.
    ASSERT_TRUE(
        visible.count() > 1 || testing_support::waitForSignal(visible, std::chrono::seconds(5)));
    EXPECT_FALSE(pane->shown());
    EXPECT_EQ(notified, 2);
}

} // namespace

#include "dbus_keyboard_pane_test.moc"
