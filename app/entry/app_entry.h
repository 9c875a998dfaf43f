#pragma once
// The one symbol the host program resolves in data/libapp.so. The host creates the window and
// hands it over with the program's arguments and its method messenger; the application builds
// its screens into the window and returns 0, or a non-zero code after printing why it could not
// start.

class QWidget;
class MethodMessenger;

#define POS_APP_ENTRY_SYMBOL "orvanta_app_main"

extern "C" {

struct PosAppStart
{
    QWidget *window;
    // The program's arguments without the program name, in order, as UTF-8 texts.
    int argumentCount;
    const char *const *arguments;
    // Channels to the host; outlives the application's screens.
    MethodMessenger *messenger;
};

using PosAppEntryFn = int (*)(const PosAppStart *start);
}
