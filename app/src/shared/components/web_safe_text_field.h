#pragma once

#include <QLineEdit>

// A plain single-line form field that always keeps focus handling of its own: no validators,
// no completion, text aligned to the start.
class WebSafeTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit WebSafeTextField(const QString &hint = {}, QWidget *parent = nullptr);
};
