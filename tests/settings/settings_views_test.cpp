// The small views the settings sections are built from.
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/settings/pos_danger_outline_button.h"
#include "shared/components/design/settings/pos_dashed_box.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "shared/components/design/settings/pos_setting_rows.h"
#include "theme/pos_text.h"

#include "row_name.h"
#include "settled_picture.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Saves the settled picture under the build directory and also returns it, so the caller can check
// it without reading the file back. mkpath creates missing parent folders and accepts a folder
// that already exists.
QImage viewPicture(const QString &name, QWidget *widget)
{
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/settings");
    QDir().mkpath(dir);
    const QImage image = testing_support::settledPicture(widget);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

struct FlagCase
{
    const char *name;
    // Has three states: on, off and never set. The last must look the same as off.
    std::optional<bool> setting;
    const char *value;
    PosStatusTone tone;
};

void PrintTo(const FlagCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingFlag : public ::testing::TestWithParam<FlagCase>
{
};

// The label and detail must pass through unchanged while the setting decides the value and the
// tone: true gives "On" with the positive tone, false and no value both give "Off" with the
// neutral one.
TEST_P(SettingFlag, IsOnOnlyForTrue)
{
    const FlagCase &c = GetParam();
    const PosSettingRowData row
        = PosSettingRowData::flag(QStringLiteral("Auto select"), c.setting, QStringLiteral("d"));
    EXPECT_EQ(row.label, QStringLiteral("Auto select"));
    EXPECT_EQ(row.value, QString::fromUtf8(c.value));
    EXPECT_EQ(row.tone, c.tone);
    EXPECT_EQ(row.detail, QStringLiteral("d"));
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingFlag,
    ::testing::Values(FlagCase { "on", true, "On", PosStatusTone::positive },
        FlagCase { "off", false, "Off", PosStatusTone::neutral },
        FlagCase { "unset", std::nullopt, "Off", PosStatusTone::neutral }),
    testing_support::rowName);

struct GridCase
{
    const char *name;
    int rows;
    int columns;
    int gridRows;
    // The cells needed to complete the last grid row, which is gridRows times columns minus rows.
    // Five definitions in two columns take three grid rows, so 3 * 2 - 5 = 1.
    int emptyCells;
};

void PrintTo(const GridCase &c, std::ostream *os)
{
    *os << c.name;
}

class DefinitionGrid : public ::testing::TestWithParam<GridCase>
{
};

// The cells are told apart by their labels and compared by position, so the order in which the
// child widgets are found plays no part.
TEST_P(DefinitionGrid, FillsGridRowsInOrderAndPadsTheLast)
{
    const GridCase &c = GetParam();
    QList<PosSettingRowData> rows;
    // Numbered labels, L0, L1 and so on, let a cell be found again by its place in the input.
    for (int i = 0; i < c.rows; ++i) {
        rows.append({ QStringLiteral("L%1").arg(i), QStringLiteral("V%1").arg(i), std::nullopt,
            std::nullopt });
    }
    PosDefinitionGrid grid(rows, c.columns);
    grid.resize(600, 300);
    grid.show();
    // Positions and sizes mean something only after the layout has run, so the grid is settled
    // before they are read.
    testing_support::settle(&grid);
    EXPECT_EQ(grid.gridRows(), c.gridRows);
    const QList<QWidget *> cells = grid.findChildren<QWidget *>(QStringLiteral("definitionCell"));
    const QList<QWidget *> empty
        = grid.findChildren<QWidget *>(QStringLiteral("definitionEmptyCell"));
    // Both counts are asserted, which ends the test on a mismatch, because the checks below use
    // the cells and the first empty cell without testing for null.
    ASSERT_EQ(cells.size(), c.rows);
    ASSERT_EQ(empty.size(), c.emptyCells);
    // Reading order: the second definition sits right of the first, the third under it.
    const auto labelOf = [&](int i) {
        for (QWidget *cell : cells) {
            if (cell->findChild<QLabel *>(QStringLiteral("settingLabel"))->text()
                == QStringLiteral("L%1").arg(i)) {
                return cell;
            }
        }
        return static_cast<QWidget *>(nullptr);
    };
    // The order needs a second column and a third definition to be seen. The rows with six and
    // five definitions enter here; the single definition in three columns does not.
    if (c.rows >= 3 && c.columns == 2) {
        EXPECT_EQ(labelOf(1)->y(), labelOf(0)->y());
        EXPECT_GT(labelOf(1)->x(), labelOf(0)->x());
        EXPECT_GT(labelOf(2)->y(), labelOf(0)->y());
        EXPECT_EQ(labelOf(1)->width(), labelOf(0)->width()) << "cells share the width";
    }
    // With five definitions in two columns the empty cell must stand level with L4, the last one.
    // With one definition in three columns it stands level with L0.
    if (c.emptyCells > 0) {
        EXPECT_EQ(empty.first()->y(), labelOf(c.rows - 1)->y()) << "on the last grid row";
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, DefinitionGrid,
    ::testing::Values(GridCase { "six_in_two_columns", 6, 2, 3, 0 },
        GridCase { "five_in_two_columns", 5, 2, 3, 1 },
        GridCase { "one_in_three_columns", 1, 3, 1, 2 }),
    testing_support::rowName);

// The first row comes from flag() and so has a tone, the second has none. That choice alone gives
// one pill and one plain value label.
TEST(SettingRows, AToneShowsAPillAndPlainValuesShowGreyText)
{
    PosSettingRows rows({ PosSettingRowData::flag(QStringLiteral("Kitchen printing"), true,
                              QStringLiteral("1 station configured")),
        { QStringLiteral("Printer"), QStringLiteral("192.168.1.9"), std::nullopt, std::nullopt } });
    const QList<PosStatusPill *> pills
        = rows.findChildren<PosStatusPill *>(QStringLiteral("settingPill"));
    ASSERT_EQ(pills.size(), 1);
    // The value held by the row is "On"; the pill shows it in capitals.
    EXPECT_EQ(pills.first()->shownText(), QStringLiteral("ON"));
    auto *plain = rows.findChild<QLabel *>(QStringLiteral("settingValue"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->text(), QStringLiteral("192.168.1.9"));
    // A label draws its text in the palette's WindowText colour, so the grey can be checked
    // without a picture.
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), QColor(0x5B, 0x64, 0x70));
    EXPECT_EQ(rows.findChild<QLabel *>(QStringLiteral("settingDetail"))->text(),
        QStringLiteral("1 station configured"));
}

struct NoticeCase
{
    const char *name;
    PosStatusTone tone;
    QColor background;
    QColor foreground;
    PosIcon icon;
};

void PrintTo(const NoticeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each tone is checked both in the colour table and in the painted widget, so a right table with
// wrong painting would still fail.
class NoticeTone : public ::testing::TestWithParam<NoticeCase>
{
};

TEST_P(NoticeTone, PaintsTheTonesColoursAndIcon)
{
    const NoticeCase &c = GetParam();
    PosNotice notice(QStringLiteral("Something happened"), c.tone);
    notice.resize(300, 40);
    notice.show();
    EXPECT_EQ(PosNotice::colours(c.tone).background, c.background);
    EXPECT_EQ(notice.messageLabel()->palette().color(QPalette::WindowText), c.foreground);
    // An idle, undashed notice has a label as its mark, with the icon as a glyph in its text. The
    // cast gives null for the spinner of a busy notice.
    auto *icon = qobject_cast<QLabel *>(notice.leadingMark());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->text(), QString(PosIcons::glyph(c.icon)));
    const QImage image = testing_support::settledPicture(&notice);
    // The sample is taken four pixels from the right edge at half height, away from the icon and
    // the short message, so it meets the background.
    EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() / 2), c.background);
}

