/*
 * Keeps the arguments and an unowned messenger pointer in one function-local static; until set()
 * is called, readers get an empty list and null.
 */
#include "utils/host_link.h"

namespace host_link {
namespace {

struct Link
{
    QStringList arguments;
    MethodMessenger *messenger = nullptr;
};

Link &link()
{
    static Link l;
    return l;
}

} // namespace

void set(QStringList arguments, MethodMessenger *messenger)
{
    link().arguments = std::move(arguments);
    link().messenger = messenger;
}

const QStringList &arguments()
{
    return link().arguments;
}

MethodMessenger *messenger()
{
    return link().messenger;
}

} // namespace host_link
