/*
 * Builds the customer panel from hand-made models and checks what it shows, where things sit, how
 * large the controls are and which callbacks it raises. Two parameterised suites create a fresh
 * view for each model on a regular and a dense layout; a third fixture keeps one view and rebuilds
 * it, to see what survives a new model. All of them pass the view callbacks from a recorder that
 * turns each call into a string, so tests can compare the exact calls and their order. Views are
 * shown and settled before anything is measured, and a tap changes nothing in the model: the test
 * edits the model and rebuilds.
 */
#include "shared/components/customer/pos_customer_view.h"

#include "shared/components/customer/pos_customer_view_parts.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_search_field.h"

#include "customer_test_text.h"
#include "row_name.h"
#include "settled_picture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

using customer_tests::tx;

// These are the window sizes the layout is worked out from. The size of the view itself is set
// separately with resize(), so changing one does not change the other.
const PosLayout kRegular(QSizeF(1280, 900));
const PosLayout kDense(QSizeF(1000, 700));

// QImage::save() does not create folders, so the folder is made before the path is handed out.
QString galleryPath(const QString &file)
{
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/customers");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + file;
}

// Every callback records its name and arguments, so a test sees exactly what a tap raised.
struct Recorder
{
    // Entries stay in the order they were raised. Tests that check several steps clear the list
    // between them.
    QStringList heard;

    // The callbacks keep a pointer to this recorder, so it must stay in place and outlive any view
    // that holds them. With withRepeats false the two repeat callbacks are left empty, which is
    // how a caller says that repeating is not on offer.
    PosCustomerCallbacks callbacks(bool withRepeats = true)
    {
        PosCustomerCallbacks c;
        // Makes a callback for actions without arguments. The inner lambda takes its own copy of
        // the text, because the parameter is gone by the time a tap comes.
        const auto note = [this](const QString &what) { return [this, what] { heard << what; }; };
        c.onBack = note("back");
        c.onSearchChanged = [this](const QString &t) { heard << "search:" + t; };
        c.onSearchSubmitted = [this](const QString &t) { heard << "submit:" + t; };
        c.onResultPick = [this](int i) { heard << QStringLiteral("pick:%1").arg(i); };
        c.onResultsDismiss = note("dismissResults");
        c.onTabChanged = [this](PosCustomerTab t) {
            heard << (t == PosCustomerTab::information ? "tab:information" : "tab:lastOrder");
        };
        c.onFieldChanged = [this](PosCustomerField f, const QString &t) {
            heard << posCustomerFieldName(f) + ":" + t;
        };
        c.onFindAddress = note("findAddress");
        c.onLookupPick = [this](int i) { heard << QStringLiteral("address:%1").arg(i); };
        c.onEnterManually = note("manually");
        c.onLookupDismiss = note("dismissLookup");
        c.onPaste = [this](PosCustomerField f) { heard << "paste:" + posCustomerFieldName(f); };
        c.onToggleMoreFields = note("more");
        if (withRepeats) {
            c.onRepeatLastOrder = note("repeatLast");
            c.onRepeatOrder = [this](int i) { heard << QStringLiteral("repeat:%1").arg(i); };
        }
        c.onCancel = note("cancel");
        c.onSaveOnly = note("saveOnly");
        c.onSaveAndUse = note("saveAndUse");
        return c;
    }
};

// The common starting point: a found customer with statistics and some fields filled in, and with
// no results, address lookup, history or errors set. Cases change their own copy to reach the
// state they need.
PosCustomerModel loadedCustomer()
{
    PosCustomerModel m;
    m.searchText = tx("07700 900123");
    m.searchSummary = tx("Showing Zoë Éclair");
    m.stats = PosCustomerStats { tx("12"), tx("£240.50"), tx("£20.04"), tx("120") };
    m.lastOrderTag = tx("7 Mar");
    m.fieldValues = { { PosCustomerField::fullName, tx("Zoë Éclair") },
        { PosCustomerField::mobile, tx("07700 900123") },
        { PosCustomerField::postCode, tx("M1 1AE") },
        { PosCustomerField::line1, tx("3 Rue Ménard") }, { PosCustomerField::city, tx("Leeds") } };
    return m;
}

