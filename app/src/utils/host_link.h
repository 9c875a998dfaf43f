#pragma once

#include <QStringList>

class MethodMessenger;

// What the host program handed to the application when it started it: the program's arguments
// (without the program name, in order) and the messenger of the channels to the host. Without a
// host (tests, tools) there are no arguments and no messenger.
namespace host_link {

void set(QStringList arguments, MethodMessenger *messenger);
const QStringList &arguments();
MethodMessenger *messenger();

} // namespace host_link
