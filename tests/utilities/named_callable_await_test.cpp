#include "await.h"
#include "row_name.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

// Callables and aggregates that own memory, held across a real suspension in the named form the
// coroutine rule (tests/support/await.h) asks for. Run under AddressSanitizer, the form written
// inside the co_await operand instead shows a double free here.
namespace {

// Suspends until the event loop has turned once more, so the callable's owner really waits.
QCoro::Task<void> nextTurn()
{
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
}

QCoro::Task<QString> callAfterATurn(std::function<QString()> make)
{
    co_await nextTurn();
    co_return make();
}

template<class Make> QCoro::Task<QString> callTemplateAfterATurn(Make make)
{
    co_await nextTurn();
    co_return make();
}

struct WithCallable
{
    QString label;
    std::function<QString()> make;
};

QCoro::Task<QString> callMemberAfterATurn(WithCallable holder)
{
    co_await nextTurn();
    co_return holder.label + holder.make();
}

QCoro::Task<QString> passedAsStdFunction(QString name)
{
    const std::string suffix(64, 'x');
    std::function<QString()> make
        = [name, suffix] { return name + QString::fromStdString(suffix.substr(0, 2)); };
    co_return co_await callAfterATurn(std::move(make));
}

QCoro::Task<QString> passedAsTemplateCallable(QString name)
{
    const auto make
        = [name, tail = std::make_shared<QString>(QStringLiteral("xx"))] { return name + *tail; };
    co_return co_await callTemplateAfterATurn(make);
}

QCoro::Task<QString> passedInsideAStruct(QString name)
{
    WithCallable holder { QStringLiteral(""), [name] { return name + QStringLiteral("xx"); } };
    co_return co_await callMemberAfterATurn(std::move(holder));
}

// Aggregates: no user-declared constructor, members that own memory.
struct Request
{
    QString text;
    QStringList tail;
};

struct Labelled
{
    QString text;
    int repeat = 1;
};

QCoro::Task<QString> readAfterATurn(Request request)
{
    co_await nextTurn();
    co_return request.text + request.tail.join(QString());
}

QCoro::Task<QString> readByReferenceAfterATurn(const Request &request)
{
    co_await nextTurn();
    co_return request.text + request.tail.join(QString());
}

QCoro::Task<QString> readLabelledAfterATurn(Labelled labelled)
{
    co_await nextTurn();
    co_return labelled.text + QStringLiteral("x").repeated(labelled.repeat);
}

// Named for: co_await readAfterATurn(Request { name, ... });
QCoro::Task<QString> aggregateInBraces(QString name)
{
    Request request { name, { QString(QLatin1Char('x')), QString(QLatin1Char('x')) } };
    co_return co_await readAfterATurn(std::move(request));
}

// Named for: co_await readAfterATurn({ name, ... });
QCoro::Task<QString> bracedListForAParameter(QString name)
{
    Request request = { name, { QStringLiteral("xx") } };
    co_return co_await readAfterATurn(std::move(request));
}

// Named for: co_await readLabelledAfterATurn({ .text = name, .repeat = 2 });
QCoro::Task<QString> designatedInitialisers(QString name)
{
    Labelled labelled { .text = name, .repeat = 2 };
    co_return co_await readLabelledAfterATurn(std::move(labelled));
}

// Named for: co_await readByReferenceAfterATurn(Request { name, ... });
QCoro::Task<QString> aggregateForAConstReference(QString name)
{
    const Request request { name, { QStringLiteral("xx") } };
    co_return co_await readByReferenceAfterATurn(request);
}

struct NamedCallableCase
{
    const char *name;
    std::function<QCoro::Task<QString>(QString)> run;
};

void PrintTo(const NamedCallableCase &c, std::ostream *os)
{
    *os << c.name;
}

class NamedCallableAwaitTest : public ::testing::TestWithParam<NamedCallableCase>
{
};

TEST_P(NamedCallableAwaitTest, WhatIsHeldSurvivesTheAwaitAndIsReleasedOnce)
{
    // Longer than any small-string buffer, so the capture owns heap memory.
    const QString name(200, QLatin1Char('n'));
    EXPECT_EQ(testing_support::awaitTask(GetParam().run(name)), name + QStringLiteral("xx"));
}

INSTANTIATE_TEST_SUITE_P(Forms, NamedCallableAwaitTest,
    ::testing::Values(NamedCallableCase { "std_function", &passedAsStdFunction },
        NamedCallableCase { "template_callable", &passedAsTemplateCallable },
        NamedCallableCase { "inside_a_struct", &passedInsideAStruct }),
    testing_support::rowName);

INSTANTIATE_TEST_SUITE_P(Aggregates, NamedCallableAwaitTest,
    ::testing::Values(NamedCallableCase { "braced", &aggregateInBraces },
        NamedCallableCase { "braced_list_for_a_parameter", &bracedListForAParameter },
        NamedCallableCase { "designated_initialisers", &designatedInitialisers },
        NamedCallableCase { "for_a_const_reference", &aggregateForAConstReference }),
    testing_support::rowName);

} // namespace
