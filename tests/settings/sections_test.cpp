// The settings sections that only read the terminal's settings, and the web-printing banner.
#include "sections_fixture.h"

#include "pages/settings/jspm_status_banner.h"
#include "pages/settings/kitchen_tab.h"
#include "pages/settings/menu_settings_tab.h"
#include "pages/settings/peripherals_tab.h"
#include "pages/settings/terminal_tab.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "shared/components/design/settings/pos_setting_rows.h"
#include "utils/completion_signal.h"

#include "manual_clock.h"
#include "row_name.h"

#include <QCoroSignal>
#include <QLabel>
#include <QLocale>

namespace {

using namespace sections_test;

QList<KitchenPrinter> stations(int count)
{
    QList<KitchenPrinter> list;
    for (int i = 1; i <= count; ++i) {
        KitchenPrinter k;
        k.id = QStringLiteral("k%1").arg(i);
        k.name = QStringLiteral("Station %1").arg(i);
        list.append(k);
    }
    return list;
}

// Collects the pills in the order findChildren meets them, so comparing the list also checks that
// the state pill comes before the BACK OFFICE one.
QStringList pillTexts(const QWidget *root)
{
    QStringList texts;
    for (const PosStatusPill *pill : root->findChildren<PosStatusPill *>()) {
        texts.append(pill->shownText());
    }
    return texts;
}

using SectionsTest = SectionTest;

// Auto print and two stations are set on purpose: if the tab looked at them before the kitchen
// switch, setting rows would appear beside the notice.
TEST_F(SectionsTest, KitchenOffShowsOnlyTheNoticeWhateverItsOtherSettings)
{
    registerTerminal([](TerminalDetails &t) {
        t.kitchen = false;
        t.kitchenAutoPrint = true;
        t.kitchenPrinters = stations(2);
    });
    auto *kitchen = show(new Kitchen(config));
    auto *notice = kitchen->findChild<PosNotice *>(QStringLiteral("kitchenOffNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isDashed());
    EXPECT_TRUE(notice->message().startsWith(QStringLiteral("Kitchen printing is off")));
    EXPECT_EQ(kitchen->findChild<PosSettingRows *>(), nullptr);
    pictures(QStringLiteral("kitchen_off"));
}

struct StationsCase
{
    const char *name;
    int stations;
    const char *detail;
};

// GoogleTest picks this up by its name and argument type, so a failure prints the case's name
// instead of the bytes of the struct.
void PrintTo(const StationsCase &c, std::ostream *os)
{
    *os << c.name;
}

class KitchenStations : public SectionTest, public ::testing::WithParamInterface<StationsCase>
{
};

TEST_P(KitchenStations, CountsTheConfiguredStations)
{
    const StationsCase &c = GetParam();
    registerTerminal([&c](TerminalDetails &t) {
        t.kitchen = true;
        t.kitchenAutoPrint = true;
        t.autoFireWebOrders = false;
        // With 0 the field is left as registration made it, so the "none_listed" case covers a
        // terminal for which no stations were assigned.
        if (c.stations > 0) {
            t.kitchenPrinters = stations(c.stations);
        }
    });
    auto *kitchen = show(new Kitchen(config));
    auto *rows = kitchen->findChild<PosSettingRows *>();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rows().size(), 4);
    EXPECT_EQ(rows->rows().at(0).detail, QString::fromUtf8(c.detail));
    QStringList values;
    for (const PosSettingRowData &row : rows->rows()) {
        values.append(row.label + QLatin1Char('=') + row.value);
    }
    EXPECT_EQ(values,
        (QStringList { "Kitchen printing=On", "Auto print on send=On", "Auto-fire web orders=Off",
            "Auto select=Off" }));
    // The cases share one picture name, so a single case saves it and the others do not overwrite
    // it.
    if (c.stations == 3) {
        pictures(QStringLiteral("kitchen_on"));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, KitchenStations,
    ::testing::Values(StationsCase { "none_listed", 0, "0 stations configured" },
        StationsCase { "one", 1, "1 station configured" },
        StationsCase { "three", 3, "3 stations configured" }),
    testing_support::rowName);

TEST_F(SectionsTest, KitchenFollowsAppliedSettingsOnItsNextRender)
{
    registerTerminal([](TerminalDetails &t) { t.kitchen = false; });
    auto *kitchen = show(new Kitchen(config));
    // Registering again changes the shared configuration under a section that is already on
    // screen. The section is then rendered by hand, and the spin lets queued work finish before
    // the children are counted.
    registerTerminal([](TerminalDetails &t) { t.kitchen = true; });
    kitchen->render();
    spin();
    EXPECT_NE(kitchen->findChild<PosSettingRows *>(), nullptr);
    EXPECT_EQ(kitchen->findChildren<PosNotice *>().size(), 0);
}

// detail is the whole text expected on the brand card, and letter the one expected in its square.
// Both are decoded with fromUtf8 before comparing, because the detail may hold a middle dot.
struct BrandCase
{
    const char *name;
    QStringList brands; // names; the first is selected
    const char *detail;
    const char *letter;
};

void PrintTo(const BrandCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenuBrand : public SectionTest, public ::testing::WithParamInterface<BrandCase>
{
};

TEST_P(MenuBrand, NamesTheSelectedBrandAndHowManyThereAre)
{
    const BrandCase &c = GetParam();
    QList<VirtualBrand> brands;
    for (qsizetype i = 0; i < c.brands.size(); ++i) {
        VirtualBrand b;
        b.id = QString::number(i + 1);
        b.name = c.brands.at(i);
        brands.append(b);
    }
    config->setVirtualBrands(brands);
    awaitTask(config->setSelectedVirtualBrand(QStringLiteral("1")));
    auto *menu = show(new MenuSettings({ config, [] { return nullptr; }, {} }));
    auto *card = menu->findChild<PosSettingRowCard *>(QStringLiteral("brandCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->detail(), QString::fromUtf8(c.detail));
    auto *square = card->findChild<QWidget *>(QStringLiteral("brandSquare"));
    ASSERT_NE(square, nullptr);
    // The letter is read from the square's accessible name. "pizza palace" gives an upper-case
    // "P", and an empty name falls back to "?".
    EXPECT_EQ(square->accessibleName(), QString::fromUtf8(c.letter));
    EXPECT_EQ(square->size(), QSize(24, 24));
    if (QString::fromUtf8(c.letter) == QStringLiteral("?")) {
        pictures(QStringLiteral("menu_brand_unnamed"));
    }
}

// A single brand shows just its name; with three, the count and the hint about switching follow
// it. The unnamed case still selects a brand, so its card is there with an empty detail.
INSTANTIATE_TEST_SUITE_P(Settings, MenuBrand,
    ::testing::Values(BrandCase { "single", { "pizza palace" }, "pizza palace", "P" },
        BrandCase { "three", { "Pizza Palace", "Wok", "Grill" },
            "Pizza Palace \u00b7 3 brands available \u00b7 switch from the menu rail on Create",
            "P" },
        BrandCase { "unnamed", { "" }, "", "?" }),
    testing_support::rowName);

TEST_F(SectionsTest, MenuWithoutASelectedBrandHidesTheBrandCard)
{
    auto *menu = show(new MenuSettings({ config, [] { return nullptr; }, {} }));
    EXPECT_EQ(menu->findChild<PosSettingRowCard *>(QStringLiteral("brandCard")), nullptr);
    EXPECT_NE(menu->findChild<PosSettingRowCard *>(QStringLiteral("menuCacheCard")), nullptr);
}

// The provider handed to the section returns null in place of a caching service. A refresh must
// then end with a message and with refreshing() false again, so the tab is not left waiting.
TEST_F(SectionsTest, MenuWithoutTheCachingServiceSaysSo)
{
    auto *menu = show(new MenuSettings({ config, [] { return nullptr; }, {} }));
    awaitTask(menu->refreshMenu());
    EXPECT_EQ(menu->message(), MenuSettings::kNotCaching);
    auto *notice = menu->findChild<PosNotice *>(QStringLiteral("menuMessage"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->tone(), PosStatusTone::positive);
    EXPECT_FALSE(menu->refreshing());
    pictures(QStringLiteral("menu_not_caching"));
}

struct TerminalNameCase
{
    const char *name;
    std::optional<QString> terminalName;
    std::optional<QString> id;
    const char *shown;
};

void PrintTo(const TerminalNameCase &c, std::ostream *os)
{
    *os << c.name;
}

class TerminalRow : public SectionTest, public ::testing::WithParamInterface<TerminalNameCase>
{
};

TEST_P(TerminalRow, JoinsNameAndNumberThatArePresent)
{
    const TerminalNameCase &c = GetParam();
    registerTerminal([&c](TerminalDetails &t) {
        t.name = c.terminalName;
        t.id = c.id.value_or(QString());
    });
    // The id is set to an empty string during registration and cleared afterwards, so the
    // "neither" case has no id at all when the rows are built.
    if (!c.id) {
        config->terminalDetails()->id.reset();
    }
    const QList<PosSettingRowData> rows
        = Terminal::rows(*config, QStringLiteral("Linux"), QDateTime::currentDateTime());
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.at(1).label, QStringLiteral("Terminal"));
    EXPECT_EQ(rows.at(1).value, QString::fromUtf8(c.shown));
}

// The middle dot appears when both parts exist: "Till 1" and "12" give "Till 1 · #12". The id
// alone has no separator, and with neither a dash is shown.
INSTANTIATE_TEST_SUITE_P(Settings, TerminalRow,
    ::testing::Values(TerminalNameCase { "name_and_id", QStringLiteral("Till 1"),
                          QStringLiteral("12"), "Till 1 \u00b7 #12" },
        TerminalNameCase { "id_only", std::nullopt, QStringLiteral("12"), "#12" },
        TerminalNameCase { "neither", std::nullopt, std::nullopt, "\u2014" }),
    testing_support::rowName);

TEST_F(SectionsTest, TerminalGridReadsTheRegistrationAndThePlatform)
{
    registerTerminal([](TerminalDetails &t) {
        t.name = QStringLiteral("Till 1");
        t.trainingMode = true;
        Store store;
        store.id = QStringLiteral("s-1");
        store.name = QStringLiteral("High St");
        t.store = store;
    });
    config->setPackageInfo({ QStringLiteral("2.12.0"), QStringLiteral("300") });
    const QList<PosSettingRowData> rows
        = Terminal::rows(*config, QStringLiteral("Linux"), QDateTime::currentDateTime());
    QStringList shown;
    for (const PosSettingRowData &row : rows) {
        shown.append(row.label + QLatin1Char('=') + row.value);
    }
    // The #31 comes from the test registration, since the settings above leave the id alone. The
    // API row keeps just the host of the configured apiUrl, and this test sets no sync time, so
    // that row reads "Not yet".
    EXPECT_EQ(shown,
        (QStringList { "Store=High St \u00b7 s-1", "Terminal=Till 1 \u00b7 #31",
            "App=2.12.0 (300) \u00b7 Linux", "API=api.example.test", "Settings synced=Not yet",
            "Training mode=On \u00b7 Back Office" }));
    EXPECT_EQ(rows.at(5).tone, PosStatusTone::attention);
    EXPECT_FALSE(rows.at(0).tone.has_value());

    // rows() must also work without a registration. Training mode then counts as off and its tone
    // goes from attention to neutral.
    awaitTask(config->unregisterTerminal());
    config->setPackageInfo({});
    const QList<PosSettingRowData> bare
        = Terminal::rows(*config, QStringLiteral("Linux"), QDateTime::currentDateTime());
    EXPECT_EQ(bare.at(0).value, QStringLiteral("\u2014"));
    EXPECT_EQ(bare.at(5).value, QStringLiteral("Off \u00b7 Back Office"));
    EXPECT_EQ(bare.at(5).tone, PosStatusTone::neutral);
}

TEST_F(SectionsTest, TerminalSyncTimeIsTodayOrTheDayItFellOn)
{
    const QDateTime now(QDate(2026, 3, 12), QTime(14, 30), Qt::LocalTime);
    const QDateTime morning(QDate(2026, 3, 12), QTime(9, 5), Qt::LocalTime);
    // Just 14 hours 40 minutes before now, but on the previous day, so a check for less than 24
    // hours would wrongly call it today.
    const QDateTime lastNight(QDate(2026, 3, 11), QTime(23, 50), Qt::LocalTime);
    EXPECT_EQ(Terminal::syncedText(morning.toUTC(), now), QStringLiteral("Today 09:05"));
    // The month name depends on the locale, so the expected text is formatted through QLocale; the
    // next check holds the time part as plain text.
    EXPECT_EQ(Terminal::syncedText(lastNight.toUTC(), now),
        QLocale().toString(lastNight, QStringLiteral("d MMM HH:mm")));
    EXPECT_TRUE(Terminal::syncedText(lastNight.toUTC(), now).endsWith(QStringLiteral(" 23:50")));
    EXPECT_EQ(Terminal::syncedText(std::nullopt, now), QStringLiteral("Not yet"));
    // A year ago on the same day is not today.
    EXPECT_NE(
        Terminal::syncedText(morning.addYears(-1).toUTC(), now), QStringLiteral("Today 09:05"));

    // The section reads the process clock.
    testing_support::ManualClock clock(now.toUTC());
    // The clock set above stands at 14:30 on the same day, so a sync at 09:05 reads as today
    // whenever the test is run.
    registerTerminal([&morning](TerminalDetails &t) { t.lastSynced = morning.toUTC(); });
    auto *terminal
        = show(new Terminal({ config, nullptr, nullptr, {}, QStringLiteral("Linux"), {} }));
    QStringList values;
    for (const QLabel *label : terminal->findChildren<QLabel *>(QStringLiteral("settingValue"))) {
        values.append(label->text());
    }
    EXPECT_TRUE(values.contains(QStringLiteral("Today 09:05"))) << values.join(u'|').toStdString();
    pictures(QStringLiteral("terminal"));
}

TEST_F(SectionsTest, PeripheralsShowTheBackOfficeSettingsAndTheDrawerButton)
{
    registerTerminal([](TerminalDetails &t) {
        t.kickCashDrawer = false;
        t.customerReceipt = true;
    });
    auto *peripherals = show(new Peripherals({ config, {}, {}, {} }));
    auto *drawer = peripherals->findChild<PosSettingRowCard *>(QStringLiteral("cashDrawerCard"));
    auto *receipt
        = peripherals->findChild<PosSettingRowCard *>(QStringLiteral("customerReceiptCard"));
    ASSERT_NE(drawer, nullptr);
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(drawer->detail(),
        QStringLiteral("Kicks open on cash payments \u00b7 via the customer receipt printer"));
    EXPECT_EQ(pillTexts(drawer), (QStringList { "OFF", "BACK OFFICE" }));
    EXPECT_EQ(pillTexts(receipt), (QStringList { "ON", "BACK OFFICE" }));
    auto *open = drawer->findChild<PosButton *>(QStringLiteral("openDrawerButton"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->canPress()) << "the drawer can be tested while kicking is off";
    EXPECT_FALSE(drawer->isTappable());

    registerTerminal([](TerminalDetails &t) { t.kickCashDrawer = true; });
    peripherals->render();
    spin();
    // The card is looked up again because the render may have replaced the one drawer points to.
    EXPECT_EQ(
        pillTexts(peripherals->findChild<PosSettingRowCard *>(QStringLiteral("cashDrawerCard"))),
        (QStringList { "ON", "BACK OFFICE" }));
}

// A checker whose answers the test gives.
struct ScriptedChecker
{
    // Taken from the front, one for each check or recheck. Once the list is empty the answer is
    // true, so a script lists answers up to the last one that matters.
    QList<bool> answers;
    int starts = 0;
    int installs = 0;
    // While this is set, a check stays unanswered, which gives a test time to look at the banner
    // in its checking state.
    bool held = false;
    // Renewed on each release, so every hold waits on a fresh one-shot signal.
    std::shared_ptr<CompletionSignal> released = std::make_shared<CompletionSignal>();
    // The same property is handed to the banner, so a test can set it to play a client that
    // reports itself ready without being asked.
    std::shared_ptr<QProperty<bool>> readiness = std::make_shared<QProperty<bool>>(false);

    // The functions hold a pointer to this script, so it must be alive whenever one of them runs.
    // check and recheck draw on one list of answers.
    JspmChecker checker()
    {
        JspmChecker c;
        c.start = [this] { ++starts; };
        c.check = [this] { return answer(); };
        c.recheck = [this] { return answer(); };
        c.openInstallPage = [this] { ++installs; };
        c.readiness = readiness;
        return c;
    }

    // The wait is a loop, so a check woken after a new hold has begun waits again. The local copy
    // of the pointer keeps the signal alive during the wait, since release() puts a new one in the
    // member. The answer is taken after the hold, not when the check is made.
    QCoro::Task<bool> answer()
    {
        while (held) {
            const std::shared_ptr<CompletionSignal> wait = released;
            co_await qCoro(wait.get(), &CompletionSignal::done);
        }
        co_return answers.isEmpty() ? true : answers.takeFirst();
    }
    // The order matters: held is cleared first, so a woken check leaves its loop, and the new
    // signal is in place before the old one finishes, so a hold begun from then on waits on a
    // signal that has not fired yet.
    void release()
    {
        held = false;
        const std::shared_ptr<CompletionSignal> done
            = std::exchange(released, std::make_shared<CompletionSignal>());
        done->finish();
    }
};

TEST_F(SectionsTest, TheWebPrintingBannerTakesNoSpaceOnThisBuild)
{
    auto *banner = new JspmStatusBanner(JspmChecker::production());
    auto *below = new QLabel(QStringLiteral("below"));
    // The banner goes straight into the layout because show() would add a stretch between it and
    // the label. The label's top at 24 is then the column's top margin alone, with no height or
    // spacing from the banner.
    window.layout()->addWidget(banner);
    show(below);
    spin();
    EXPECT_TRUE(banner->jspmReady());
    EXPECT_FALSE(banner->checking());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->sizeHint(), QSize(0, 0));
    EXPECT_EQ(below->y(), 24) << "the next view starts where the banner would";
}

TEST_F(SectionsTest, ANotReadyClientShowsTheBannerUntilRetryFindsItReady)
{
    ScriptedChecker script;
    script.answers = { false, true };
    auto *banner = show(new JspmStatusBanner(script.checker()));
    ASSERT_TRUE(waitUntil([&] { return !banner->checking(); }));
    spin();
    EXPECT_FALSE(banner->jspmReady());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_GT(banner->height(), 0);
    EXPECT_EQ(script.starts, 2) << "started, and again after the not-ready answer";
    EXPECT_EQ(banner->findChild<QLabel *>(QStringLiteral("jspmTitle"))->text(),
        QStringLiteral("JSPrintManager Not Found"));
    const QImage picture = testing_support::settledPicture(banner);
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 2), QColor(0xFF, 0xA7, 0x26));
    pictures(QStringLiteral("jspm_banner"));

    banner->findChild<PosButton *>(QStringLiteral("jspmDownload"))->press();
    EXPECT_EQ(script.installs, 1);

    // Without the hold, the retry could be answered during the spin and the checking state would
    // be gone before it is looked at.
    script.held = true;
    banner->findChild<PosButton *>(QStringLiteral("jspmRetry"))->press();
    spin();
    EXPECT_TRUE(banner->checking());
    EXPECT_FALSE(banner->isVisible()) << "hidden while checking";
    script.release();
    ASSERT_TRUE(waitUntil([&] { return !banner->checking(); }));
    EXPECT_TRUE(banner->jspmReady());
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(SectionsTest, TheClientReportingItselfReadyHidesTheBanner)
{
    ScriptedChecker script;
    script.answers = { false };
    auto *banner = show(new JspmStatusBanner(script.checker()));
    // Seeing the banner first shows that the later check finds it hidden by the change and not
    // still waiting to appear.
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    *script.readiness = true;
    spin();
    EXPECT_TRUE(banner->jspmReady());
    EXPECT_FALSE(banner->isVisible());
}

} // namespace
