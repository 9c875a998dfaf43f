/*
 * Lays out PosStatusBarView in windows of chosen sizes and checks what a user would see. BarWindow
 * works out a PosLayout from the window, gives it to the bar together with a model, and then finds
 * parts by object name. The table covers texts, height and the presence of parts on both sides of
 * the size limits; the later tests look at drawn pixels and at whether the parts stay within the
 * bar. The models are filled by hand, so the wording rules behind them play no role here.
 */
#include "shared/components/design/pos_status_bar_view.h"

#include "theme/pos_colors.h"

#include "row_name.h"

#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window of the given size with the bar at its bottom, as the order screens place it.
struct BarWindow
{
    explicit BarWindow(QSizeF size)
    {
        window.resize(size.toSize());
        auto *column = new QVBoxLayout(&window);
        // Without margins the bar spans the full window width, which the picture tests check.
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        bar = new PosStatusBarView(&window);
        column->addWidget(bar);
    }
    void show(const PosStatusBarModel &model)
    {
        // The layout comes from the window's present size, so a resize would need another call to
        // show().
        bar->setContent(PosLayout(QSizeF(window.size())), model);
        window.show();
        // Forces the layout now rather than at the next turn of the event loop, so sizes and
        // positions can be read straight after show().
        window.layout()->activate();
    }
    QWidget *part(const char *name) const
    {
        return bar->findChild<QWidget *>(QString::fromUtf8(name));
    }
    QString text(const char *name) const
    {
        const QWidget *w = part(name);
        return w ? w->accessibleName() : QStringLiteral("<absent>");
    }

    QWidget window;
    PosStatusBarView *bar = nullptr;
};

// A model with everything set except waited. Its apiText is filled although apiOk is true, so rows
// that expect no API part show that apiOk decides, not the text.
PosStatusBarModel fullModel(std::optional<bool> online)
{
    PosStatusBarModel m;
    m.online = online;
    m.apiOk = true;
    m.apiText = QStringLiteral("API OK");
    m.placeText = QStringLiteral("Till Front · Terminal 12 · Store 7");
    m.placeTextCompact = QStringLiteral("Till Front · #12");
    m.userName = QStringLiteral("Ann Lee");
    m.orderText = QStringLiteral("Order #55");
    m.versionText = QStringLiteral("v1.4.0");
    m.clockText = QStringLiteral("12:05");
    return m;
}