// Info and neutral share one icon, so for those two the colours alone tell the tones apart.
INSTANTIATE_TEST_SUITE_P(Settings, NoticeTone,
    ::testing::Values(NoticeCase { "negative", PosStatusTone::negative, QColor(0xFD, 0xF1, 0xF0),
                          QColor(0xA3, 0x26, 0x1E), PosIcon::errorCircle },
        NoticeCase { "positive", PosStatusTone::positive, QColor(0xE6, 0xF4, 0xEC),
            QColor(0x0A, 0x5A, 0x2F), PosIcon::check },
        NoticeCase { "attention", PosStatusTone::attention, QColor(0xFF, 0xF4, 0xD6),
            QColor(0x8A, 0x5A, 0x00), PosIcon::warning },
        NoticeCase { "info", PosStatusTone::info, QColor(0xED, 0xF3, 0xFC),
            QColor(0x1D, 0x4E, 0xD8), PosIcon::infoOutline },
        NoticeCase { "neutral", PosStatusTone::neutral, QColor(0xEE, 0xF0, 0xF3),
            QColor(0x5B, 0x64, 0x70), PosIcon::infoOutline }),
    testing_support::rowName);

// Both options are set together because each affects the mark: busy puts a spinner there, and
// dashed leaves out the tone's icon. The second notice turns busy off and keeps dashed, so no mark
// remains.
TEST(Notice, BusyAndDashedShowsTheSpinnerInsideTheDashedBoxInCaptionStyle)
{
    PosNotice::Options options;
    options.busy = true;
    options.dashed = true;
    PosNotice notice(QStringLiteral("Checking"), PosStatusTone::info, options);
    auto *box = notice.findChild<PosDashedBox *>();
    ASSERT_NE(box, nullptr);
    auto *spinner = qobject_cast<PosSpinner *>(notice.leadingMark());
    ASSERT_NE(spinner, nullptr);
    // The mark and the message must both lie inside the dashed box, or the border would not
    // enclose the whole notice.
    EXPECT_TRUE(box->isAncestorOf(spinner));
    EXPECT_TRUE(box->isAncestorOf(notice.messageLabel()));
    EXPECT_EQ(notice.messageLabel()->font().pixelSize(), PosText::caption().font().pixelSize());

    options.busy = false;
    PosNotice empty(QStringLiteral("Nothing here"), PosStatusTone::neutral, options);
    EXPECT_EQ(empty.leadingMark(), nullptr) << "a dashed notice has no icon";
}

