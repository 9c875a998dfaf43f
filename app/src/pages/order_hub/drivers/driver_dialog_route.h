#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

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

// Shows the dialog `make` builds, handing it `answer` to close with its value and `dismiss` to
// close without one; none when dismissed or tapped away.
template<class T>
QCoro::Task<std::optional<T>> showForAnswer(QWidget *context,
    std::function<QWidget *(std::function<void(T)> answer, std::function<void()> dismiss)> make)
{
    const auto answered = std::make_shared<std::optional<T>>();
    std::function<QWidget *(Close)> build = [make, answered](Close close) {
        return make(
            [close, answered](T value) {
                *answered = std::move(value);
                close(QVariant(true));
            },
            [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<QVariant>> shown = showClosable(context, std::move(build));
    const std::optional<QVariant> closed = co_await std::move(shown);
    if (!closed) {
        co_return std::nullopt;
    }
    co_return *answered;
}

// A drivers' dialog that reads two things side by side before it can be used: loading until
// both are in, then the first failure's text, or both results kept.
class LoadingDialog : public QWidget
{
public:
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_loadError; }

protected:
    using QWidget::QWidget;

    // Draws the dialog again from its state.
    virtual void rebuild() = 0;
    // Lays `view` out over the whole dialog and draws it loading.
    void fill(QWidget *view);

    // Awaits both reads, already under way. `keep` gets both results when both read; `held`
    // (the services the reads run on) stays alive until they end.
    template<class A, class B, class Keep, class... Held>
    QCoro::Task<void> loadBoth(
        QCoro::Task<A> first, QCoro::Task<B> second, Keep keep, [[maybe_unused]] Held... held)
    {
        const QPointer<LoadingDialog> self(this);
        A a {};
        B b {};
        std::exception_ptr failure;
        QCoro::Task<void> both = awaitBoth(std::move(first), std::move(second), &a, &b, &failure);
        co_await std::move(both);
        if (!self) {
            co_return;
        }
        if (!failure) {
            keep(std::move(a), std::move(b));
        }
        loaded(failure);
    }

private:
    void loaded(std::exception_ptr failure);

    bool m_loading = true;
    std::optional<QString> m_loadError;
};

} // namespace driver_dialogs