// The marker includes the name looked for, so a failed check says which label was absent, and a
// test can also expect the marker to prove that a label does not exist.
QString textOf(const QWidget &view, const QString &name)
{
    const auto *label = view.findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// The texts of every label under the named widget, in tree order, joined by " | ".
std::string textsUnder(const QWidget &view, const QString &name)
{
    QStringList out;
    const auto *root = view.findChild<QWidget *>(name);
    if (!root) {
        return "<missing " + name.toStdString() + ">";
    }
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // Visibility is judged relative to the named widget, so hidden labels inside it are
        // skipped. Empty labels are skipped too, which means a blank text can't be detected
        // through this helper.
        if (label->isVisibleTo(root) && !label->text().isEmpty()) {
            out << label->text();
        }
    }
    return out.join(QStringLiteral(" | ")).toStdString();
}

// The separator must stay the same as in textsUnder(), since the two results are compared as whole
// strings.
std::string joined(const QStringList &texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// Clicks near the top left corner, not in the middle as QTest does by default. A null widget fails
// the test, but the assertion leaves only this helper, so the caller goes on to its next line.
void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, 6));
}

// The name is also used for the picture file, so two cases with the same name would overwrite each
// other's pictures.
struct PictureCase
{
    const char *name;
    std::function<PosCustomerModel()> model;
    std::function<void(const QWidget &)> check;
};

void PrintTo(const PictureCase &row, std::ostream *out)
{
    *out << row.name;
}

// Every control staff can tap on the panel is at least the least touch target both ways, in
// each of its states and on both window classes: the controls under it are listed.
struct TargetsCase
{
    const char *name;
    std::function<PosCustomerModel()> model;
};

void PrintTo(const TargetsCase &row, std::ostream *out)
{
    *out << row.name;
}

class PanelTargets : public ::testing::TestWithParam<TargetsCase>
{
};

// A Tappable counts only while it has an action; without one it is a plain area and may be of any
// size. A new kind of control that derives from none of these classes has to be added here, or the
// size check will pass over it.
bool isControl(QWidget *widget)
{
    if (const auto *area = qobject_cast<pos_customer_parts::Tappable *>(widget)) {
        return area->hasAction();
    }
    return qobject_cast<PosPressable *>(widget) || qobject_cast<QAbstractButton *>(widget)
        || qobject_cast<PosSearchField *>(widget);
}