// Both cards have the same text and stand in one column, so a difference between them comes from
// the selection.
TEST(SettingRowCard, SelectingChangesBorderAndFillButNotTheContent)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *plain = new PosSettingRowCard(QStringLiteral("Reader"), QStringLiteral("WisePOS E"), {});
    PosSettingRowCard::Options chosen;
    chosen.selected = true;
    auto *selected
        = new PosSettingRowCard(QStringLiteral("Reader"), QStringLiteral("WisePOS E"), chosen);
    column->addWidget(plain);
    column->addWidget(selected);
    window.resize(400, 200);
    window.show();
    testing_support::settle(&window);
    // The selected card has a different border, yet its content must keep the same rectangle.
    // Otherwise the text would shift whenever a card is chosen.
    EXPECT_EQ(plain->contentRect(), selected->contentRect());
    EXPECT_EQ(plain->findChild<QLabel *>(QStringLiteral("settingCardTitle"))->geometry(),
        selected->findChild<QLabel *>(QStringLiteral("settingCardTitle"))->geometry());

    const QImage a = testing_support::settledPicture(plain);
    const QImage b = testing_support::settledPicture(selected);
    // Half height keeps the border samples clear of the corners.
    const int y = a.height() / 2;
    EXPECT_EQ(a.pixelColor(0, y), QColor(0xE2, 0xE5, 0xEA));
    // Sampled one pixel further in than the plain card: column 1 must still belong to the selected
    // card's border.
    EXPECT_EQ(b.pixelColor(1, y), QColor(0x0A, 0x7F, 0x41));
    // Eight pixels from the right edge lies inside the border, so these two samples compare the
    // fills.
    EXPECT_EQ(a.pixelColor(a.width() - 8, y), QColor(Qt::white));
    EXPECT_EQ(b.pixelColor(b.width() - 8, y), QColor(0xF6, 0xFA, 0xF7));
}

