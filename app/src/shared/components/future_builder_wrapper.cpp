#include "shared/components/future_builder_wrapper.h"

#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"
#include "utils/log_categories.h"

#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVariantAnimation>

namespace {
// A centred turning arc.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget *parent)
        : QWidget(parent)
        , m_turn(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("futureSpinner"));
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(900);
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_turn->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF square(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        pos_paint::drawSpinner(p, square, 3, PosColors::primary, m_turn->currentValue().toReal());
    }

private:
    QVariantAnimation *m_turn;
};
} // namespace

QString FutureBuilderWrapperBase::defaultHumanizer(std::exception_ptr)
{
    return tr("Something went wrong while loading. Please try again.");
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
    m_stack->addWidget(new Spinner(this));
    m_stack->addWidget(m_message);
}

QString FutureBuilderWrapperBase::failureText() const
{
    return m_state == State::failed ? m_message->text() : QString();
}

void FutureBuilderWrapperBase::showView(QWidget *view)
{
    m_state = State::value;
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
    QPalette p = m_message->palette();
    p.setColor(QPalette::WindowText, PosColors::danger);
    m_message->setPalette(p);
    m_message->setText(m_humanizer(error));
    m_stack->setCurrentWidget(m_message);
}
