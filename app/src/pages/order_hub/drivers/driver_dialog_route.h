#pragma once

#include <QCoroTask>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

// What the drivers' dialogs share: how they are shown and how they load.
namespace driver_dialogs {

// Closes the dialog with a value, or with none.
using Close = std::function<void(std::optional<QVariant>)>;

// Shows the view `make` builds as a modal dialog over the context's window, which a tap outside
// closes with none; the view closes it through the action it is given.
QCoro::Task<std::optional<QVariant>> showClosable(
    QWidget *context, std::function<QWidget *(Close)> make);

// Awaits two reads already under way; their results go to the outputs and the first failure to
// `failure` (left empty when both read). The other read is still awaited.
template<class A, class B>
QCoro::Task<void> awaitBoth(
    QCoro::Task<A> first, QCoro::Task<B> second, A *a, B *b, std::exception_ptr *failure)
{
    try {
        *a = co_await std::move(first);
    } catch (...) {
        *failure = std::current_exception();
    }
    try {
        *b = co_await std::move(second);
    } catch (...) {
        if (!*failure) {
            *failure = std::current_exception();
        }
    }
}

} // namespace driver_dialogs
