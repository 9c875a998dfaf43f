// The card readers of the Peripherals section: the two lists, the active choice, its summary.
#include "../root_view/root_fixture.h"

#include "pages/settings/card_readers.h"
#include "pages/settings/settings_page.h"
#include "services/card_reader_resolver.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "shared/services/broadcast_service.h"

#include "log_capture.h"
#include "row_name.h"

#include <QLabel>

namespace {

using namespace root_test;
using Home = MyAppState::Home;

const QString kReadersPath = QStringLiteral("/api/v3/stripe/terminal_readers");
const QString kVivaPath = QStringLiteral("/api/v3/viva/terminals");

// The argument is a piece of JSON with its own trailing comma, put into the second reader's
// attributes. An empty string therefore removes the status and still leaves valid JSON. That
// reader also has an empty label and no device type, so it exercises the fallbacks.
QByteArray readersAnswer(const QString &secondStatus = QStringLiteral(R"("status": "offline",)"))
{
    return QStringLiteral(R"({"data": [
        {"id": "7", "type": "terminal_reader", "attributes": {"stripe_reader_id": "tmr_7",
         "label": "Counter", "device_type": "bbpos_wisepos_e", "serial_number": "WSC-7",
         "status": "online"}},
        {"id": "8", "type": "terminal_reader", "attributes": {"stripe_reader_id": "tmr_8",
         "label": "", %1 "serial_number": "WSC-8"}}]})")
        .arg(secondStatus)
        .toUtf8();
}

// The list always holds terminal 11. The provider in "meta" is what decides whether the page shows
// the Viva block, so "stripe" hides it despite the terminal.
QByteArray vivaAnswer(const QString &provider)
{
    return QStringLiteral(R"({"data": [{"id": "11", "attributes": {"terminal_id": "16009876",
        "label": "Front desk"}}], "meta": {"card_terminal_provider": "%1"}})")
        .arg(provider)
        .toUtf8();
}

TerminalReader reader(const char *id, const char *label)
{
    TerminalReader r;
    r.id = QString::fromUtf8(id);
    r.label = QString::fromUtf8(label);
    return r;
}

// The id and label may be absent, as for "on_device", or present but empty, as in the rows without
// a label.
CardReaderSelection choice(
    const char *mode, std::optional<QString> id, std::optional<QString> label)
{
    CardReaderSelection s;
    s.mode = QString::fromUtf8(mode);
    s.readerId = std::move(id);
    s.readerLabel = std::move(label);
    return s;
}

struct SummaryCase
{
    const char *name;
    // Without a value nothing has been chosen yet, which is not the same as choosing the on-device
    // reader.
    std::optional<CardReaderSelection> selection;
    QList<TerminalReader> readers;
    const char *summary;
};