// The tap handler decides what the card is to assistive technology: with one it has the button
// role and can be pressed, without one it has neither.
TEST(SettingRowCard, WithATapItIsOneSelectableButtonWithoutOneAPlainCard)
{
    int taps = 0;
    PosSettingRowCard::Options options;
    options.onTap = [&taps] { ++taps; };
    options.selected = true;
    options.semanticsLabel = QStringLiteral("Use Counter");
    PosSettingRowCard card(QStringLiteral("Counter"), QStringLiteral("WisePOS E"), options);
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Use Counter"));
    EXPECT_EQ(card.posAccessibleRole(), QAccessible::Button);
    QAccessible::State state;
    card.posAccessibleState(state);
    // The selection is reported as the checked state, so it can be noticed without seeing the
    // colours.
    EXPECT_TRUE(state.checked);
    card.press();
    EXPECT_EQ(taps, 1);

    // With no semantics label given, the title serves as the accessible name.
    PosSettingRowCard plain(QStringLiteral("Cash drawer"), QStringLiteral("d"), {});
    EXPECT_EQ(plain.accessibleName(), QStringLiteral("Cash drawer"));
    EXPECT_FALSE(plain.canPress());
    EXPECT_NE(plain.posAccessibleRole(), QAccessible::Button);
}

TEST(DangerOutlineButton, WithoutAnActionItIsGreyAndInert)
{
    PosDangerOutlineButton button(QStringLiteral("Unpair this terminal\u2026"), 44);
    int presses = 0;
    // Counts the clicked signals, so the last check can show that a press on the disabled button
    // emits none.
    QObject::connect(&button, &PosPressable::clicked, [&presses] { ++presses; });
    EXPECT_EQ(button.sizeHint().height(), 44);
    button.resize(button.sizeHint());
    button.show();
    const QImage enabled = testing_support::settledPicture(&button);
    // Eight pixels from the left at half height lies between the border and the text, where the
    // fill shows. The same point is read again once the button is disabled.
    EXPECT_EQ(enabled.pixelColor(8, enabled.height() / 2), QColor(0xFD, 0xF1, 0xF0));
    button.press();
    EXPECT_EQ(presses, 1);

    // Disabling must change the fill, stop presses and be reported to assistive technology. The
    // count stays at 1, the press made while the button was enabled.
    button.setEnabled(false);
    const QImage disabled = testing_support::settledPicture(&button);
    EXPECT_EQ(disabled.pixelColor(8, disabled.height() / 2), QColor(0xE6, 0xE9, 0xEE));
    button.press();
    EXPECT_EQ(presses, 1);
    QAccessible::State state;
    button.posAccessibleState(state);
    EXPECT_TRUE(state.disabled);
}

// The caption and the fixed height are the whole promise of this tag, so a change to either shows
// up here.
TEST(ManagedTag, IsTheNeutralBackOfficeTag)
{
    PosManagedTag tag;
    EXPECT_EQ(tag.shownText(), QStringLiteral("BACK OFFICE"));
    EXPECT_EQ(tag.sizeHint().height(), 22);
}

