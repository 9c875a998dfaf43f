/*
 * Checks how the header panel is wired to the terminal's config and the broadcast bus, and when a
 * card reader counts as connected. The fixture registers a terminal in a config kept in a
 * temporary folder, and panel() then builds, shows and refreshes the panel, so config changes
 * belong before that call. Presses are judged by the messages heard on the bus that the panel and
 * the test share. The reader rule is checked on its own from a table, and one further test follows
 * a saved choice through to the button's label.
 */
#include "shared/components/header_panel.h"
#include "shared/header/card_reader_state.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/services/broadcast_service.h"

#include "await.h"
#include "config_asset.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The header panel of a registered terminal whose store takes collection orders in 20 minutes
// and has delivery paused, in a regular window.
class HeaderPanelTest : public testing_support::TempDirTest
{
protected:
    // Builds the state in order: the base class first, since tempPath() is used right after it,
    // then the config, then the terminal. Registration is awaited so that the store's times are in
    // the config before a panel reads them.
    void SetUp() override
    {
        TempDirTest::SetUp();
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl":"http://127.0.0.1:9","useWebSockets":false})");
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("12");
        terminal->apiKey = QStringLiteral("key");
        terminal->store = Store();
        terminal->store->collectionTimeEta = 20;
        terminal->store->deliveryTimeEta = 45;
        // The delivery time of 45 stays set as well, so the test shows that a pause takes the
        // place of the minutes on the chip.
        terminal->store->deliveryTempDisabled = true;
        testing_support::awaitTask(config->registerTerminal(terminal));
        window.resize(1280, 800);
        // panel() adds to this layout through window.layout(), so it has to exist before the first
        // panel is built.
        new QVBoxLayout(&window);
    }

    // The window owns the panel. The explicit refresh() means that a test reads the config as it
    // stands at this call.
    HeaderPanel *panel(PosHeaderMode mode)
    {
        auto *p = new HeaderPanel({ config, bus, nullptr, nullptr }, mode, &window);
        window.layout()->addWidget(p);
        window.show();
        p->refresh();
        return p;
    }

    std::shared_ptr<AppConfig> config;
    // Shared with the panel, so a subscription made by the test hears what the panel's controls
    // publish.
    std::shared_ptr<BroadcastService> bus = std::make_shared<BroadcastService>();
    QWidget window;
};

TEST_F(HeaderPanelTest, ShowsTheStoreTimes)
{
    HeaderPanel *p = panel(PosHeaderMode::create);
    auto *prep = p->findChild<PosChip *>(QStringLiteral("headerPrepTime"));
    auto *delivery = p->findChild<PosChip *>(QStringLiteral("headerDeliveryTime"));
    ASSERT_NE(prep, nullptr);
    ASSERT_NE(delivery, nullptr);
    EXPECT_EQ(prep->announcedName(), QStringLiteral("Prep time 20 minutes"));
    EXPECT_EQ(delivery->label(), QStringLiteral("Delivery paused"));
    auto *shift = p->findChild<PosChip *>(QStringLiteral("headerShift"));
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->label(), QStringLiteral("Start shift")) << "no shift known";
}

// One press and the message it must cause; control is the object name looked up in a panel of the
// given mode.
struct PublishCase
{
    const char *name;
    PosHeaderMode mode;
    const char *control;
    BroadcastMessage message;
};
void PrintTo(const PublishCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeaderPanelPublish : public HeaderPanelTest, public ::testing::WithParamInterface<PublishCase>
{
};

TEST_P(HeaderPanelPublish, ControlsPublishTheirMessage)
{
    HeaderPanel *p = panel(GetParam().mode);
    std::vector<BroadcastMessage> heard;
    const auto subscription = bus->subscribe([&heard](BroadcastMessage m) { heard.push_back(m); });
    auto *control = p->findChild<PosPressable *>(QString::fromUtf8(GetParam().control));
    ASSERT_NE(control, nullptr);
    control->press();
    testing_support::spin();
    // Comparing whole lists demands exactly one message, so a control that published twice would
    // fail as well as one that stayed silent.
    EXPECT_EQ(heard, std::vector<BroadcastMessage> { GetParam().message });
}

// The same primary button toggles the order hub from create and track but the settings from
// settings mode. The card reader button leads to the settings too.
INSTANTIATE_TEST_SUITE_P(Table, HeaderPanelPublish,
    ::testing::Values(PublishCase { "track from create", PosHeaderMode::create, "headerPrimary",
                          BroadcastMessage::toggleOrderHub },
        PublishCase { "create from track", PosHeaderMode::track, "headerPrimary",
            BroadcastMessage::toggleOrderHub },
        PublishCase { "back from settings", PosHeaderMode::settings, "headerPrimary",
            BroadcastMessage::toggleSettings },
        PublishCase {
            "settings", PosHeaderMode::create, "headerSettings", BroadcastMessage::toggleSettings },
        PublishCase {
            "card reader", PosHeaderMode::track, "headerReader", BroadcastMessage::toggleSettings },
        PublishCase { "lock", PosHeaderMode::create, "headerLock", BroadcastMessage::lock }),
    testing_support::rowName);

} // namespace

namespace {

// One input of the reader rule and its result. No selection means that no reader kind was chosen,
// and onDevice is the connection flag passed beside it.
struct ReaderCase
{
    const char *name;
    std::optional<CardReaderSelection> selection;
    bool onDevice;
    bool connected;
};
void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// Passing std::nullopt as the id describes a kind that was chosen without a particular reader.
CardReaderSelection selection(const char *mode, std::optional<QString> id)
{
    CardReaderSelection s;
    s.mode = QString::fromUtf8(mode);
    s.readerId = std::move(id);
    return s;
}

class CardReaderState : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(CardReaderState, FollowsTheConfiguredKind)
{
    EXPECT_EQ(cardReaderConnected(GetParam().selection, GetParam().onDevice), GetParam().connected);
}

// The on-device kind follows the flag alone. The two kinds with a reader id ignore the flag:
// without an id the result is false even when the flag is true. An unknown kind is not connected
// although it has both an id and the flag.
INSTANTIATE_TEST_SUITE_P(Table, CardReaderState,
    ::testing::Values(ReaderCase { "nothing chosen", std::nullopt, false, false },
        ReaderCase {
            "on device not connected", selection("on_device", std::nullopt), false, false },
        ReaderCase { "on device connected", selection("on_device", std::nullopt), true, true },
        ReaderCase { "viva chosen", selection("viva", QStringLiteral("r1")), false, true },
        ReaderCase { "wisepos chosen", selection("wisepos", QStringLiteral("r2")), false, true },
        ReaderCase { "viva without reader", selection("viva", std::nullopt), true, false },
        ReaderCase { "unknown kind", selection("other", QStringLiteral("r3")), true, false }),
    testing_support::rowName);

// The choice is saved and awaited before panel() refreshes, so the button's first label already
// reflects it.
TEST_F(HeaderPanelTest, ChosenServerReaderShowsConnected)
{
    testing_support::awaitTask(
        config->setCardReaderSelection(selection("wisepos", QStringLiteral("tmr_1"))));
    HeaderPanel *p = panel(PosHeaderMode::track);
    auto *reader = p->findChild<PosIconButton *>(QStringLiteral("headerReader"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->label(), QStringLiteral("Card reader, connected"));
}

} // namespace
