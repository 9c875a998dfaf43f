#pragma once

#include "shared/ports/screen_ui_port.h"

#include <QCoroTask>

class QWidget;

// The shell's side of what every screen's port asks, shown over the screen's widget: a view that
// implements its port forwards these here rather than building its own toasts and questions.
namespace screen_shell {
void toast(const QWidget *context, const ScreenNotice &notice);
// As toast, for as long as the shell keeps a notice of its tone; the notice's time is not used.
void toastForItsTone(const QWidget *context, const ScreenNotice &notice);
// A two-button dialog over the context's window: true for the confirming button only.
QCoro::Task<bool> confirm(QWidget *context, ScreenQuestion question);
} // namespace screen_shell
