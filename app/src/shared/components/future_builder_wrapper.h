#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

// The states of a wrapped read, without its value type.
class FutureBuilderWrapperBase : public QWidget
{
    Q_OBJECT
public:
    enum class State { waiting, value, empty, failed };

    // Turns a failure into the sentence staff see; by default the application's staff text.
    using Humanizer = std::function<QString(std::exception_ptr)>;
    static QString defaultHumanizer(std::exception_ptr error);

    State state() const { return m_state; }
    QString failureText() const;

protected:
    FutureBuilderWrapperBase(QString description, Humanizer humanizer, QWidget *parent);

    void showView(QWidget *view);
    void showEmpty();
    void showFailure(std::exception_ptr error);

private:
    QString m_description;
    Humanizer m_humanizer;
    State m_state = State::waiting;
    QStackedLayout *m_stack;
    QLabel *m_message;
};

// Shows one asynchronous read: a spinner while it runs, the builder's view for its value, a
// plain empty note when it ends without one, and the staff sentence for a failure (logged and
// handed to the error sink, which reports it when the terminal logs).
template<typename T> class FutureBuilderWrapper : public FutureBuilderWrapperBase
{
public:
    using Builder = std::function<QWidget *(const T &)>;

    FutureBuilderWrapper(QCoro::Task<std::optional<T>> future, Builder builder,
        QString description = {}, Humanizer humanizer = {}, QWidget *parent = nullptr)
        : FutureBuilderWrapperBase(std::move(description), std::move(humanizer), parent)
        , m_builder(std::move(builder))
    {
        QCoro::connect(run(std::move(future)), this, [] {});
    }

private:
    QCoro::Task<void> run(QCoro::Task<std::optional<T>> future)
    {
        QPointer<FutureBuilderWrapperBase> self(this);
        std::optional<T> value;
        try {
            value = co_await std::move(future);
        } catch (...) {
            if (self) {
                showFailure(std::current_exception());
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
        if (!value) {
            showEmpty();
        } else {
            showView(m_builder ? m_builder(*value) : nullptr);
        }
    }

    Builder m_builder;
};