TEST_P(PanelTargets, EveryVisibleControlIsAFullTouchTarget)
{
    for (const PosLayout &layout : { kRegular, kDense }) {
        // The recorder is declared before the view so that it is destroyed after it.
        Recorder recorder;
        PosCustomerView view(layout, GetParam().model(), recorder.callbacks());
        view.resize(layout.tier() == PosTier::compact ? QSize(760, 640) : QSize(900, 760));
        view.show();
        testing_support::settle(&view);
        // Controls that are too small are collected with their name and size, so one failure lists
        // them all.
        QStringList small;
        int controls = 0;
        for (QWidget *widget : view.findChildren<QWidget *>()) {
            // Children hidden within the view can't be tapped in this state and are left out.
            if (!widget->isVisibleTo(&view) || !isControl(widget)) {
                continue;
            }
            ++controls;
            if (widget->height() < PosLayout::kMinTouchTarget
                || widget->width() < PosLayout::kMinTouchTarget) {
                small << QStringLiteral("%1 %2x%3")
                             .arg(widget->objectName())
                             .arg(widget->width())
                             .arg(widget->height());
            }
        }
        // Guards against an empty pass: if no controls were recognised, the list of small ones
        // would be empty too.
        EXPECT_GT(controls, 3) << layout.toString().toStdString();
        EXPECT_TRUE(small.isEmpty())
            << layout.toString().toStdString() << ": " << small.join(", ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(States, PanelTargets,
    ::testing::Values(TargetsCase { "results",
                          [] {
                              PosCustomerModel m;
                              m.searchText = tx("07700");
                              // The second match has no subtitle, so a row with a single line is
                              // measured as well.
                              m.results = PosCustomerResults { tx("2 matches"),
                                  { { tx("Zoë Éclair"), tx("07700 900123") }, { tx("Åsa"), {} } },
                                  false, {} };
                              return m;
                          } },
        TargetsCase { "loadedCustomer", [] { return loadedCustomer(); } },
        TargetsCase { "moreFields",
            [] {
                PosCustomerModel m = loadedCustomer();
                m.showMoreFields = true;
                return m;
            } },
        TargetsCase { "lastOrder",
            [] {
                PosCustomerModel m = loadedCustomer();
                m.tab = PosCustomerTab::lastOrder;
                m.history = { { tx("7 Mar 2026"), tx("Delivery"), tx("Completed"), tx("£24.50") } };
                return m;
            } },
        TargetsCase { "lookup",
            [] {
                PosCustomerModel m = loadedCustomer();
                // The lookup is laid over a loaded form, so the controls of both are measured in
                // the same pass.
                m.lookup = PosCustomerLookup { tx("Addresses at M1 1AE"),
                    { tx("1 Rue Ménard, Leeds, M1 1AE") }, false, {} };
                return m;
            } }),
    testing_support::rowName);

class PanelPicture : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(PanelPicture, ShowsTheModelRegularAndDense)
{
    const PictureCase &c = GetParam();
    for (const PosLayout &layout : { kRegular, kDense }) {
        Recorder recorder;
        PosCustomerView view(layout, c.model(), recorder.callbacks());
        view.resize(layout.tier() == PosTier::compact ? QSize(760, 640) : QSize(900, 760));
        view.show();
        testing_support::settle(&view);
        // Names the layout in every failure below, including those raised inside the case's own
        // check.
        SCOPED_TRACE(layout.toString().toStdString());
        c.check(view);
        const QImage picture = testing_support::settledPicture(&view);
        // Without a picture the test ends here and the remaining layout is not tried.
        ASSERT_FALSE(picture.isNull());
        // The file name joins the case and the layout, for example lookup_dense.png. The picture
        // is written for people to look at; it is not compared with anything.
        picture.save(
            galleryPath(QStringLiteral("%1_%2.png")
                            .arg(QLatin1String(c.name),
                                layout.tier() == PosTier::compact ? QStringLiteral("dense")
                                                                  : QStringLiteral("regular"))));
        // Filling the boxes from the model must not come back as field or search changes, or
        // merely showing a customer would look like an edit.
        EXPECT_TRUE(recorder.heard.isEmpty())
            << "drawing raised " << recorder.heard.join(", ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelPicture,
    ::testing::Values(
        PictureCase { "results_loading",
            [] {
                PosCustomerModel m;
                m.searchText = tx("07700");
                // The model deliberately holds an old match while loading is true, to show that
                // loading takes precedence over matches.
                m.results = PosCustomerResults { tx("Searching"), { { tx("Old"), {} } }, true, {} };
                return m;
            },
            [](const QWidget &v) {
                EXPECT_EQ(
                    textsUnder(v, "posCustomerResults"), joined({ "SEARCHING", tx("Searching…") }))
                    << "only the spinner row, whatever the matches hold";
                // The old row must not exist at all; a hidden one would still be found by name.
                EXPECT_EQ(v.findChild<QWidget *>("pos-customer-result-0"), nullptr);
            } },
        PictureCase { "results_message",
            [] {
                PosCustomerModel m;
                m.searchText = tx("07");
                // A message takes the place of the matches. The title above it is shown in
                // capitals, although the model holds it in normal case.
                m.results = PosCustomerResults { tx("Keep typing"), {}, false,
                    tx("Keep typing — at least 6 digits of a phone number, or a full postcode") };
                return m;
            },
            [](const QWidget &v) {
                EXPECT_EQ(textsUnder(v, "posCustomerResults"),
                    joined({ "KEEP TYPING",
                        tx("Keep typing — at least 6 digits of a phone number, or a full "
                           "postcode") }));
            } },
        PictureCase { "results_list",
            [] {
                PosCustomerModel m;
                m.searchText = tx("Éclair & Sons #2");
                m.results = PosCustomerResults { tx("2 matches"),
                    { { tx("Zoë Éclair"), tx("07700 900123 · 3 Rue Ménard, M1 1AE") },
                        { tx("Åsa Öberg"), {} } },
                    false, {} };
                return m;
            },
            [](const QWidget &v) {
                EXPECT_EQ(textsUnder(v, "posCustomerResults"),
                    joined({ "2 MATCHES", tx("Zoë Éclair"),
                        tx("07700 900123 · 3 Rue Ménard, M1 1AE"), tx("Åsa Öberg") }));
                const auto *first = v.findChild<QWidget *>("pos-customer-result-0");
                ASSERT_NE(first, nullptr);
                // Title and subtitle are joined with a comma for screen readers. The second row
                // has no subtitle, so its name must be the title alone, with no comma left over.
                EXPECT_EQ(
                    first->accessibleName(), tx("Zoë Éclair, 07700 900123 · 3 Rue Ménard, M1 1AE"));
                EXPECT_EQ(v.findChild<QWidget *>("pos-customer-result-1")->accessibleName(),
                    tx("Åsa Öberg"));
                // A one-line result is still a full touch target.
                EXPECT_GE(v.findChild<QWidget *>("pos-customer-result-1")->height(), 44);
                const auto *search = v.findChild<QWidget *>("pos-customer-search");
                const auto *card = v.findChild<QWidget *>("posCustomerResults");
                // Both points are converted to the view's coordinates. The card has to start at
                // the left edge of the search box and 8 pixels below its bottom edge.
                EXPECT_EQ(
                    card->mapTo(&v, QPoint()), search->mapTo(&v, QPoint(0, search->height() + 8)));
            } },
        PictureCase { "lookup",
            [] {
                PosCustomerModel m = loadedCustomer();
                m.lookup = PosCustomerLookup { tx("Addresses at M1 1AE"),
                    { tx("1 Rue Ménard, Leeds, M1 1AE"), tx("2 Rue Ménard, Leeds, M1 1AE") }, false,
                    {} };
                return m;
            },
            [](const QWidget &v) {
                // The row for entering an address by hand comes after the addresses found, though
                // the model does not list it.
                EXPECT_EQ(textsUnder(v, "posCustomerLookup"),
                    joined({ "ADDRESSES AT M1 1AE", tx("1 Rue Ménard, Leeds, M1 1AE"),
                        tx("2 Rue Ménard, Leeds, M1 1AE"), "Enter address manually" }));
                const auto *card = v.findChild<QWidget *>("posCustomerLookup");
                const auto *postcode = v.findChild<QWidget *>("pos-customer-field-postCode");
                // The card and the postcode box are compared in the view's coordinates, as
                // positions relative to their own parents could not be compared. The card must be
                // as wide as the box and start 8 pixels below it.
                const QPoint cardAt = card->mapTo(&v, QPoint());
                const QPoint inputAt = postcode->mapTo(&v, QPoint());
                EXPECT_EQ(cardAt.x(), inputAt.x()) << "left edge of the right column";
                EXPECT_EQ(cardAt.y(), inputAt.y() + postcode->height() + 8);
                EXPECT_EQ(card->width(), postcode->width());
            } },
        PictureCase { "form_with_errors",
            [] {
                PosCustomerModel m;
                m.fieldValues = { { PosCustomerField::postCode, tx("12345") },
                    { PosCustomerField::line1, tx("Rose Cottage") } };
                // The email error belongs to a field that is shown only with more fields open, and
                // this model leaves them closed. The other three errors belong to fields in view.
                m.fieldErrors = { { PosCustomerField::fullName, tx("Please enter a name") },
                    { PosCustomerField::mobile, tx("Please enter a mobile number") },
                    { PosCustomerField::postCode, tx("Please enter a valid postcode") },
                    { PosCustomerField::email, tx("Hidden while collapsed") } };
                m.formError = tx("Mobile has already been taken\nEmail is invalid");
                m.zoneText = tx("Delivery zone B · £2.50 delivery charge");
                return m;
            },
            [](const QWidget &v) {
                EXPECT_EQ(textOf(v, "posCustomerFormErrorText"),
                    tx("Mobile has already been taken\nEmail is invalid"));
                EXPECT_EQ(textOf(v, "posCustomerError-fullName"), tx("Please enter a name"));
                EXPECT_EQ(
                    textOf(v, "posCustomerError-postCode"), tx("Please enter a valid postcode"));
                EXPECT_EQ(textOf(v, "posCustomerZoneText"),
                    tx("Delivery zone B · £2.50 delivery charge"));
                EXPECT_EQ(v.findChild<QLabel *>("posCustomerError-email"), nullptr)
                    << "an error of a hidden field is not shown";
                // The first address line has a value and no error, so its error label must not
                // exist; the marker from textOf() is the expected result.
                EXPECT_EQ(textOf(v, "posCustomerError-line1"), "<missing posCustomerError-line1>");
                EXPECT_EQ(
                    v.findChild<PosButton *>("posCustomerMoreFields")->label(), "More fields");
                EXPECT_EQ(v.findChild<QWidget *>("posCustomerPaste-mobile")->accessibleName(),
                    "Paste into Mobile");
                EXPECT_EQ(v.findChild<QLineEdit *>("pos-customer-field-line2")->placeholderText(),
                    "Flat, floor, building");
            } },
        PictureCase { "more_fields",
            [] {
                // Only two of the five extra fields get a value, so both a filled and an empty box
                // are checked.
                PosCustomerModel m = loadedCustomer();
                m.showMoreFields = true;
                m.fieldValues.insert(PosCustomerField::email, tx("zoe@example.com"));
                m.fieldValues.insert(PosCustomerField::instructions, tx("Ring twice — side door"));
                return m;
            },
            [](const QWidget &v) {
                EXPECT_EQ(
                    v.findChild<PosButton *>("posCustomerMoreFields")->label(), "Fewer fields");
                // isVisible() also needs every parent to be shown, so this proves the extra fields
                // are really on screen and not just created.
                for (const char *name : { "home", "other", "email", "company", "instructions" }) {
                    EXPECT_TRUE(v.findChild<QWidget *>(QStringLiteral("pos-customer-field-") + name)
                                    ->isVisible())
                        << name;
                }
                EXPECT_EQ(v.findChild<QLineEdit *>("pos-customer-field-instructions")->text(),
                    tx("Ring twice — side door"));
                EXPECT_EQ(v.findChild<QLineEdit *>("pos-customer-field-company")->text(), "");
                EXPECT_EQ(textOf(v, "posCustomerSummary"), tx("Showing Zoë Éclair"));
                EXPECT_EQ(textOf(v, "posCustomerStatLifetime"), tx("£240.50"));
                // The star is added by the view; the model holds only "120".
                EXPECT_EQ(textOf(v, "posCustomerStatLoyalty"), tx("★ 120"));
                EXPECT_EQ(textOf(v, "posCustomerTabLastOrderTag"), tx("7 Mar"));
            } },
        PictureCase { "history",
            [] {
                PosCustomerModel m = loadedCustomer();
                m.tab = PosCustomerTab::lastOrder;
                // Rows are numbered from 0, so the check on row 1 reads the second order. Its
                // texts must come in the same order as the headings.
                m.history = { { tx("7 Mar 2026"), tx("Delivery"), tx("Completed"), tx("£24.50") },
                    { tx("1 Feb 2026"), tx("Table A4"), tx("Paid"), tx("£0.00") } };
                return m;
            },
            [](const QWidget &v) {
                EXPECT_EQ(textsUnder(v, "posCustomerHistoryRow-1"),
                    joined({ tx("1 Feb 2026"), tx("Table A4"), tx("Paid"), tx("£0.00") }));
                EXPECT_EQ(textsUnder(v, "posCustomerHistoryHead"),
                    joined({ "DATE", "TYPE", "STATUS", "TOTAL" }));
                // On this tab the form is not built at all, so code that looks up a form widget
                // must expect null here.
                EXPECT_EQ(v.findChild<QWidget *>("posCustomerFormScroll"), nullptr);
                // The chosen tab is also told to screen readers, through the accessible
                // description.
                EXPECT_EQ(
                    v.findChild<QWidget *>("posCustomerTabLastOrder")->accessibleDescription(),
                    "selected");
            } },
        PictureCase { "saving",
            [] {
                PosCustomerModel m = loadedCustomer();
                m.saving = true;
                return m;
            },
            [](const QWidget &v) {
                // During a save, cancel and repeat can't be pressed. The two save buttons must be
                // blocked as well and also show that they are loading, which guards against a
                // second save.
                for (const char *name : { "posCustomerCancel", "posCustomerRepeatLastOrder" }) {
                    EXPECT_FALSE(v.findChild<PosButton *>(name)->canPress()) << name;
                }
                for (const char *name : { "posCustomerSaveOnly", "posCustomerSaveAndUse" }) {
                    EXPECT_TRUE(v.findChild<PosButton *>(name)->isLoading()) << name;
                    EXPECT_FALSE(v.findChild<PosButton *>(name)->canPress()) << name;
                }
            } }),
    testing_support::rowName);

class PanelView : public ::testing::Test
{
protected:
    // Makes a new view and drops any earlier one. The window is 900 by 760 whatever layout is
    // passed, so the layout alone decides the arrangement.
    void show(PosCustomerModel model, const PosLayout &layout = kRegular, bool withRepeats = true)
    {
        view = std::make_unique<PosCustomerView>(
            layout, std::move(model), recorder.callbacks(withRepeats));
        view->resize(900, 760);
        view->show();
        testing_support::settle(view.get());
    }
    // Gives the same view a new model. It passes the full set of callbacks each time, so a test
    // that began without repeats has them from here on. Replaced widgets are deleted at once,
    // since child() could otherwise still find an old widget by its name.
    void rebuild(PosCustomerModel model, const PosLayout &layout = kRegular)
    {
        view->rebuild(layout, std::move(model), recorder.callbacks());
        // The replaced widgets go as the event loop turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing_support::settle(view.get());
    }
    // Gives null if there is no such child or it is of another type.
    template<typename T = QWidget> T *child(const char *name) const
    {
        return view->findChild<T *>(QLatin1String(name));
    }

    // Declared before the view so that it is destroyed after it, as the view's callbacks point
    // here.
    Recorder recorder;
    std::unique_ptr<PosCustomerView> view;
};

TEST_F(PanelView, RebuildingWithTheTypedTextKeepsTheCursorAndAChangedValueMovesItToTheEnd)
{
    PosCustomerModel model = loadedCustomer();
    show(model);
    // The pointer is kept through the rebuilds to prove that the box itself is reused and not
    // replaced by a new one.
    QLineEdit *name = view->fieldInput(PosCustomerField::fullName);
    view->activateWindow();
    // A widget has keyboard focus only while its window is active, so the focus check further down
    // depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    name->setFocus();
    name->setCursorPosition(2);
    // The event has no key code and carries only the text, which is enough for the box to insert
    // it. With the cursor at 2 the letter lands after "Zo", giving "Zoéë Éclair" and cursor
    // position 3.
    QKeyEvent accented(QEvent::KeyPress, 0, Qt::NoModifier, tx("é"));
    QApplication::sendEvent(name, &accented);
    EXPECT_EQ(recorder.heard.last(), tx("fullName:Zoéë Éclair"));
    ASSERT_EQ(name->cursorPosition(), 3);
    // Taken after the typing, so that what follows counts only the texts the view itself writes
    // into its boxes.
    const quint64 writes = view->textWrites();

    // The model now says what the box already holds. Writing it again would move the cursor to the
    // end in the middle of typing, so the number of writes must not change.
    model.fieldValues[PosCustomerField::fullName] = tx("Zoéë Éclair"); // what the operator typed
    rebuild(model);
    EXPECT_EQ(name->cursorPosition(), 3) << "the operator's cursor stays";
    EXPECT_EQ(view->textWrites(), writes);
    EXPECT_EQ(view->fieldInput(PosCustomerField::fullName), name) << "the same box survives";
    EXPECT_TRUE(name->hasFocus());

    model.fieldValues[PosCustomerField::fullName] = tx("Åsa Öberg"); // another customer picked
    // A field absent from the map must be cleared, or the earlier customer's city would stay in
    // the form.
    model.fieldValues.remove(PosCustomerField::city);
    const int heardBefore = int(recorder.heard.size());
    rebuild(model);
    EXPECT_EQ(name->text(), tx("Åsa Öberg"));
    // The new name has 9 characters, so the cursor stands at its end.
    EXPECT_EQ(name->cursorPosition(), 9);
    EXPECT_FALSE(name->hasSelectedText());
    EXPECT_EQ(view->fieldInput(PosCustomerField::city)->text(), "");
    // Just the name and the city differ from the last model, hence two writes; the unchanged boxes
    // are left alone.
    EXPECT_EQ(view->textWrites(), writes + 2);
    EXPECT_EQ(recorder.heard.size(), heardBefore) << "a rebuild raises no field change";
}

TEST_F(PanelView, TapsRaiseTheirOwnCallbackOnly)
{
    PosCustomerModel model = loadedCustomer();
    model.results = PosCustomerResults { tx("2 matches"),
        { { tx("Zoë"), tx("07700") }, { tx("Bob"), {} } }, false, {} };
    show(model);
    tap(child("pos-customer-result-1"));
    EXPECT_EQ(recorder.heard, QStringList { "pick:1" });
    recorder.heard.clear();
    // A point near the bottom right of the 900 by 760 view, away from the results card, counts as
    // a tap outside.
    QTest::mouseClick(child("posCustomerResultsLayer"), Qt::LeftButton, {}, QPoint(850, 700));
    EXPECT_EQ(recorder.heard, QStringList { "dismissResults" });
    recorder.heard.clear();
    tap(child("posCustomerResultsTitle"));
    EXPECT_TRUE(recorder.heard.isEmpty()) << "the popover's own header is not outside it";

    // The results stay open but are now loading, so the same popover shows its spinner row.
    model.results->loading = true;
    rebuild(model);
    tap(child("posCustomerResultsLoading"));
    EXPECT_TRUE(recorder.heard.isEmpty()) << "the spinner row reacts to nothing";

    // The results are closed before the lookup opens, so only one popover is tested at a time.
    model.results.reset();
    model.lookup = PosCustomerLookup { tx("M1 1AE"), {}, false, {} };
    rebuild(model);
    EXPECT_EQ(
        textsUnder(*view, "posCustomerLookup"), joined({ "M1 1AE", "Enter address manually" }));
    // Counts direct children only, as the labels inside the row would raise the number. With no
    // addresses there is just the row for manual entry.
    EXPECT_EQ(child("posCustomerLookupRows")
                  ->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)
                  .size(),
        1)
        << "the only row has no divider above it";
    // Each tap must add exactly one entry, in this order. No tap alters the model, so the lookup
    // stays open and all the buttons remain in place to the end.
    tap(child("posCustomerEnterManually"));
    tap(child("pos-customer-find-address"));
    tap(child("posCustomerPaste-mobile"));
    tap(child("posCustomerMoreFields"));
    tap(child("posCustomerTabInformation"));
    tap(child("posCustomerTabLastOrder"));
    tap(child("posCustomerBack"));
    tap(child("posCustomerCancel"));
    tap(child("posCustomerSaveOnly"));
    tap(child("posCustomerSaveAndUse"));
    tap(child("posCustomerRepeatLastOrder"));
    EXPECT_EQ(recorder.heard,
        (QStringList { "manually", "findAddress", "paste:mobile", "more", "tab:information",
            "tab:lastOrder", "back", "cancel", "saveOnly", "saveAndUse", "repeatLast" }));

    recorder.heard.clear();
    // The digit goes to the end of the text already in the box, "07700 900123". Typing raises a
    // change with the whole new text, and Return submits that same text.
    QTest::keyClicks(view->searchField()->lineEdit(), "9");
    QTest::keyClick(view->searchField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(recorder.heard, (QStringList { "search:07700 9001239", "submit:07700 9001239" }));
}

TEST_F(PanelView, AbsentRepeatActionsDisableTheirButtonsAndTheFooterHeightFollowsTheWindow)
{
    PosCustomerModel model = loadedCustomer();
    model.tab = PosCustomerTab::lastOrder;
    model.history = { { tx("7 Mar 2026"), tx("Delivery"), tx("Completed"), tx("£24.50") } };
    // The footer's height changes at a window height of 800: at 800 the buttons are 56 high, at
    // 799 they are 48. Passing false leaves out the repeat callbacks, which must disable both
    // kinds of repeat button.
    show(model, PosLayout(QSizeF(1280, 800)), false);
    EXPECT_FALSE(child<PosButton>("posCustomerRepeatLastOrder")->isEnabled());
    EXPECT_FALSE(child<PosButton>("posCustomerRepeatOrder-0")->isEnabled());
    EXPECT_EQ(child("posCustomerSaveOnly")->height(), 56);

    // This rebuild changes three things at once: saving starts, the window is one pixel lower and
    // the repeat callbacks are back. The history row's button must therefore be usable, although
    // the footer's repeat button is blocked during a save.
    model.saving = true;
    rebuild(model, PosLayout(QSizeF(1280, 799)));
    EXPECT_EQ(child("posCustomerSaveOnly")->height(), 48);
    EXPECT_TRUE(child<PosButton>("posCustomerRepeatOrder-0")->isEnabled())
        << "saving leaves a history row's repeat alone";
    tap(child("posCustomerRepeatOrder-0"));
    EXPECT_EQ(recorder.heard, QStringList { "repeat:0" });

    // An empty history shows a message in place of the rows.
    model.history.clear();
    rebuild(model);
    EXPECT_EQ(textOf(*view, "posCustomerNoHistory"), "No previous orders");
}

TEST_F(PanelView, TheCompactTierPutsTheStatsBesideTheTabsAndKeepsTheSearchNarrow)
{
    show(loadedCustomer(), kDense);
    // The compact tier is held to an exact width of 240, while the regular tier below only has an
    // upper limit of 320.
    EXPECT_EQ(view->searchField()->width(), 240);
    const QWidget *stats = child("posCustomerStats");
    const QWidget *tabs = child("posCustomerTabs");
    ASSERT_NE(stats, nullptr);
    // Sharing a parent and not starting above the tabs is what shows that the statistics have
    // moved down to the tab row.
    EXPECT_EQ(stats->parentWidget(), tabs->parentWidget());
    EXPECT_GE(stats->mapTo(view.get(), QPoint()).y(), tabs->mapTo(view.get(), QPoint()).y());

    // The same view changes tier, so the statistics have to move back above the tabs, not merely
    // start there in a new view.
    rebuild(loadedCustomer(), kRegular);
    EXPECT_LE(view->searchField()->width(), 320);
    EXPECT_LT(child("posCustomerStats")->mapTo(view.get(), QPoint()).y(),
        child("posCustomerTabs")->mapTo(view.get(), QPoint()).y())
        << "on the regular tier the stats share the search row";
}

} // namespace