void PrintTo(const SummaryCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReaderSummary : public ::testing::TestWithParam<SummaryCase>
{
};

TEST_P(ReaderSummary, SaysWhatTheNextCardPaymentUses)
{
    const SummaryCase &c = GetParam();
    // The summary is a static function of the choice and the list, so these rows need neither the
    // page nor a server.
    EXPECT_EQ(CardReaders::activeSummary(c.selection, c.readers), QString::fromUtf8(c.summary));
}

// The rows with a choice pass an empty reader list, so their text comes from the stored choice
// alone. Without a label it falls back to the id, as in "reader 7". Without a choice the list
// decides: a single reader is named as the one to be used, while two call for a choice.
INSTANTIATE_TEST_SUITE_P(Settings, ReaderSummary,
    ::testing::Values(
        SummaryCase { "viva_choice", choice("viva", QStringLiteral("11"), QStringLiteral("Front")),
            {}, "Active: Front. Card payments are presented on that Viva terminal." },
        SummaryCase { "viva_choice_without_label", choice("viva", QStringLiteral("11"), QString()),
            {}, "Active: Viva terminal 11. Card payments are presented on that Viva terminal." },
        SummaryCase { "reader_choice",
            choice("wisepos", QStringLiteral("7"), QStringLiteral("Counter")), {},
            "Active: Counter. Card payments are presented on that reader." },
        SummaryCase { "reader_choice_without_label",
            choice("wisepos", QStringLiteral("7"), QString()), {},
            "Active: reader 7. Card payments are presented on that reader." },
        SummaryCase { "on_device", choice("on_device", std::nullopt, std::nullopt), {},
            "Active: on-device reader. Card payments use this device (WisePad 3 / Tap to Pay / "
            "USB)." },
        SummaryCase { "no_choice_one_reader", std::nullopt, { reader("7", "Counter") },
            "Not set \u2014 the next card payment will use Counter, the only reader registered "
            "for this store. Choose below to override." },
        SummaryCase { "no_choice_two_readers", std::nullopt,
            { reader("7", "Counter"), reader("8", "Bar") },
            "Not set \u2014 choose a reader below before taking a card payment." }),
    testing_support::rowName);

// The running program on the Peripherals section.
class CardReadersInTheRunningProgram : public RootViewTest
{
protected:
    // Takes the program from its start to a loaded Peripherals section: sign in with a PIN, reach
    // order taking, open the settings, then wait for the lists. A test must register its two
    // reader routes before calling this, because the last wait ends only when both have been
    // answered. It returns void because the ASSERT macros require that.
    void openPeripherals()
    {
        pairBeforeStart();
        server.on("GET", QStringLiteral("/api/v3/terminals/t-31"),
            FakeResponse::json(terminalDocument(kTerminalId)));
        server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kUser));
        startApp();
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
        typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 5s));
        // Opens the settings by broadcast, so no button on the order screen has to be found.
        services().get<BroadcastService>()->broadcast(BroadcastMessage::toggleSettings);
        ASSERT_TRUE(waitUntil([&] { return state().home() == Home::settings; }));
        // The section has to exist before loaded() is asked, since that follows the pointer
        // without a check.
        ASSERT_TRUE(waitUntil([&] { return readers() != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return loaded(); }, 8s));
        spin();
    }

    CardReaders *readers() const
    {
        return app->homeScreen()->findChild<CardReaders *>(QStringLiteral("cardReaders"));
    }
    // A failed reader list also counts as finished, so tests of failures can wait on this too. The
    // Viva list must have arrived with a value.
    bool loaded() const
    {
        return readers()->readersLoad() != CardReaders::Load::loading
            && readers()->vivaList().has_value();
    }
    // Gives the first visible widget of that name. Hidden ones are passed over, so null means
    // either absent or not on screen. The tests look a card up again after a press or a reload and
    // do not rely on the earlier pointer.
    template<class T = QWidget> T *shown(const QString &name) const
    {
        for (T *w : readers()->findChildren<T *>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    // Empty when no notice is visible, so comparisons with an expected text fail cleanly instead
    // of following a null pointer.
    QString notice() const
    {
        const PosNotice *n = shown<PosNotice>(QStringLiteral("readersNotice"));
        return n ? n->message() : QString();
    }
    // Either the host or its current toast may be missing, and both cases give an empty text. That
    // lets a test wait for the toast to appear.
    QString toast() const
    {
        const PosToastHost *host = PosToastHost::of(app->homeScreen());
        return host && host->current() ? host->current()->message() : QString();
    }
    // Has the page read both lists again. The section must already be on screen, because the
    // button is pressed without a check.
    void refresh()
    {
        shown<PosButton>(QStringLiteral("refreshReadersButton"))->press();
        ASSERT_TRUE(waitUntil([&] { return loaded(); }, 8s));
        spin();
    }
};

TEST_F(CardReadersInTheRunningProgram, ListsTheSyncedReadersAndAChoiceIsActiveAtOnce)
{
    // The empty argument leaves reader 8 without a status, which is what the UNKNOWN pill below
    // depends on.
    server.on("GET", kReadersPath, FakeResponse::json(readersAnswer(QString())));
    server.on("GET", kVivaPath, FakeResponse::json(vivaAnswer(QStringLiteral("stripe"))));
    openPeripherals();
    const auto requests = server.requestsTo("GET", kReadersPath);
    ASSERT_FALSE(requests.isEmpty());
    // The first request must ask the server to sync its readers; the plain list is only the
    // fallback.
    EXPECT_EQ(requests.first().query, QStringLiteral("sync=true"));
    EXPECT_EQ(notice(),
        QStringLiteral("Not set \u2014 choose a reader below before taking a card "
                       "payment."));
    EXPECT_EQ(shown<PosNotice>(QStringLiteral("readersNotice"))->tone(), PosStatusTone::attention);
    auto *counter = shown<PosSettingRowCard>(QStringLiteral("readerCard_7"));
    auto *bare = shown<PosSettingRowCard>(QStringLiteral("readerCard_8"));
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(bare, nullptr);
    // The second line of a card joins the device type and the serial number.
    EXPECT_EQ(counter->detail(), QStringLiteral("bbpos_wisepos_e \u00b7 WSC-7"));
    EXPECT_EQ(bare->title(), QStringLiteral("WSC-8")) << "no label: the serial number";
    const PosStatusPill *unknown = bare->findChild<PosStatusPill *>();
    EXPECT_EQ(unknown->shownText(), QStringLiteral("UNKNOWN"));
    const PosStatusPill *online = counter->findChild<PosStatusPill *>();
    EXPECT_EQ(online->shownText(), QStringLiteral("ONLINE"));
    EXPECT_EQ(shown(QStringLiteral("vivaOverline")), nullptr) << "provider stripe: no Viva block";
    EXPECT_EQ(counter->accessibleName(), QStringLiteral("Use Counter"));
    screenshot(QStringLiteral("settings_readers_not_set"));

    counter->press();
    // The choice takes effect some time after the press, so the card is looked up anew on each try
    // until it shows as selected.
    ASSERT_TRUE(waitUntil([&] {
        const auto *card = shown<PosSettingRowCard>(QStringLiteral("readerCard_7"));
        return card && card->isSelected();
    }));
    // The stored text is compared exactly, including the order of the keys. It keeps the label as
    // well as the id, which lets the summary name a reader without a list.
    EXPECT_EQ(prefs->value(AppConfig::kCardReaderSelection).toString(),
        QStringLiteral(R"({"mode":"wisepos","readerId":"7","readerLabel":"Counter"})"));
    EXPECT_EQ(notice(),
        QStringLiteral("Active: Counter. Card payments are presented on that "
                       "reader."));
    EXPECT_NE(shown<PosSettingRowCard>(QStringLiteral("readerCard_7"))
                  ->findChild<QLabel *>(QStringLiteral("readerActive")),
        nullptr);
    screenshot(QStringLiteral("settings_readers_active"));
}

TEST_F(CardReadersInTheRunningProgram, AFailedSyncFallsBackToThePlainList)
{
    // This route fails only the request with sync=true. The one below has no query and answers the
    // second try on the same path with two readers.
    server.on("GET", kReadersPath, QStringLiteral("sync=true"),
        FakeResponse::json(R"({"error": "stripe down"})", 500));
    server.on("GET", kReadersPath, FakeResponse::json(readersAnswer()));
    server.on("GET", kVivaPath, FakeResponse::json(vivaAnswer(QStringLiteral("stripe"))));
    // Must exist before the section is opened, because the line it is to catch is written while
    // the lists load.
    testing_support::LogCapture log;
    openPeripherals();
    // A list obtained through the fallback counts as loaded, not as failed; the failed sync is
    // left to the log.
    EXPECT_EQ(readers()->readersLoad(), CardReaders::Load::loaded);
    EXPECT_EQ(readers()->readers().size(), 2);
    const auto requests = server.requestsTo("GET", kReadersPath);
    // Makes sure that there is a second request before at(1) reads it. That one has no query, so
    // it is the plain list.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.at(1).query, QString());
    EXPECT_EQ(
        log.linesWith(QStringLiteral("[CardReaders] sync list failed, falling back:")).size(), 1);
}

TEST_F(CardReadersInTheRunningProgram, BothListsFailingIsSaidPlainly)
{
    // Registered without a query, this answers the sync request and the plain one alike, so both
    // tries fail. The Viva list still loads.
    server.on("GET", kReadersPath, FakeResponse::json(R"({"error": "stripe down"})", 500));
    server.on("GET", kVivaPath, FakeResponse::json(vivaAnswer(QStringLiteral("viva"))));
    openPeripherals();
    EXPECT_EQ(readers()->readersLoad(), CardReaders::Load::failed);
    EXPECT_TRUE(notice().startsWith(QStringLiteral("Could not load card readers: ")))
        << notice().toStdString();
    // A brace would mean that the raw JSON of the answer had reached the notice.
    EXPECT_FALSE(notice().contains(QStringLiteral("{")));
    // A failure has the negative tone, whereas a missing choice has only the attention tone.
    EXPECT_EQ(shown<PosNotice>(QStringLiteral("readersNotice"))->tone(), PosStatusTone::negative);
    EXPECT_NE(shown(QStringLiteral("vivaOverline")), nullptr) << "the Viva block stands apart";
    screenshot(QStringLiteral("settings_readers_failed"));
}

TEST_F(CardReadersInTheRunningProgram, AnEmptyStoreSaysHowToRegisterAReader)
{
    // An empty list is a successful load. Each list has its own notice for being empty, and the
    // Viva one can be expected only because the provider is "viva".
    server.on("GET", kReadersPath, FakeResponse::json(R"({"data": []})"));
    server.on("GET", kVivaPath,
        FakeResponse::json(R"({"data": [], "meta": {"card_terminal_provider": "viva"}})"));
    openPeripherals();
    EXPECT_EQ(readers()->readersLoad(), CardReaders::Load::loaded) << notice().toStdString();
    EXPECT_NE(shown<PosNotice>(QStringLiteral("noReadersNotice")), nullptr);
    EXPECT_NE(shown<PosNotice>(QStringLiteral("noVivaNotice")), nullptr);
    screenshot(QStringLiteral("settings_readers_empty"));
}

TEST_F(CardReadersInTheRunningProgram, AVivaChoiceIsActiveAfterTheListsAreReadAgain)
{
    server.on("GET", kReadersPath, FakeResponse::json(readersAnswer()));
    server.on("GET", kVivaPath, FakeResponse::json(vivaAnswer(QStringLiteral("viva"))));
    openPeripherals();
    auto *viva = shown<PosSettingRowCard>(QStringLiteral("vivaCard_11"));
    ASSERT_NE(viva, nullptr);
    EXPECT_EQ(viva->detail(), QStringLiteral("Viva \u00b7 16009876"));
    screenshot(QStringLiteral("settings_readers_viva"));
    viva->press();
    // Waits for the choice to be stored, not for the card to be selected: unlike a reader from the
    // first list, a Viva terminal does not show as active yet.
    ASSERT_TRUE(waitUntil([&] { return config->cardReaderSelection().has_value(); }));
    EXPECT_EQ(prefs->value(AppConfig::kCardReaderSelection).toString(),
        QStringLiteral(R"({"mode":"viva","readerId":"11","readerLabel":"Front desk"})"));
    spin();
    EXPECT_FALSE(shown<PosSettingRowCard>(QStringLiteral("vivaCard_11"))->isSelected())
        << "the resolver's lists were dropped: not active until read again";

    // Reading the lists again lets the stored choice be matched with terminal 11, and only then do
    // the card and the notice show it as active.
    refresh();
    EXPECT_TRUE(shown<PosSettingRowCard>(QStringLiteral("vivaCard_11"))->isSelected());
    EXPECT_EQ(notice(),
        QStringLiteral("Active: Front desk. Card payments are presented on that "
                       "Viva terminal."));

    // The store moves to the other provider: the stored Viva choice is no longer effective.
    server.on("GET", kVivaPath, FakeResponse::json(vivaAnswer(QStringLiteral("stripe"))));
    refresh();
    EXPECT_EQ(shown(QStringLiteral("vivaOverline")), nullptr);
    // Reads as if nothing had been chosen, although no other choice was made in between.
    EXPECT_TRUE(notice().startsWith(QStringLiteral("Not set"))) << notice().toStdString();
}

TEST_F(CardReadersInTheRunningProgram, ARefusedWriteKeepsThePreviousChoice)
{
    server.on("GET", kReadersPath, FakeResponse::json(readersAnswer()));
    server.on("GET", kVivaPath, FakeResponse::json(vivaAnswer(QStringLiteral("stripe"))));
    openPeripherals();
    // Saves a first choice successfully, so that there is a previous one to keep.
    shown<PosSettingRowCard>(QStringLiteral("readerCard_7"))->press();
    ASSERT_TRUE(waitUntil([&] { return config->cardReaderSelection().has_value(); }));
    spin();
    // Set only now, after the first save is through; any earlier and reader 7 would be refused as
    // well.
    prefs->setFailWritesOf(AppConfig::kCardReaderSelection);
    auto *other = shown<PosSettingRowCard>(QStringLiteral("readerCard_8"));
    ASSERT_NE(other, nullptr);
    other->press();
    // The toast shows that the refused write has been dealt with. Without this wait the checks
    // below could pass simply because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_TRUE(toast().startsWith(QStringLiteral("Could not save the card reader: ")))
        << toast().toStdString();
    EXPECT_EQ(config->cardReaderSelection()->readerId, QStringLiteral("7"));
    spin();
    // The cards must agree with the configuration: reader 7 stays selected and the press on reader
    // 8 leaves no mark.
    EXPECT_TRUE(shown<PosSettingRowCard>(QStringLiteral("readerCard_7"))->isSelected());
    EXPECT_FALSE(shown<PosSettingRowCard>(QStringLiteral("readerCard_8"))->isSelected());
}

} // namespace
