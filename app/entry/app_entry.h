#pragma once
// The one symbol the host program resolves in data/libapp.so. The host creates the window and
// hands it over; the application builds its screens into it and returns 0, or a non-zero code
// after printing why it could not start.

class QWidget;

#define POS_APP_ENTRY_SYMBOL "orvanta_app_main"

extern "C" {
using PosAppEntryFn = int (*)(QWidget *window);
}