TEST(DashedOutline, BoxesAndChipsShareOneRhythm)
{
    // The box's border and a chip's outline are the same painter: one rhythm on every screen.
    QImage box(120, 40, QImage::Format_ARGB32);
    box.fill(Qt::white);
    {
        // The box gets the same size, colour and radius as the outline drawn below. A difference
        // in any of them could shift the dashes and make the comparison meaningless.
        PosDashedBox view(nullptr, { Qt::black, Qt::white, 8, {} });
        view.resize(120, 40);
        box = testing_support::settledPicture(&view);
    }
    QImage outline(120, 40, QImage::Format_ARGB32);
    outline.fill(Qt::white);
    {
        // The inner scope ends the painter before the image's pixels are read, so the drawing is
        // finished by then.
        QPainter p(&outline);
        PosDashedOutline(Qt::black, 8, 1).paint(p, QSizeF(120, 40));
    }
    // Compares the top edge from x = 12 to 107, which leaves out the rounded corners at both ends.
    // Each pixel is first reduced to dark or light, with grey below 160 as dark, so small
    // differences in smoothing do not count.
    for (int x = 12; x < 108; ++x) {
        EXPECT_EQ(qGray(box.pixel(x, 0)) < 160, qGray(outline.pixel(x, 0)) < 160) << x;
    }
}

// Draws the views together in one window for a person to look at. The test itself checks just that
// a picture came out; colours and positions are checked in the tests above.
TEST(SettingsViews, Gallery)
{
    QWidget window;
    window.setObjectName(QStringLiteral("gallery"));
    // The selector names the window, so the background does not spread to the child widgets as a
    // bare rule would.
    window.setStyleSheet(QStringLiteral("#gallery { background: #F4F5F7; }"));
    // Widgets added to this layout become children of the window and are deleted with it at the
    // end of the test.
    auto *column = new QVBoxLayout(&window);
    column->setSpacing(12);
    PosSettingRowCard::Options trailing;
    trailing.trailing
        = { posSettingPill(QStringLiteral("On"), PosStatusTone::positive), new PosManagedTag };
    column->addWidget(new PosSettingRowCard(
        QStringLiteral("Cash drawer"), QStringLiteral("Kicks open on cash payments"), trailing));
    PosSettingRowCard::Options selected;
    selected.selected = true;
    // An empty handler is enough to give the card its tappable form in the picture.
    selected.onTap = [] {};
    column->addWidget(new PosSettingRowCard(
        QStringLiteral("Counter reader"), QStringLiteral("WisePOS E \u00b7 WSC-1"), selected));
    column->addWidget(
        new PosSettingRows({ PosSettingRowData::flag(QStringLiteral("Auto print on send"), true,
                                 QStringLiteral("Tickets print as soon as an order is sent")),
            PosSettingRowData::flag(QStringLiteral("Auto select"), std::nullopt,
                QStringLiteral("Opens the newest order on Track")) }));
    // Three definitions in two columns also bring the padded last row into the picture.
    column->addWidget(new PosDefinitionGrid(
        { { QStringLiteral("Store"), QStringLiteral("High St \u00b7 s-1"), {}, {} },
            { QStringLiteral("Terminal"), QStringLiteral("Till 1 \u00b7 #31"), {}, {} },
            { QStringLiteral("Training mode"), QStringLiteral("On \u00b7 Back Office"),
                PosStatusTone::attention, {} } },
        2));
    // The four tones of a solid notice; the neutral one follows in its dashed form.
    for (const PosStatusTone tone : { PosStatusTone::info, PosStatusTone::positive,
             PosStatusTone::attention, PosStatusTone::negative }) {
        column->addWidget(new PosNotice(QStringLiteral("A notice in its tone"), tone));
    }
    PosNotice::Options dashed;
    dashed.dashed = true;
    column->addWidget(new PosNotice(QStringLiteral("Kitchen printing is off for this terminal."),
        PosStatusTone::neutral, dashed));
    auto *danger = new PosDangerOutlineButton(QStringLiteral("Unpair this terminal\u2026"), 44);
    // Aligned to the right, the button keeps its preferred width. Without an alignment the column
    // would stretch it across the window.
    column->addWidget(danger, 0, Qt::AlignRight);
    window.resize(640, 760);
    window.show();
    const QImage image = viewPicture(QStringLiteral("settings_views"), &window);
    EXPECT_FALSE(image.isNull());
}

} // namespace
