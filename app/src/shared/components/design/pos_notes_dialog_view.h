#pragma once

#include "shared/components/pos_dialog.h"

#include <QStringList>

class QPlainTextEdit;
class QTextDocument;

// The note editor: quick-note chips over a multi-line field, with Cancel and Save note.
class PosNotesDialogView : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 460;

    // document: the note being edited, owned by the caller.
    PosNotesDialogView(const QString &title, const QString &hint, QTextDocument *document,
        std::function<void()> onCancel, std::function<void()> onSave, const QStringList &quickNotes,
        QWidget *parent = nullptr);

    // The note after tapping a quick note: trailing white space dropped, then ", " and the
    // quick note, or the quick note alone when nothing is left.
    static QString withQuickNote(const QString &current, const QString &quickNote);

    QPlainTextEdit *field() const { return m_field; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_field;
};
