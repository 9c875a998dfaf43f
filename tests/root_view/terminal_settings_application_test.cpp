/*
 * Puts settings documents through TerminalSettingsApplication on a paired terminal and checks what
 * ends up in the config, the preferences and the running program. The fixture's two hooks stand
 * for the running program: the run-time hook notes each record it is given and can be told to
 * fail, and the validation hook counts its calls. The tests follow one document from its checks,
 * through the busy gate, to storing and applying it, and back to the previous terminal when
 * applying fails. The last tests leave that fixture and call the app_main functions with the
 * program's own services.
 */
#include "root_fixture.h"

#include "main/terminal_runtime.h"
#include "peripheral/hardware_caller_id_reader.h"
#include "services/terminal_settings_application.h"
#include "services/terminal_settings_safety.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/services/broadcast_service.h"

#include "log_capture.h"
#include "row_name.h"

namespace {

using namespace root_test;

// The terminal as stored by a pairing, applied to through the application directly so that
// the run-time hook and the validation hook can be watched.
class SettingsApplicationTest : public RootViewTest
{
protected:
    // The pairing comes before the application is built, so each test starts from a stored
    // terminal named "Till 1" that has a key. Both hooks capture the fixture, so a test can change
    // the failure switches after set-up and the next apply sees them.
    void SetUp() override
    {
        RootViewTest::SetUp();
        pairBeforeStart();
        application = std::make_unique<TerminalSettingsApplication>(
            config,
            [this](std::shared_ptr<TerminalDetails> record) -> QCoro::Task<void> {
                // The name is noted before a failure is thrown, so the list holds attempts rather
                // than successes. A null record or one without a name adds an empty string.
                applied.append(record ? record->name.value_or(QString()) : QString());
                // Tied to the name "Broken", so the new settings fail while the later call with
                // the previous record still passes.
                if (failRuntime && record && record->name == QStringLiteral("Broken")) {
                    throw std::runtime_error("display refused the settings");
                }
                // The stored terminal's name, so this switch hits the call that puts the old
                // settings back.
                if (failRestore && record && record->name == QStringLiteral("Till 1")) {
                    throw std::runtime_error("display refused the previous settings");
                }
                co_return;
            },
            [this](std::shared_ptr<const TerminalDetails>) -> QCoro::Task<void> {
                ++validations;
                co_return;
            });
    }

