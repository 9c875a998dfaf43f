/*
 * Shows the outcome of one asynchronous read as pages of a stack: a spinner, the view built for a
 * value, or a message. The template subclass awaits the read and then calls showView(),
 * showEmpty() or showFailure(), which set the state and switch the page. The empty and failed
 * outcomes share one label, so each sets both its colour and its text.
 */
#include "shared/components/future_builder_wrapper.h"

#include "server/error_texts.h"
#include "shared/components/design/pos_spinner.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

namespace {
constexpr qreal kFutureSpinnerSize = 24;
} // namespace

QString FutureBuilderWrapperBase::defaultHumanizer(std::exception_ptr error)
{
    return humanizeError(std::move(error));
}

FutureBuilderWrapperBase::FutureBuilderWrapperBase(
    QString description, Humanizer humanizer, QWidget *parent)
    : QWidget(parent)
    , m_description(std::move(description))
    , m_humanizer(humanizer ? std::move(humanizer) : Humanizer(&defaultHumanizer))
    , m_stack(new QStackedLayout(this))
    , m_message(new QLabel(this))
{
    m_message->setObjectName(QStringLiteral("futureMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(PosText::body().font());
    auto *waiting = new QWidget(this);
    auto *centre = new QHBoxLayout(waiting);
    auto *spinner = new PosSpinner(kFutureSpinnerSize, waiting);
    spinner->setObjectName(QStringLiteral("futureSpinner"));
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    // The first page added to a QStackedLayout becomes the current one, so the spinner shows at
    // once, in line with the initial waiting state.
    m_stack->addWidget(waiting);
    m_stack->addWidget(m_message);
}

QString FutureBuilderWrapperBase::failureText() const
{
    // The label also carries the empty note, so its text counts as a failure only in the failed
    // state.
    return m_state == State::failed ? m_message->text() : QString();
}

void FutureBuilderWrapperBase::showView(QWidget *view)
{
    m_state = State::value;
    // A builder that returns null, or a missing builder, ends as empty: showEmpty() replaces the
    // value state set above.
    if (view == nullptr) {
        showEmpty();
        return;
    }
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
}

void FutureBuilderWrapperBase::showEmpty()
{
    m_state = State::empty;
    QPalette p = m_message->palette();
    p.setColor(QPalette::WindowText, PosColors::muted);
    m_message->setPalette(p);
    m_message->setText(tr("Nothing to show."));
    m_stack->setCurrentWidget(m_message);
}

void FutureBuilderWrapperBase::showFailure(std::exception_ptr error)
{
    m_state = State::failed;
    QString raw;
    // An exception_ptr cannot be read directly; rethrowing it gives access to what().
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        raw = QString::fromUtf8(e.what());
    } catch (...) {
        raw = QStringLiteral("unknown failure");
    }
    // The raw text goes to the log only; staff see one plain sentence.
    qCWarning(
        lcUi, "FutureBuilderWrapper %s failed: %s", qPrintable(m_description), qPrintable(raw));
    // The error sink reports it when the terminal logs; the sentence is shown here, not as a toast.
    utils::logError(error, utils::LogErrorOptions().withoutToast());
    QPalette p = m_message->palette();
    p.setColor(QPalette::WindowText, PosColors::danger);
    m_message->setPalette(p);
    m_message->setText(m_humanizer(error));
    m_stack->setCurrentWidget(m_message);
}