struct ViewCase
{
    const char *name;
    QSizeF window;
    PosStatusBarModel model;
    const char *connection;
    int height;
    const char *place;
    // Only parts named in one of the two lists are checked for presence; a part in neither is left
    // open.
    std::vector<const char *> shown;
    std::vector<const char *> hidden;
};
void PrintTo(const ViewCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes the model by value, so a table row can change a copy inline.
PosStatusBarModel with(PosStatusBarModel m, const std::function<void(PosStatusBarModel &)> &edit)
{
    edit(m);
    return m;
}

const char *kLong = "Till Front · Terminal 12 · Store 7";
const char *kShort = "Till Front · #12";

class StatusBarLooks : public ::testing::TestWithParam<ViewCase>
{
};

TEST_P(StatusBarLooks, ShowsTheRightPartsAndTexts)
{
    const ViewCase &c = GetParam();
    BarWindow w(c.window);
    w.show(c.model);
    EXPECT_EQ(w.text("statusBarConnection"), QString::fromUtf8(c.connection));
    EXPECT_EQ(w.bar->height(), c.height);
    EXPECT_EQ(w.text("statusBarPlace"), QString::fromUtf8(c.place));
    for (const char *name : c.shown) {
        EXPECT_NE(w.part(name), nullptr) << name << " should show";
    }
    for (const char *name : c.hidden) {
        // findChild also returns invisible widgets, so a hidden part must be gone from the widget
        // tree, not just invisible.
        EXPECT_EQ(w.part(name), nullptr) << name << " should not show";
    }
}

// Width and height act separately. At 1080×900 the place and offline texts get shorter but the bar
// stays 32 pixels high; at 1280×790 it drops to 26 and the place text shortens too. At 1280×800
// the regular look is back. Going offline removes the user, order and version to make room for the
// longer connection text.
INSTANTIATE_TEST_SUITE_P(Table, StatusBarLooks,
    ::testing::Values(
        ViewCase { "online regular", { 1280, 900 }, fullModel(true), "Online", 32, kLong,
            { "statusBarUser", "statusBarUserIcon", "statusBarOrder", "statusBarVersion",
                "statusBarClock" },
            { "statusBarApi" } },
        ViewCase { "offline regular", { 1280, 900 },
            with(fullModel(false), [](auto &m) { m.waited = QStringLiteral("2m 05s"); }),
            "Offline · 2m 05s · orders won't sync", 32, kLong, { "statusBarClock" },
            { "statusBarUser", "statusBarOrder", "statusBarVersion", "statusBarApi" } },
        ViewCase { "offline compact tier", { 1080, 900 },
            with(fullModel(false),
                [](auto &m) {
                    m.waited = QStringLiteral("2m 05s");
                    // Offline and a failed answer together: the API part must still stay away.
                    m.apiOk = false;
                }),
            "Offline · 2m 05s", 32, kShort, { "statusBarClock" },
            { "statusBarUser", "statusBarOrder", "statusBarVersion", "statusBarApi" } },
        ViewCase { "offline without waited time", { 1280, 900 }, fullModel(false),
            "Offline · orders won't sync", 32, kLong, {}, {} },
        ViewCase { "reconnecting short regular", { 1280, 790 }, fullModel(std::nullopt),
            "Reconnecting…", 26, kShort, { "statusBarOrder" }, {} },
        ViewCase { "reconnecting with waited", { 1280, 800 },
            with(fullModel(std::nullopt), [](auto &m) { m.waited = QStringLiteral("44s"); }),
            "Reconnecting · 44s", 32, kLong, {}, {} },
        ViewCase { "failed answer regular", { 1280, 800 },
            with(fullModel(true),
                [](auto &m) {
                    m.apiOk = false;
                    m.apiText = QStringLiteral("API error 404 · Not Found");
                }),
            "Online", 32, kLong, { "statusBarApi" }, {} },
        ViewCase { "failed answer on a short window", { 1280, 790 },
            with(fullModel(true), [](auto &m) { m.apiOk = false; }), "Online", 26, kShort, {},
            { "statusBarApi" } },
        ViewCase { "empty user name", { 1280, 800 },
            with(fullModel(true), [](auto &m) { m.userName.clear(); }), "Online", 32, kLong, {},
            { "statusBarUser", "statusBarUserIcon" } },
        ViewCase { "no version yet", { 1280, 800 },
            with(fullModel(true), [](auto &m) { m.versionText.reset(); }), "Online", 32, kLong,
            { "statusBarOrder" }, { "statusBarVersion" } }),
    testing_support::rowName);

// Also checks that the error text does not push out the order, version or clock at this width.
TEST(StatusBarLooks, FailedAnswerTextIsShownAsGiven)
{
    BarWindow w({ 1280, 800 });
    auto m = fullModel(true);
    m.apiOk = false;
    m.apiText = QStringLiteral("API error 404 · Not Found");
    w.show(m);
    EXPECT_EQ(w.text("statusBarApi"), QStringLiteral("API error 404 · Not Found"));
    EXPECT_EQ(w.text("statusBarOrder"), QStringLiteral("Order #55"));
    EXPECT_EQ(w.text("statusBarVersion"), QStringLiteral("v1.4.0"));
    EXPECT_EQ(w.text("statusBarClock"), QStringLiteral("12:05"));
}

TEST(StatusBarLooks, OfflineTintsTheBar)
{
    BarWindow w({ 1280, 800 });
    w.show(fullModel(true));
    const QImage online = w.bar->grab().toImage();
    // The same window is used again, so the model is the only thing that differs between the two
    // pictures.
    w.show(fullModel(false));
    const QImage offline = w.bar->grab().toImage();
    // The centre is taken to be plain background; a part drawn there would give its own colour
    // instead.
    const QPoint middle(w.bar->width() / 2, w.bar->height() / 2);
    EXPECT_EQ(QColor(online.pixel(middle)), PosColors::white);
    EXPECT_EQ(QColor(offline.pixel(middle)), PosColors::dangerSoft);
}

// Every part stays inside the bar, even when the texts are far longer than the width.
void expectNoOverflow(const BarWindow &w)
{
    const QRect inside = w.bar->rect();
    // The search goes through nested children as well, so icons and labels inside a part are
    // measured too.
    for (const QWidget *part : w.bar->findChildren<QWidget *>()) {
        // A widget's own position is relative to its direct parent, so it is mapped to the bar
        // before being compared with the bar's rectangle.
        const QRect box(part->mapTo(w.bar, QPoint(0, 0)), part->size());
        EXPECT_TRUE(inside.contains(box))
            << part->objectName().toStdString() << " spills out of the bar";
    }
}

TEST(StatusBarLooks, LongTextsAreCutInsideTheBar)
{
    // One pixel narrower than the 1080 used in the table.
    BarWindow w({ 1079, 800 });
    auto m = fullModel(true);
    // The place text is 103 characters long, the user name 80 and the order text 47, so the parts
    // have to give up space to each other.
    m.placeText
        = QString(40, QLatin1Char('P')) + QStringLiteral(" · ") + QString(60, QLatin1Char('Q'));
    m.userName = QString(80, QLatin1Char('U'));
    m.orderText = QStringLiteral("Order #") + QString(40, QLatin1Char('9'));
    w.show(m);
    expectNoOverflow(w);
}

struct ShotCase
{
    // Also the file name of the picture, so it must be unique and valid as one; two rows with the
    // same name would overwrite each other.
    const char *name;
    int width;
    int height;
    bool online;
};
void PrintTo(const ShotCase &c, std::ostream *os)
{
    *os << c.name;
}

class StatusBarShots : public ::testing::TestWithParam<ShotCase>
{
};

// Pictures of the bar at the widths and heights where its looks change, kept in the build folder
// for review; each also checks the bar's height and that nothing spills out of it.
TEST_P(StatusBarShots, DrawsWithinTheBar)
{
    const ShotCase &c = GetParam();
    BarWindow w({ qreal(c.width), qreal(c.height) });
    auto m = fullModel(c.online);
    m.waited = QStringLiteral("2m 05s");
    w.show(m);
    // The limit itself belongs to the tall form: 799 would give 26, 800 gives 32.
    EXPECT_EQ(w.bar->height(), c.height < 800 ? 26 : 32);
    EXPECT_EQ(w.bar->width(), c.width);
    expectNoOverflow(w);
    // POS_BINARY_DIR is joined to the path at compile time, so the build has to define it as a
    // string literal.
    const QString dir = QStringLiteral(POS_BINARY_DIR "/screenshots/status_bar");
    // Saving an image does not create folders, so the path is made first; mkpath also succeeds
    // when it already exists.
    QDir().mkpath(dir);
    const QImage shot = w.bar->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromUtf8(c.name) + QStringLiteral(".png"))));
}

// Two widths, three heights and two connection states give twelve pictures. Each name repeats its
// row's numbers by hand, so change both together.
INSTANTIATE_TEST_SUITE_P(Table, StatusBarShots,
    ::testing::Values(ShotCase { "online_1079x790", 1079, 790, true },
        ShotCase { "online_1079x800", 1079, 800, true },
        ShotCase { "online_1079x900", 1079, 900, true },
        ShotCase { "online_1080x790", 1080, 790, true },
        ShotCase { "online_1080x800", 1080, 800, true },
        ShotCase { "online_1080x900", 1080, 900, true },
        ShotCase { "offline_1079x790", 1079, 790, false },
        ShotCase { "offline_1079x800", 1079, 800, false },
        ShotCase { "offline_1079x900", 1079, 900, false },
        ShotCase { "offline_1080x790", 1080, 790, false },
        ShotCase { "offline_1080x800", 1080, 800, false },
        ShotCase { "offline_1080x900", 1080, 900, false }),
    testing_support::rowName);

} // namespace