    // Turns the outcome of an apply into one comparable text: the code of a
    // SettingsApplicationException, the message of another standard exception, or a null string
    // when nothing was thrown. An apply that returns false also gives the null string, because the
    // result is not looked at here.
    QString failureCode(QByteArray envelope, bool remote)
    {
        try {
            awaitTask(application->apply(std::move(envelope), kTerminalId, remote));
        } catch (const SettingsApplicationException &e) {
            return e.code();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

    std::unique_ptr<TerminalSettingsApplication> application;
    // Names handed to the run-time hook, in call order.
    QStringList applied;
    bool failRuntime = false;
    bool failRestore = false;
    int validations = 0;
};

TEST_F(SettingsApplicationTest, StoresAndAppliesButNeverTakesTheKeyFromTheDocument)
{
    // The document brings a key of its own, to show that the name is taken over and the key is
    // not.
    const QByteArray renamed = terminalDocument(
        kTerminalId, QStringLiteral(R"("name": "Counter", "api_key": "other-key-0000")"));
    ASSERT_TRUE(awaitTask(application->apply(renamed, kTerminalId)));
    EXPECT_EQ(config->terminalDetails()->name, QStringLiteral("Counter"));
    EXPECT_EQ(config->apiKey(), kApiKey);
    EXPECT_EQ(applied, QStringList { QStringLiteral("Counter") });
    EXPECT_TRUE(application->lastApplySucceeded());
    // The stored record must not hold the key as readable text either.
    EXPECT_FALSE(prefs->value(AppConfig::kRegisteredTerminal).toString().contains(kApiKey));
    // A gate left in the applying state would show here; the failure tests ask the same after an
    // exception.
    EXPECT_FALSE(config->settingsSafety().applying());
}

TEST_F(SettingsApplicationTest, ABusyGateChangesNothing)
{
    const QVariant stored = prefs->value(AppConfig::kRegisteredTerminal);
    // Its address identifies the check at the gate; the value plays no part.
    int busyOwner = 0;
    config->settingsSafety().registerCheck(&busyOwner, [] { return true; });
    // A busy gate makes a plain apply return false without throwing or waiting. The applyWhenSafe
    // test further down covers the waiting kind.
    EXPECT_FALSE(awaitTask(application->apply(
        terminalDocument(kTerminalId, QStringLiteral(R"("name": "Counter")")), kTerminalId)));
    EXPECT_EQ(prefs->value(AppConfig::kRegisteredTerminal), stored);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(application->lastApplySucceeded());
    // The owner is a local variable, so its address has to leave the gate before the test returns.
    config->settingsSafety().unregister(&busyOwner);
}

TEST_F(SettingsApplicationTest, AFailedApplyPutsThePreviousTerminalBack)
{
    // Refuses "Broken" alone, so the way back to "Till 1" succeeds in this test.
    failRuntime = true;
    const QVariant stored = prefs->value(AppConfig::kRegisteredTerminal);
    EXPECT_EQ(
        failureCode(terminalDocument(kTerminalId, QStringLiteral(R"("name": "Broken")")), false),
        QStringLiteral("display refused the settings"));
    EXPECT_EQ(config->terminalDetails()->name, QStringLiteral("Till 1"));
    EXPECT_EQ(prefs->value(AppConfig::kRegisteredTerminal), stored);
    EXPECT_EQ(config->apiKey(), kApiKey);
    // The way back runs the run-time hook a second time, with the previous record: restoring the
    // stored value alone would leave the program running on half-applied settings.
    EXPECT_EQ(applied, QStringList({ QStringLiteral("Broken"), QStringLiteral("Till 1") }));
    EXPECT_FALSE(application->lastApplySucceeded());
    EXPECT_FALSE(config->settingsSafety().applying());
}

// The caller learns why the new settings failed, not why the way back failed; that is logged.
TEST_F(SettingsApplicationTest, AFailedPutBackDoesNotHideTheFailure)
{
    failRuntime = true;
    failRestore = true;
    testing_support::LogCapture log;
    EXPECT_EQ(
        failureCode(terminalDocument(kTerminalId, QStringLiteral(R"("name": "Broken")")), false),
        QStringLiteral("display refused the settings"));
    const QStringList lines = log.linesWith(QStringLiteral("could not be put back"));
    // An assertion rather than an expectation, since first() below needs a line to exist. On
    // failure the whole captured log is printed.
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[AppConfig] ")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("display refused the previous settings")));
    // The two texts differ before the word "settings", so neither contains the other and the line
    // has to carry both errors.
    EXPECT_TRUE(lines.first().contains(QStringLiteral("display refused the settings")));
    EXPECT_EQ(applied, QStringList({ QStringLiteral("Broken"), QStringLiteral("Till 1") }));
    EXPECT_FALSE(application->lastApplySucceeded());
    EXPECT_FALSE(config->settingsSafety().applying());
}

// One row of the table below: a document, whether it counts as remote, and the code it must be
// refused with.
struct RefusedDocument
{
    const char *name;
    QByteArray envelope;
    bool remote;
    const char *code;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedDocument. Without it a failing row would be printed as raw bytes.
void PrintTo(const RefusedDocument &document, std::ostream *out)
{
    *out << document.name;
}

class RefusedDocumentTest : public SettingsApplicationTest,
                            public testing::WithParamInterface<RefusedDocument>
{
};

// Refusal has to come ahead of both storing and the run-time hook. The empty list proves that
// nothing was applied and then put back.
TEST_P(RefusedDocumentTest, IsRefusedBeforeAnythingIsStored)
{
    const QVariant stored = prefs->value(AppConfig::kRegisteredTerminal);
    EXPECT_EQ(
        failureCode(GetParam().envelope, GetParam().remote), QString::fromUtf8(GetParam().code));
    EXPECT_EQ(prefs->value(AppConfig::kRegisteredTerminal), stored);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(config->settingsSafety().applying());
}

// The store link that the paired terminal accepts; the "AnotherStore" row swaps in "s-2" and is
// refused.
const QString kStoreLink = QStringLiteral(R"("store": {"data": {"id": "s-1", "type": "store"}})");

// Order is the inside of a JSON array, so several methods are given as objects parted by commas
// and an empty text gives an empty list. The arg() call binds to the second literal alone, so the
// store link is joined on unchanged.
QByteArray withPaymentMethods(const QString &order)
{
    QByteArray document = terminalDocument(kTerminalId, {},
        kStoreLink + QStringLiteral(R"(, "payment_methods": {"data": [%1]})").arg(order));
    return document;
}

// The first three rows are local, so a wrong terminal, a wrong store and a missing printer are
// refused even without the remote checks. The other four are remote. "FirstDifferenceNamed" writes
// push_notifications first yet expects auto_discount, so the order of the document does not decide
// which difference is named. "LogoutFromUnsetToEmpty" keeps an unset value and an empty text
// apart: treating them as equal would let the row through.
INSTANTIATE_TEST_SUITE_P(Documents, RefusedDocumentTest,
    testing::Values(RefusedDocument { "AnotherTerminal", terminalDocument(QStringLiteral("t-99")),
                        false, "terminal_mismatch" },
        RefusedDocument { "AnotherStore",
            terminalDocument(kTerminalId, {},
                QStringLiteral(R"("store": {"data": {"id": "s-2", "type": "store"}})")),
            false, "terminal_mismatch" },
        RefusedDocument { "PrinterLeftOut",
            terminalDocument(kTerminalId, {},
                kStoreLink + QStringLiteral(R"(, "kitchen_printers": {"data": [{"id": "k-1",
                        "type": "kitchen_printer"}]})")),
            false, "incomplete_settings_snapshot" },
        RefusedDocument { "ResetDevice",
            terminalDocument(
                kTerminalId, QStringLiteral(R"("reset_device": true, "training_mode": true)")),
            true, "unsupported_reset_device" },
        RefusedDocument { "FirstDifferenceNamed",
            terminalDocument(kTerminalId,
                QStringLiteral(R"("push_notifications": true, "auto_discount": true)")),
            true, "unsupported_auto_discount" },
        RefusedDocument { "LogoutFromUnsetToEmpty",
            terminalDocument(kTerminalId, QStringLiteral(R"("automatically_logout": "")")), true,
            "unsupported_automatically_logout" },
        RefusedDocument { "PaymentMethodsAdded",
            withPaymentMethods(QStringLiteral(R"({"id": "pm-1", "type": "payment_method"})")), true,
            "unsupported_payment_methods" }),
    testing_support::rowName);

// Uses the added payment method that the table expects to be refused when remote. The local apply
// stores it, after which the same document no longer differs and passes as remote.
TEST_F(SettingsApplicationTest, RemoteChecksDoNotHoldForALocalRefresh)
{
    const QByteArray document
        = withPaymentMethods(QStringLiteral(R"({"id": "pm-1", "type": "payment_method"})"));
    EXPECT_TRUE(awaitTask(application->apply(document, kTerminalId)));
    EXPECT_EQ(validations, 0);
    // The same methods again pass the remote check, and the validation hook runs.
    EXPECT_TRUE(awaitTask(application->apply(document, kTerminalId, true)));
    EXPECT_EQ(validations, 1);
}

TEST_F(SettingsApplicationTest, WaitsForTheGateOnlyWhileTheTerminalStaysTheSame)
{
    int busyOwner = 0;
    TerminalSettingsSafety &gate = config->settingsSafety();
    gate.registerCheck(&busyOwner, [] { return true; });
    const QByteArray document = terminalDocument(kTerminalId, QStringLiteral(R"("name": "Later")"));
    // The last argument is asked whether the caller still wants the result; here it keeps saying
    // yes.
    auto held = application->applyWhenSafe(document, kTerminalId, [] { return true; });
    // Gives the event loop a chance to run, so that an apply which ignored the gate would show in
    // the next check.
    testing_support::spin();
    EXPECT_NE(config->terminalDetails()->name, QStringLiteral("Later")) << "applied while busy";
    gate.unregister(&busyOwner);
    EXPECT_TRUE(awaitTask(std::move(held)));
    EXPECT_EQ(config->terminalDetails()->name, QStringLiteral("Later"));

    // Paired again while waiting: the old terminal's record is dropped.
    gate.registerCheck(&busyOwner, [] { return true; });
    auto waiting = application->applyWhenSafe(
        terminalDocument(kTerminalId, QStringLiteral(R"("name": "Stale")")), kTerminalId,
        [] { return true; });
    // A copy that changes the key and keeps the terminal's id, so comparing ids would not be
    // enough to notice the new pairing.
    auto repaired = std::make_shared<TerminalDetails>(*config->terminalDetails());
    repaired->apiKey = QStringLiteral("repaired-key-3344");
    awaitTask(config->registerTerminal(repaired));
    // The check is still registered and still busy, so the wait has to end because of the new
    // pairing and not because the gate opened.
    EXPECT_FALSE(awaitTask(std::move(waiting)));
    EXPECT_EQ(config->terminalDetails()->name, QStringLiteral("Later"));

    // And it gives up when the caller stops waiting.
    bool current = true;
    // Captured by reference, so the task must finish before this variable goes; it is awaited
    // below while the gate is still busy. The stored name is already "Later", so the false result
    // is what proves that nothing was applied.
    auto abandoned = application->applyWhenSafe(document, kTerminalId, [&] { return current; });
    testing_support::spin();
    current = false;
    EXPECT_FALSE(awaitTask(std::move(abandoned)));
    gate.unregister(&busyOwner);
}

} // namespace

namespace {

using RuntimeTest = root_test::RootViewTest;

TEST_F(RuntimeTest, ARecordReachesCallerIdAndIsAnnouncedOnTheBus)
{
    // Registers the services' own controller globally, so the test watches the same object that a
    // lookup in the registry returns.
    auto callerId = ControllerRegistry::global().put(services().get<CallerIdController>());
    QList<BroadcastMessage> heard;
    auto listening = services().get<BroadcastService>()->subscribe(
        [&](BroadcastMessage message) { heard.append(message); });
    auto record = std::make_shared<TerminalDetails>();
    record->callerId = true;

    awaitTask(app_main::applyTerminalRuntime(services(), record));
    EXPECT_TRUE(callerId->enabled());
    EXPECT_TRUE(services().isCreated<HardwareCallerIdReader>());
    EXPECT_EQ(heard, QList<BroadcastMessage> { BroadcastMessage::terminalSettingsApplied });
    // Applying a record that is already at hand must not ask the server for anything.
    EXPECT_EQ(server.requestCount(), 0);

    // An unset value counts as off: a record that says nothing about caller id has to switch off a
    // controller that is running.
    record->callerId.reset();
    awaitTask(app_main::applyTerminalRuntime(services(), record));
    EXPECT_FALSE(callerId->enabled());
}

// No pairing is done here, so the refresh must fail before any request goes out. ADD_FAILURE is
// reached only if nothing was thrown.
TEST_F(RuntimeTest, ARefreshNeedsARegisteredTerminal)
{
    try {
        awaitTask(app_main::refreshTerminalSettings(services()));
        ADD_FAILURE() << "a terminal without a key was refreshed";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Terminal not registered");
    }
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
