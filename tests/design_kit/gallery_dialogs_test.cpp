// Pictures of the keypads, PIN pad and dialogs under build/gallery/, with a few sampled checks.
#include "kit_test_env.h"

#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_notes_dialog_view.h"
#include "shared/components/design/pos_pin_pad_view.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// palette() returns a const reference, so a copy is changed and set back. The Window role is the
// colour that the automatic background fill paints with. The same pointer is returned and
// ownership stays with the caller.
QWidget *pageWithBackground(QWidget *page)
{
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, PosColors::surface);
    page->setPalette(p);
    return page;
}

// The size is settled before the widget is shown, and the short wait lets pending layout and show
// events run; drawing earlier could catch children at stale positions. The picture is named after
// the given name.
QImage showAndSave(QWidget *w, const QString &name)
{
    w->adjustSize();
    w->show();
    QTest::qWait(1);
    const QImage image = kit_test::render(w);
    image.save(kit_test::galleryDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

TEST(GalleryDialogs, KeypadKindsAndDots)
{
    QWidget page;
    pageWithBackground(&page);
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(16, 16, 16, 16);
    auto *pad = new PosKeypad;
    pad->setFixedWidth(520);
    const auto key = [](const QString &label, PosKeyKind kind, bool live) {
        PosKey k;
        k.label = label;
        k.kind = kind;
        // A key counts as live only through its tap action. With live false onTap stays empty, and
        // the key is drawn in the grey that is sampled below for "9".
        if (live) {
            k.onTap = [] {};
        }
        return k;
    };
    PosKey icon;
    icon.icon = PosIcon::backspace;
    icon.kind = PosKeyKind::action;
    // The key has an icon and no label, so this supplies the words for it.
    icon.semanticLabel = QStringLiteral("Backspace");
    icon.onTap = [] {};
    PosKey stacked = key(QStringLiteral("Exact"), PosKeyKind::accent, true);
    stacked.icon = PosIcon::check;
    // The rows have four, four and three keys. keyAt(row, column) counts from zero, so the checks
    // below refer to "£5" at (1, 0), "9" at (0, 2) and the blank at (2, 0).
    pad->setRows({ { key("7", PosKeyKind::digit, true), key("8", PosKeyKind::digit, true),
                       key("9", PosKeyKind::digit, false), icon },
        { key("£5", PosKeyKind::quick, true), key("£10", PosKeyKind::pad, true), stacked,
            key("Pay", PosKeyKind::primaryOutline, true) },
        { key("", PosKeyKind::blank, false), key("0", PosKeyKind::digit, true),
            key("00", PosKeyKind::action, false) } });
    column->addWidget(pad);
    auto *dotsRow = new QHBoxLayout;
    // Three rows of four dots: none filled, two filled, and three filled in the error state.
    auto *empty = new PosPinDots(4, 14);
    auto *some = new PosPinDots(4, 14);
    some->setFilled(2);
    auto *error = new PosPinDots(4, 14);
    error->setFilled(3);
    error->setError(true);
    dotsRow->addWidget(empty);
    dotsRow->addWidget(some);
    dotsRow->addWidget(error);
    dotsRow->addStretch();
    column->addLayout(dotsRow);

    const QImage image = showAndSave(&page, QStringLiteral("keypad"));
    // The picture covers the whole page while keys are placed inside the pad, so their corners are
    // mapped to page coordinates first. Sampling 6 px from the left edge at mid height avoids both
    // the rounded corner and the centred label.
    const QRect quick = QRect(pad->keyAt(1, 0)->mapTo(&page, QPoint()), pad->keyAt(1, 0)->size());
    EXPECT_EQ(image.pixelColor(quick.left() + 6, quick.center().y()), PosColors::primarySoft);
    const QRect off = QRect(pad->keyAt(0, 2)->mapTo(&page, QPoint()), pad->keyAt(0, 2)->size());
    // The constant is opaque ARGB: alpha FF, then E6, E9 and EE.
    EXPECT_EQ(image.pixelColor(off.left() + 6, off.center().y()).rgba(), 0xFFE6E9EEu);
    const QRect blank = QRect(pad->keyAt(2, 0)->mapTo(&page, QPoint()), pad->keyAt(2, 0)->size());
    // A blank key paints nothing, so even its centre shows the page colour.
    EXPECT_EQ(image.pixelColor(blank.center()), PosColors::surface);
}

TEST(GalleryDialogs, PinPad)
{
    QWidget page;
    pageWithBackground(&page);
    auto *row = new QHBoxLayout(&page);
    row->setContentsMargins(16, 16, 16, 16);
    // The three pads differ in state only: two digits entered, four digits being checked, and four
    // digits refused with an error text.
    auto *idle = new PosPinPadView;
    idle->setMessage(QStringLiteral("A manager must approve this refund."));
    idle->setFilled(2);
    auto *checking = new PosPinPadView;
    checking->setMessage(QStringLiteral("A manager must approve this refund."));
    checking->setFilled(4);
    checking->setChecking(true);
    auto *wrong = new PosPinPadView;
    wrong->setMessage(QStringLiteral("A manager must approve this refund."));
    wrong->setFilled(4);
    wrong->setError(QStringLiteral("Wrong PIN. Try again."));
    row->addWidget(idle);
    row->addWidget(checking);
    row->addWidget(wrong);
    const QImage image = showAndSave(&page, QStringLiteral("pin_pad"));
    EXPECT_EQ(idle->width(), 380);
    // The point is given in the pad's own coordinates, 20 px in and 4 px down, past the rounded
    // corner and above the content.
    const QPoint corner = idle->mapTo(&page, QPoint(20, 4));
    EXPECT_EQ(image.pixelColor(corner), PosColors::white);
}

TEST(GalleryDialogs, DialogsOverTheBarrier)
{
    QWidget window;
    pageWithBackground(&window);
    // The window has no layout to size it, so it gets a fixed size that leaves barrier visible
    // around the 460 px dialog.
    window.resize(1024, 700);
    auto *route = new PosDialogRoute(&window, true);
    auto *content = new QLabel(
        QStringLiteral("Close the order as part-paid? The balance stays on the order."));
    content->setWordWrap(true);
    route->setView(new PosDialog(QStringLiteral("Close part-paid"), content, 460, std::nullopt,
        { new PosDialogButton(false, QStringLiteral("Cancel"), [] {}),
            new PosDialogButton(true, QStringLiteral("Close order"), [] {}) }));
    window.show();
    route->show();
    QTest::qWait(1);
    const QImage image = kit_test::render(&window);
    image.save(kit_test::galleryDir() + QStringLiteral("/dialog.png"));
    // The barrier is ink at 45 % over the page background.
    QColor barrier = PosColors::ink;
    // Blends one colour channel. For example, a top value of 20 over 240 gives 9 + 132 = 141.
    const auto mix = [](int top, int under) { return qRound(top * 0.45 + under * 0.55); };
    const QColor expected(mix(barrier.red(), PosColors::surface.red()),
        mix(barrier.green(), PosColors::surface.green()),
        mix(barrier.blue(), PosColors::surface.blue()));
    // The corner point is well away from the dialog. A tolerance of 2 absorbs the rounding of the
    // blend, and the colour's name is printed on failure.
    EXPECT_TRUE(kit_test::near(image.pixelColor(4, 4), expected, 2))
        << image.pixelColor(4, 4).name().toStdString();
    // Eight px below the dialog's top edge, at its middle, lies plain dialog background above the
    // title.
    EXPECT_EQ(image.pixelColor(
                  route->view()->geometry().center().x(), route->view()->geometry().top() + 8),
        PosColors::white);

    // The view receives a pointer to this document, so the document is declared first and outlives
    // it.
    QTextDocument note;
    note.setPlainText(QStringLiteral("No onions"));
    PosNotesDialogView notes(
        QStringLiteral("Order note"), QStringLiteral("Add a note for the kitchen or the driver"),
        &note, [] {}, [] {},
        { QStringLiteral("No salt"), QStringLiteral("Well done"), QStringLiteral("Allergy"),
            QStringLiteral("Cut in half") });
    showAndSave(&notes, QStringLiteral("notes_dialog"));
    EXPECT_EQ(notes.width(), 460);
}

} // namespace
