/*
 * Sets up a single-line text field with a placeholder, strong focus and left-aligned, vertically
 * centred text.
 */
#include "shared/components/web_safe_text_field.h"

WebSafeTextField::WebSafeTextField(const QString &hint, QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("webSafeTextField"));
    setPlaceholderText(hint);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setEnabled(true);
}
