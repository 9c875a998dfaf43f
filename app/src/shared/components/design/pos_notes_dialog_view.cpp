/*
 * Builds a note editor inside the dialog shell: quick-note chips above a plain text field, with
 * Cancel and Save buttons. A helper prepares the buttons and an empty body for the base class, and
 * the constructor then fills that body. A chip tap rewrites the field through withQuickNote. The
 * save callback carries no text, so the caller reads the note from its own document, which the
 * field edits in place, or from the field.
 */
#include "shared/components/design/pos_notes_dialog_view.h"

#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_flow_box.h"
#include "theme/pos_text.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
constexpr qreal kChipHeight = 32;
constexpr int kFieldHeight = 96;
constexpr int kChipGap = 8;

// Runs while the base class is still being initialised, so it stands outside the class and uses
// none of its members.
PosDialogShellInputs notesInputs(
    const QString &title, std::function<void()> onCancel, std::function<void()> onSave)
{
    PosDialogShellInputs in;
    in.title = title;
    in.width = PosNotesDialogView::kWidth;
    in.insets = QMarginsF(24, 20, 24, 20);
    auto *cancel = new PosButton(QObject::tr("Cancel"), PosButtonKind::outline, PosButtonSize::lg);
    cancel->setObjectName(QStringLiteral("notesCancel"));
    QObject::connect(cancel, &PosPressable::clicked, cancel, [onCancel] {
        // Calling an empty std::function throws, so a missing callback makes the button do
        // nothing.
        if (onCancel) {
            onCancel();
        }
    });
    auto *save = new PosButton(QObject::tr("Save note"), PosButtonKind::primary, PosButtonSize::lg);
    save->setObjectName(QStringLiteral("notesSave"));
    QObject::connect(save, &PosPressable::clicked, save, [onSave] {
        if (onSave) {
            onSave();
        }
    });
    in.actions = { cancel, save };
    in.body = new QWidget;
    return in;
}
} // namespace

PosNotesDialogView::PosNotesDialogView(const QString &title, const QString &hint,
    QTextDocument *document, std::function<void()> onCancel, std::function<void()> onSave,
    const QStringList &quickNotes, QWidget *parent)
    : PosDialogShell(notesInputs(title, std::move(onCancel), std::move(onSave)), parent)
    , m_field(new QPlainTextEdit)
{
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *flow = new PosFlowBox(kChipGap, body());
    for (int i = 0; i < quickNotes.size(); ++i) {
        const QString note = quickNotes[i];
        auto *chip = new PosChip(note, PosChipTone::neutral, kChipHeight, flow);
        chip->setObjectName(QStringLiteral("quickNote_%1").arg(i));
        chip->setPressable(true);
        connect(chip, &PosPressable::clicked, this, [this, note] {
            // Replacing the whole text puts the cursor back at the start; it is then moved to the
            // end so typing continues after the added note.
            m_field->setPlainText(withQuickNote(m_field->toPlainText(), note));
            m_field->moveCursor(QTextCursor::End);
        });
        flow->add(chip);
    }
    column->addWidget(flow);
    m_field->setParent(body());
    m_field->setObjectName(QStringLiteral("noteField"));
    if (document != nullptr) {
        // A plain text field only shows documents laid out as plain text.
        if (qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout()) == nullptr) {
            // Has to happen before setDocument, which refuses a document with another kind of
            // layout. The document becomes the new layout's parent.
            document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        }
        m_field->setDocument(document);
    }
    m_field->setPlaceholderText(hint);
    m_field->setFixedHeight(kFieldHeight);
    m_field->setFont(PosText::label().withWeight(400).font());
    column->addWidget(m_field);
}

QString PosNotesDialogView::withQuickNote(const QString &current, const QString &quickNote)
{
    QString text = current;
    // "no onions  " with "extra hot" becomes "no onions, extra hot", while a note of blanks alone
    // becomes just "extra hot".
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text.isEmpty() ? quickNote : text + QStringLiteral(", ") + quickNote;
}

void PosNotesDialogView::showEvent(QShowEvent *event)
{
    PosDialogShell::showEvent(event);
    // Done after the base class has handled the event, so the field ends up with the focus and
    // typing can start at once.
    m_field->setFocus(Qt::OtherFocusReason);
}
