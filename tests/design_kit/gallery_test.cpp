// Draws every control of the kit in each of its states into one picture per family under
// build/gallery/, and checks sizes and colours sampled from the pictures.
#include "kit_test_env.h"

#include "shared/components/design/pos_app_banner.h"
#include "shared/components/design/pos_badges.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/small_icon_button.h"
#include "theme/pos_colors.h"
#include "theme/pos_theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Indexed by the numeric value of PosButtonKind, so the order must match the enum and a new kind
// needs a name here.
const char *const kKindNames[]
    = { "primary", "secondary", "outline", "ghost", "danger", "dangerGhost", "ink", "warning" };

// A page on the kit's page background, shown offscreen so that every child is laid out.
class Page
{
public:
    // The width is only a minimum; the page grows when its controls need more room.
    explicit Page(int width = 900)
    {
        m_widget.setAutoFillBackground(true);
        QPalette p = m_widget.palette();
        p.setColor(QPalette::Window, PosColors::surface);
        m_widget.setPalette(p);
        m_widget.setMinimumWidth(width);
        // The layout belongs to the widget it is built on, so m_grid is never deleted by hand.
        m_grid = new QGridLayout(&m_widget);
        m_grid->setContentsMargins(16, 16, 16, 16);
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(12);
        // Packs the grid into the top left corner, so spare room is not spread between the rows
        // and columns.
        m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // Adds a control and returns it with its own type, so the caller can go on setting it up. The
    // page's widget becomes its parent and deletes it. The alignment keeps the control at its
    // preferred size instead of stretching it over the cell, which the size checks rely on. The
    // span counts columns.
    template<typename W> W *put(W *w, int row, int column, int span = 1)
    {
        m_grid->addWidget(w, row, column, 1, span, Qt::AlignLeft | Qt::AlignVCenter);
        return w;
    }

    // Shows the page, writes its picture and returns it.
    QImage save(const QString &name)
    {
        // Sizing, showing and one short turn of the event loop come before drawing, so the layout
        // has placed each child by the time the picture is made.
        m_widget.adjustSize();
        m_widget.show();
        QTest::qWait(1);
        const QImage image = kit_test::render(&m_widget);
        image.save(kit_test::galleryDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

    // Gives a control's box in picture coordinates, also for controls nested in other widgets.
    // Positions are set by the layout, so the result is meaningful only after save().
    QRect boxOf(const QWidget *w) const
    {
        return QRect(w->mapTo(&m_widget, QPoint(0, 0)), w->size());
    }
    QWidget *widget() { return &m_widget; }

private:
    // Held by value, so the page and the controls put on it are destroyed with the Page, while the
    // returned pictures stay valid.
    QWidget m_widget;
    QGridLayout *m_grid;
};

// The longest vertical run of the colour through the column.
int verticalRun(const QImage &image, int x, int top, int bottom, const QColor &colour)
{
    // Both ends of the range are included, and a range with top below bottom gives 0.
    int best = 0;
    int run = 0;
    for (int y = top; y <= bottom; ++y) {
        // A pixel that does not match resets the run. Two matches, a miss and three matches count
        // 1, 2, 0, 1, 2, 3, so the result is 3. The tolerance of 3 per colour lets slightly
        // blended pixels pass.
        run = kit_test::near(image.pixelColor(x, y), colour, 3) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

TEST(Gallery, Buttons)
{
    Page page(1100);
    std::vector<std::vector<PosButton *>> grid;
    // The loop ends at warning, which must stay the last kind for each one to be drawn. Every kind
    // takes one grid row, 0 to 7.
    for (int k = 0; k <= static_cast<int>(PosButtonKind::warning); ++k) {
        const auto kind = static_cast<PosButtonKind>(k);
        auto *label = page.put(new PosStatusPill(QString::fromLatin1(kKindNames[k]),
                                   PosStatusTone::neutral, PillVariant::tag),
            k, 0);
        Q_UNUSED(label)
        auto *enabled = page.put(new PosButton(QStringLiteral("Send order"), kind), k, 1);
        auto *disabled = page.put(new PosButton(QStringLiteral("Send order"), kind), k, 2);
        disabled->setEnabled(false);
        // Loading is set without disabling the button, yet the checks below expect the same grey
        // fill for both.
        auto *loading = page.put(new PosButton(QStringLiteral("Sending"), kind), k, 3);
        loading->setLoading(true);
        auto *icons = page.put(new PosButton(QStringLiteral("Print"), kind), k, 4);
        icons->setLeadingIcon(PosIcon::print);
        icons->setTrailingIcon(PosIcon::chevronDown);
        // The order fixes the second index used below: 0 enabled, 1 disabled, 2 loading, 3 with
        // icons.
        grid.push_back({ enabled, disabled, loading, icons });
    }
    std::vector<PosButton *> sizes;
    // The buttons of different widths share one widget and one grid cell, so they do not set the
    // widths of the columns above.
    auto *sizeRow = new QWidget;
    auto *sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    // Runs up to xxl, so that must remain the last size.
    for (int s = 0; s <= static_cast<int>(PosButtonSize::xxl); ++s) {
        auto *b = new PosButton(QStringLiteral("Size %1").arg(s), PosButtonKind::outline,
            static_cast<PosButtonSize>(s));
        sizeLayout->addWidget(b, 0, Qt::AlignVCenter);
        sizes.push_back(b);
    }
    // Row 8 is the first one free after the eight kinds, and the row spans all five columns.
    page.put(sizeRow, 8, 0, 5);
    auto *full
        = new PosButton(QStringLiteral("Charge £24.50"), PosButtonKind::primary, PosButtonSize::xl);
    full->setFullWidth(true);
    // Added directly to the grid, because put() would align the button and hold it at its
    // preferred width. Without an alignment it fills the five columns. The cast is needed since
    // layout() returns the base class.
    qobject_cast<QGridLayout *>(page.widget()->layout())->addWidget(full, 9, 0, 1, 5);

    // Drawn before any box is read, because the layout has not placed the buttons until then.
    const QImage image = page.save(QStringLiteral("buttons"));

    // Enabled primary: green fill, 44 high; disabled and loading: the grey disabled fill.
    const QRect primary = page.boxOf(grid[0][0]);
    // Four px in from the left edge at mid height is inside the fill and short of the label.
    EXPECT_EQ(image.pixelColor(primary.left() + 4, primary.center().y()), PosColors::primary);
    // The scan starts 4 px above the button and ends 4 px below it, so a button that is too high
    // is caught as well as one too low. The column 11 px in runs clear of the corner curve and the
    // label.
    EXPECT_EQ(verticalRun(image, primary.left() + 11, primary.top() - 4, primary.bottom() + 4,
                  PosColors::primary),
        44);
    for (PosButton *off : { grid[0][1], grid[0][2] }) {
        const QRect r = page.boxOf(off);
        EXPECT_EQ(image.pixelColor(r.left() + 4, r.center().y()).rgba(), 0xFFE6E9EEu);
    }
    // Outline: white inside a 1 px #E2E5EA border.
    const QRect outline = page.boxOf(grid[2][0]);
    // Index 2 stands for outline, as 3 does for ghost and 6 for ink further down; these follow the
    // order of the enum.
    EXPECT_EQ(image.pixelColor(outline.left() + 4, outline.center().y()), PosColors::white);
    // The topmost pixel row at the middle of the button is the border itself.
    EXPECT_EQ(image.pixelColor(outline.center().x(), outline.top()), PosColors::line);
    // Ghost: no fill of its own.
    const QRect ghost = page.boxOf(grid[3][0]);
    // The page colour shows through, which tells a missing fill from a white one.
    EXPECT_EQ(image.pixelColor(ghost.left() + 4, ghost.center().y()), PosColors::surface);
    // Ink: a dark fill with its dark border.
    const QRect ink = page.boxOf(grid[6][0]);
    EXPECT_EQ(image.pixelColor(ink.left() + 4, ink.center().y()), PosColors::ink);
    // Each size is as high as its table says.
    for (PosButton *b : sizes) {
        // Read after the page is laid out, so this compares the real height with the metrics and
        // not just a size hint.
        EXPECT_EQ(b->height(), posButtonMetrics(b->buttonSize()).height);
    }
    // The full-width button spreads over the width it is given, its label centred.
    EXPECT_GT(full->width(), 2 * full->sizeHint().width());
}

TEST(Gallery, IconButtons)
{
    Page page;
    page.put(new PosIconButton(PosIcon::search, QStringLiteral("Search"), 40, 20), 0, 0);
    auto *bordered
        = page.put(new PosIconButton(PosIcon::print, QStringLiteral("Print"), 40, 20), 0, 1);
    bordered->setBordered(true);
    auto *selected
        = page.put(new PosIconButton(PosIcon::settings, QStringLiteral("Settings"), 40, 20), 0, 2);
    selected->setSelected(true);
    auto *disabled
        = page.put(new PosIconButton(PosIcon::edit, QStringLiteral("Edit"), 40, 20), 0, 3);
    // Disabled and bordered together, so the picture shows how the two states combine.
    disabled->setEnabled(false);
    disabled->setBordered(true);
    auto *dotted
        = page.put(new PosIconButton(PosIcon::person, QStringLiteral("Staff"), 40, 20), 0, 4);
    dotted->setBordered(true);
    dotted->setDotColor(PosColors::primary);
    auto *small
        = page.put(new PosIconButton(PosIcon::close, QStringLiteral("Close"), 36, 18), 0, 5);
    // The smaller variant, 36 px with an 18 px icon, against 40 and 20 for the others.
    small->setBordered(true);
    page.put(new SmallIconButton, 0, 6);

    const QImage image = page.save(QStringLiteral("icon_buttons"));
    const QRect s = page.boxOf(selected);
    // Three px in from the left edge at mid height is beside the icon, where only the selected
    // fill shows.
    EXPECT_EQ(image.pixelColor(s.left() + 3, s.center().y()), PosColors::surfaceAlt);
    const QRect b = page.boxOf(bordered);
    EXPECT_EQ(image.pixelColor(b.center().x(), b.top()), PosColors::line);
    // The border is drawn inside the given size and adds nothing to it.
    EXPECT_EQ(b.size(), QSize(40, 40));
    const QRect d = page.boxOf(dotted);
    // dotRect() is relative to the button, so it is moved by the button's corner to match the
    // picture. With the button at (100, 16), a dot at (28, 6) would land at (128, 22).
    const QRectF dot = dotted->dotRect().translated(d.topLeft());
    EXPECT_EQ(image.pixelColor(dot.center().toPoint()), PosColors::primary);
}

TEST(Gallery, Chips)
{
    Page page;
    // Each tone takes one grid row and shows four chips: plain, with a prefix, with a dot, and
    // with an icon and drop-down mark.
    const std::pair<PosChipTone, const char *> tones[]
        = { { PosChipTone::neutral, "Neutral" }, { PosChipTone::danger, "Danger" },
              { PosChipTone::dangerOutline, "Outline" }, { PosChipTone::faint, "Faint" } };
    std::vector<PosChip *> chips;
    int row = 0;
    for (const auto &[tone, name] : tones) {
        // Only the plain chips are kept, so the index in this list equals the row: 0 is neutral
        // and 1 is danger.
        chips.push_back(page.put(new PosChip(QString::fromLatin1(name), tone, 40), row, 0));
        auto *prefixed = page.put(new PosChip(QStringLiteral("Table 4"), tone, 40), row, 1);
        prefixed->setPrefix(QStringLiteral("Dine in"));
        auto *dotChip = page.put(new PosChip(QStringLiteral("Online"), tone, 38), row, 2);
        // The leading mark and the gap after it are set separately; the dot gets 8 px here and the
        // icon below gets 6.
        dotChip->setLeading(PosChip::dot(PosColors::primary));
        dotChip->setLeadingGap(8);
        auto *iconChip = page.put(new PosChip(QStringLiteral("Brand"), tone, 38), row, 3);
        iconChip->setLeading(PosChipLeading { PosIcon::person, std::nullopt });
        iconChip->setLeadingGap(6);
        iconChip->setDropDown(true);
        iconChip->setPressable(true);
        ++row;
    }
    const QImage image = page.save(QStringLiteral("chips"));
    const QRect neutral = page.boxOf(chips[0]);
    EXPECT_EQ(neutral.height(), 40);
    EXPECT_EQ(image.pixelColor(neutral.left() + 4, neutral.center().y()), PosColors::white);
    // The neutral tone has a border line of its own around a white fill, so edge and inside are
    // sampled separately.
    EXPECT_EQ(image.pixelColor(neutral.center().x(), neutral.top()), PosColors::line);
    const QRect danger = page.boxOf(chips[1]);
    // The danger chip is checked for its soft red fill, taken left of the text.
    EXPECT_EQ(image.pixelColor(danger.left() + 4, danger.center().y()), PosColors::dangerSoft);
}

TEST(Gallery, PillsAndBadges)
{
    Page page;
    const PosStatusTone tones[]
        = { PosStatusTone::neutral, PosStatusTone::positive, PosStatusTone::attention,
              PosStatusTone::negative, PosStatusTone::info, PosStatusTone::deal };
    std::vector<PosStatusPill *> pills;
    // The bound has to match the number of tones listed above. Each tone takes one row with four
    // forms of the pill.
    for (int t = 0; t < 6; ++t) {
        pills.push_back(page.put(new PosStatusPill(QStringLiteral("Pending"), tones[t]), t, 0));
        auto *tag
            = page.put(new PosStatusPill(QStringLiteral("Web"), tones[t], PillVariant::tag), t, 1);
        tag->setUpperCase(true);
        // Height 20 gives a tag its small text and padding, so the tags here show the small form.
        tag->setPillHeight(20);
        auto *dotted = page.put(new PosStatusPill(QStringLiteral("Live"), tones[t]), t, 2);
        dotted->setDot(true);
        dotted->setPillHeight(24);
        auto *inl = page.put(
            new PosStatusPill(QStringLiteral("2 min"), tones[t], PillVariant::inline_), t, 3);
        inl->setIcon(PosIcon::check);
    }
    // The badges stand in column 4 beside the first four pill rows and need no rows of their own.
    auto *light = page.put(new PosQtyBadge(3, false, 28), 0, 4);
    page.put(new PosQtyBadge(12, true, 24), 1, 4);
    page.put(new PosCountBadge(5, PosColors::danger, PosColors::white, 18), 2, 4);
    // Three digits make this badge wider than its size of 22, unlike the single digit above it.
    page.put(new PosCountBadge(128, PosColors::primary, PosColors::white, 22), 3, 4);

    const QImage image = page.save(QStringLiteral("pills_badges"));
    const QRect positive = page.boxOf(pills[1]);
    // Index 1 is the positive tone. The point 3 px in lies within the side padding, before the
    // text.
    EXPECT_EQ(image.pixelColor(positive.left() + 3, positive.center().y()), PosColors::primarySoft);
    const QRect badge = page.boxOf(light);
    // One digit fits the minimum width, so the badge stays square.
    EXPECT_EQ(badge.size(), QSize(28, 28));
    EXPECT_EQ(image.pixelColor(badge.left() + 3, badge.center().y()), PosColors::surfaceAlt);
}

TEST(Gallery, Segmented)
{
    Page page;
    // Plain ints serve as segment values here, and they equal the indices, so setSelected(1) and
    // segment(1) mean the same segment.
    auto *regular = page.put(new PosSegmented<int>(44), 0, 0);
    regular->setSegments({ { 0, QStringLiteral("Dine in"), std::nullopt },
        { 1, QStringLiteral("Takeaway"), std::nullopt },
        { 2, QStringLiteral("Delivery"), PosIcon::person } });
    regular->setSelected(1);
    // A height of 36 is under 44, so this one is drawn in the compact look.
    auto *compact = page.put(new PosSegmented<int>(36), 1, 0);
    compact->setSegments(
        { { 0, QStringLiteral("All"), std::nullopt }, { 1, QStringLiteral("Open"), std::nullopt },
            { 2, QStringLiteral("Closed"), std::nullopt } });
    compact->setSelected(0);

    const QImage image = page.save(QStringLiteral("segmented"));
    const QRect track = page.boxOf(regular);
    EXPECT_EQ(track.height(), 44);
    // One px in from the left is still within the track's padding, before the first segment
    // begins.
    EXPECT_EQ(image.pixelColor(track.left() + 1, track.center().y()), PosColors::surfaceAlt);
    const QRect selected = page.boxOf(regular->segment(1));
    // The selected segment has a white fill of its own, while an unselected one lets the track
    // colour through, as the next check shows.
    EXPECT_EQ(image.pixelColor(selected.left() + 3, selected.center().y()), PosColors::white);
    const QRect unselected = page.boxOf(regular->segment(0));
    EXPECT_EQ(
        image.pixelColor(unselected.left() + 3, unselected.center().y()), PosColors::surfaceAlt);
}

TEST(Gallery, Toasts)
{
    QWidget surface;
    surface.setAutoFillBackground(true);
    QPalette p = surface.palette();
    p.setColor(QPalette::Window, PosColors::surface);
    surface.setPalette(p);
    surface.resize(480, 300);
    auto *layout = new QVBoxLayout(&surface);
    std::vector<PosToast *> toasts;
    // build() returns an owning pointer. release() gives that ownership up, and the toast is safe
    // from leaking only once the layout below has made the surface its parent.
    toasts.push_back(
        PosToast::build(QStringLiteral("Order sent"), PosToastKind::success).release());
    // This toast has a long text and an action, so it wraps and comes out higher than the other
    // two.
    toasts.push_back(PosToast::build(
        QStringLiteral("The kitchen printer did not answer. Check that it is on "
                       "and connected."),
        PosToastKind::error, QStringLiteral("Print history"),
        [] {}).release());
    toasts.push_back(
        PosToast::build(QStringLiteral("Settings saved"), PosToastKind::info).release());
    for (PosToast *t : toasts) {
        // The text wraps, so the height depends on the width. Asking for the height at 420 first
        // and fixing both keeps the layout from squeezing or stretching the toast.
        t->setFixedSize(420, t->heightForWidth(420));
        layout->addWidget(t, 0, Qt::AlignHCenter);
    }
    surface.show();
    QTest::qWait(1);
    const QImage image = kit_test::render(&surface);
    image.save(kit_test::galleryDir() + QStringLiteral("/toasts.png"));

    // The toasts are direct children of the drawn surface, so geometry() is already in picture
    // coordinates.
    const QRect success = toasts[0]->geometry();
    EXPECT_EQ(image.pixelColor(success.left() + 6, success.center().y()), PosColors::primarySoft);
    // The success toast has a border in a stronger tone than its fill, so the top pixel row is
    // checked on its own.
    EXPECT_EQ(image.pixelColor(success.center().x(), success.top()), PosColors::primaryLine);
    const QRect info = toasts[2]->geometry();
    EXPECT_EQ(image.pixelColor(info.left() + 6, info.center().y()), PosColors::ink);
    EXPECT_EQ(info.width(), 420);
}

TEST(Gallery, Banners)
{
    Page page(640);
    auto *column = new QWidget;
    // A fixed width makes the line breaks, and so the banner heights, independent of how wide the
    // page becomes.
    column->setFixedWidth(600);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<PosAppBanner *> banners;
    // The order matters to the checks below: 0 is negative, 1 attention and 4 the text that is too
    // long.
    const std::pair<PosStatusTone, QString> rows[] = {
        { PosStatusTone::negative,
            QStringLiteral("Display size is set too large for this screen. Set Display "
                           "size to Default in Android settings.") },
        { PosStatusTone::attention, QStringLiteral("Applying settings from Back Office…") },
        { PosStatusTone::positive, QStringLiteral("Store is open") },
        { PosStatusTone::info, QStringLiteral("Info and deal tones draw on ink") },
        { PosStatusTone::negative,
            QStringLiteral(
                "A message long enough to need three lines at this width is cut after the "
                "second line with an ellipsis so that the banner never grows past two lines "
                "of text however long the message that the root view hands it may be.") },
    };
    for (const auto &[tone, text] : rows) {
        auto *banner = new PosAppBanner(text, tone);
        layout->addWidget(banner);
        banners.push_back(banner);
    }
    // Only this banner is marked busy, so the picture shows both forms.
    banners[1]->setBusy(true);
    page.put(column, 0, 0);
    const QImage image = page.save(QStringLiteral("banners"));

    const QRect negative = page.boxOf(banners[0]);
    // Four px from both edges of the top left corner is clear of text, and a banner has its fill
    // there too.
    EXPECT_EQ(image.pixelColor(negative.left() + 4, negative.top() + 4), PosColors::danger);
    const QRect attention = page.boxOf(banners[1]);
    EXPECT_EQ(image.pixelColor(attention.left() + 4, attention.top() + 4), PosColors::warning);
    // The text needs at least three lines at 600 px, so a count of 2 proves that the rest is cut
    // off.
    EXPECT_EQ(banners[4]->shownLines().size(), 2);
    // Two lines of 13 px text at 1.25 line height make 32.5, and 16 of padding makes 48.5, which
    // rounds up to 49.
    EXPECT_EQ(page.boxOf(banners[4]).height(), static_cast<int>(std::ceil(2 * 13 * 1.25 + 16)));
}

TEST(Gallery, QtWidgetsInTheTheme)
{
    // These are stock Qt widgets, with no kit class involved, so their look comes from the
    // application's style and palette.
    Page page(520);
    auto *field = page.put(new QLineEdit, 0, 0);
    field->setPlaceholderText(QStringLiteral("Search here"));
    field->setFixedWidth(240);
    auto *filled = page.put(new QLineEdit(QStringLiteral("07700 900123")), 0, 1);
    filled->setFixedWidth(200);
    auto *error = page.put(new QLineEdit(QStringLiteral("not a postcode")), 1, 0);
    // The error look is switched on by a dynamic property on an ordinary line edit, set before the
    // page is shown.
    error->setProperty(PosStyle::errorProperty, true);
    error->setFixedWidth(240);
    auto *on = page.put(new QCheckBox(QStringLiteral("Print kitchen tickets")), 2, 0);
    on->setChecked(true);
    page.put(new QCheckBox(QStringLiteral("Print labels")), 2, 1);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedWidth(480);
    // Spans both columns, as its 480 px are wider than either field.
    page.put(divider, 3, 0, 2);
    QMessageBox box;
    box.setText(QStringLiteral("Print failed"));
    box.setInformativeText(
        QStringLiteral("The kitchen printer did not answer. Check that it is on."));
    box.setStandardButtons(QMessageBox::Ok);
    const QImage image = page.save(QStringLiteral("qt_widgets"));
    // show() returns at once, whereas exec() would block the test until someone closed the box.
    // The box is a window of its own, so it gets its own picture.
    box.show();
    QTest::qWait(1);
    kit_test::render(&box).save(kit_test::galleryDir() + QStringLiteral("/qt_message_box.png"));

    const QRect f = page.boxOf(field);
    // Three px below the top edge is inside the border and above the placeholder text.
    EXPECT_EQ(image.pixelColor(f.center().x(), f.top() + 3), PosColors::white);
    const QRect e = page.boxOf(error);
    // The leftmost pixel column is the border, where smoothing blends the red with its
    // surroundings, so the tolerance is 12 here and not an exact match.
    EXPECT_TRUE(kit_test::near(image.pixelColor(e.left(), e.center().y()), PosColors::danger, 12));
    const QRect d = page.boxOf(divider);
    // The line is thin, so it is sampled at its exact centre.
    EXPECT_EQ(image.pixelColor(d.center().x(), d.center().y()), PosColors::surfaceAlt);
}

} // namespace
