/*
 * Drives the note and clear-order dialogs as a user would and checks the answer each flow gives
 * back. A DialogRun starts the flow's task on the test window, finds the dialog's widgets by
 * object name and stores the answer once the task ends. The order in a test is start, find, press,
 * finish, and only then is the answer read.
 */
#include "shared/components/order_details/order_details_flows.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_notes_dialog_view.h"
#include "shared/components/pos_dialog.h"

#include "await.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs a dialog flow on a terminal-sized window and keeps its answer when it ends.
template<typename T> class DialogRun
{
public:
    explicit DialogRun(QWidget *window)
        : m_window(window)
    { }

    // The continuation writes into this object, so the run has to stay alive until the flow has
    // ended.
    void start(QCoro::Task<T> task)
    {
        QCoro::connect(std::move(task), m_window, [this](T value) {
            answer = std::move(value);
            done = true;
        });
    }
    // Polls because the dialog may not be in the window's tree straight after start. The result is
    // null if the widget never turns up, so check it before use where a clear failure matters.
    template<typename W> W *find(const QString &name) const
    {
        W *found = nullptr;
        testing_support::waitUntil([&] {
            found = m_window->findChild<W *>(name);
            return found != nullptr;
        });
        return found;
    }
    bool finish()
    {
        return testing_support::waitUntil([this] { return done; });
    }

    // For a note, T is itself optional: an empty outer value means the flow has not answered, an
    // empty inner one means it was cancelled.
    std::optional<T> answer;
    bool done = false;

private:
    QWidget *m_window;
};

class DialogFlowsTest : public ::testing::Test
{
protected:
    DialogFlowsTest()
    {
        window.resize(1280, 800);
        window.show();
    }
    QWidget window;
};

// Each quick note is appended to what the field holds, with a comma and a space between: "No
// salt", then "No salt, Well done". The padded "  back door  " must come back with its spaces, so
// saving does not trim.
TEST_F(DialogFlowsTest, QuickNotesJoinAndTheTextIsSavedAsTyped)
{
    DialogRun<std::optional<QString>> run(&window);
    run.start(order_details_flows::editNote(&window, QStringLiteral("Order note"), std::nullopt));
    auto *field = run.find<QPlainTextEdit>(QStringLiteral("noteField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), QString());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Add a note for the kitchen or the driver"));

    run.find<PosPressable>(QStringLiteral("quickNote_0"))->press();
    run.find<PosPressable>(QStringLiteral("quickNote_1"))->press();
    EXPECT_EQ(field->toPlainText(), QStringLiteral("No salt, Well done"));
    field->setPlainText(QStringLiteral("  back door  "));
    run.find<PosPressable>(QStringLiteral("notesSave"))->press();
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.answer, std::optional<QString>(QStringLiteral("  back door  ")));
}

TEST_F(DialogFlowsTest, EmptySavedNoteIsAnEmptyTextAndCancelIsNothing)
{
    DialogRun<std::optional<QString>> save(&window);
    save.start(order_details_flows::editNote(
        &window, QStringLiteral("Note for Margherita"), QStringLiteral("Extra basil")));
    auto *field = save.find<QPlainTextEdit>(QStringLiteral("noteField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Extra basil"));
    field->clear();
    save.find<PosPressable>(QStringLiteral("notesSave"))->press();
    ASSERT_TRUE(save.finish());
    // An inner nullopt would not compare equal to an empty text, so this tells a saved empty note
    // from a cancelled one.
    EXPECT_EQ(save.answer, std::optional<QString>(QString()));

    DialogRun<std::optional<QString>> cancel(&window);
    cancel.start(order_details_flows::editNote(&window, QStringLiteral("Order note"), {}));
    cancel.find<PosPressable>(QStringLiteral("notesCancel"))->press();
    ASSERT_TRUE(cancel.finish());
    // Checked before the dereference below, since only the outer value shows that the flow
    // answered at all.
    ASSERT_TRUE(cancel.answer.has_value());
    EXPECT_EQ(*cancel.answer, std::nullopt);
}

TEST_F(DialogFlowsTest, ClearAsksAboutItemsAndOnlyClearOrderConfirms)
{
    DialogRun<bool> keep(&window);
    keep.start(order_details_flows::confirmClear(&window, 3, QStringLiteral("Ann Lee")));
    auto *body = keep.find<QLabel>(QStringLiteral("clearOrderBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(),
        QStringLiteral("3 items and the customer will be removed. This can't be undone."));
    keep.find<PosPressable>(QStringLiteral("clearOrderKeep"))->press();
    ASSERT_TRUE(keep.finish());
    // Compares equal only when an answer is present and false; a flow that never answered would
    // fail here.
    EXPECT_EQ(keep.answer, false);

    DialogRun<bool> clear(&window);
    // The second run leaves by the other button, with one item and no customer name.
    clear.start(order_details_flows::confirmClear(&window, 1, QString()));
    auto *confirm = clear.find<PosButton>(QStringLiteral("clearOrderConfirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->kind(), PosButtonKind::danger);
    confirm->press();
    ASSERT_TRUE(clear.finish());
    EXPECT_EQ(clear.answer, true);
}

} // namespace
