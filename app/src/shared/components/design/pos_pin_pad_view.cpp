/*
 * Shows a PIN prompt and turns key input into calls to the caller. Taps on the keypad and presses
 * on a keyboard end in the same three callbacks: digit, backspace and cancel. No digit is stored
 * here; the caller answers through the setters, which pass the count and error to the dots and the
 * checking flag to the keypad. The keys look up the callbacks when pressed, so these can be set or
 * replaced after construction without rebuilding the keys.
 */
#include "shared/components/design/pos_pin_pad_view.h"

#include "shared/components/design/pos_keypad.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr qreal kPinPadRadius = 16;
constexpr int kPinPadPadding = 24;
constexpr int kPinPadBadge = 56;
constexpr qreal kPinPadDot = 14;
constexpr qreal kPinPadKeyHeight = 56;
constexpr qreal kPinPadKeyGap = 8;
constexpr int kPinPadStatusLines = 2;
const QString kPinPadDigits = QStringLiteral("0123456789");

void pinPadStyleLabel(QLabel *label, const PosTextStyle &style)
{
    label->setFont(style.font());
    // A label draws its text in the WindowText colour. Changing a copy of its palette leaves the
    // other colours as they were.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color());
    label->setPalette(p);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
}

// The padlock in its soft amber circle.
class PinPadLockBadge : public QWidget
{
public:
    explicit PinPadLockBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kPinPadBadge, kPinPadBadge);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const PosToneColors tone = posToneColors(PosStatusTone::attention);
        p.setPen(Qt::NoPen);
        p.setBrush(tone.soft);
        p.drawEllipse(QRectF(rect()));
        pos_paint::drawIcon(p, PosIcon::lock, QRectF(rect()).center(), 26, tone.text);
    }
};
} // namespace

PosPinPadView::PosPinPadView(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_message(new QLabel(this))
    , m_dots(new PosPinDots(4, kPinPadDot, this))
    , m_status(new QLabel(this))
    , m_keypad(new PosKeypad(this))
{
    setObjectName(QStringLiteral("pos-dialog-frame"));
    // The view itself must be able to hold the focus, or showEvent couldn't direct the keyboard to
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    pinPadStyleLabel(m_title, PosText::display().withSize(17));
    pinPadStyleLabel(m_message, PosText::body().withColor(PosColors::muted));
    // Styled before the minimum height is worked out below, because that uses the metrics of the
    // font set here.
    pinPadStyleLabel(m_status, PosText::body().withWeight(600));
    // The status line keeps the room of two lines when it has less to say, so the keypad stays
    // where the fingers are when a message comes or goes.
    m_status->setMinimumHeight(kPinPadStatusLines * m_status->fontMetrics().lineSpacing());
    m_title->setText(tr("Manager PIN needed"));
    m_status->setObjectName(QStringLiteral("pinStatus"));
    m_keypad->setObjectName(QStringLiteral("pinKeypad"));
    m_keypad->setKeyHeight(kPinPadKeyHeight);
    m_keypad->setGap(kPinPadKeyGap);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPinPadPadding, kPinPadPadding, kPinPadPadding, kPinPadPadding);
    column->setSpacing(12);
    column->addWidget(new PinPadLockBadge(this), 0, Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addWidget(m_dots, 0, Qt::AlignHCenter);
    column->addWidget(m_status);
    column->addWidget(m_keypad);
    setFixedWidth(static_cast<int>(kWidth));
    // The callbacks are still empty at this point, which is fine because each key tests its
    // callback only when pressed.
    rebuildKeys();
    refreshStatus();
}

void PosPinPadView::setTitle(const QString &title)
{
    m_title->setText(title);
}
void PosPinPadView::setMessage(const QString &message)
{
    m_message->setText(message);
}
void PosPinPadView::setPinLength(int length)
{
    m_dots->setTotal(length);
}
void PosPinPadView::setFilled(int filled)
{
    m_dots->setFilled(filled);
}

void PosPinPadView::setError(const std::optional<QString> &error)
{
    // Only an empty optional ends the error state; the dots and the status line both follow from
    // this one value.
    m_error = error;
    m_dots->setError(error.has_value());
    refreshStatus();
}

void PosPinPadView::setChecking(bool checking)
{
    // Stored first, because rebuildKeys and refreshStatus both read it.
    m_checking = checking;
    m_keypad->setPadDisabled(checking);
    rebuildKeys(); // Cancel loses its action while checking
    refreshStatus();
}

QString PosPinPadView::statusText() const
{
    return m_status->text();
}

void PosPinPadView::refreshStatus()
{
    // An error wins over "Checking…"; with neither the line is empty.
    if (m_error) {
        m_status->setText(*m_error);
        QPalette p = m_status->palette();
        p.setColor(QPalette::WindowText, PosColors::dangerDark);
        m_status->setPalette(p);
    } else if (m_checking) {
        m_status->setText(tr("Checking…"));
        // The colour is set again here because an earlier error leaves its own colour in the
        // label's palette.
        QPalette p = m_status->palette();
        p.setColor(QPalette::WindowText, PosColors::muted);
        m_status->setPalette(p);
    } else {
        m_status->clear();
    }
}

void PosPinPadView::rebuildKeys()
{
    QList<QList<PosKey>> rows;
    // The inner function keeps its own copy of the digit, since it outlives both this helper and
    // the loop that calls it.
    const auto digitKey = [this](int d) {
        const QString digit = QString::number(d);
        return PosKey::digit(digit, [this, digit] {
            if (m_onDigit) {
                m_onDigit(digit);
            }
        });
    };
    for (int r = 0; r < 3; ++r) {
        // Row 1, for example, gives 3 * 1 + 1 = 4, then 5 and 6. Zero goes in the last row,
        // between Cancel and Backspace.
        rows.push_back({ digitKey(3 * r + 1), digitKey(3 * r + 2), digitKey(3 * r + 3) });
    }
    PosKey cancel;
    cancel.label = tr("Cancel");
    cancel.kind = PosKeyKind::action;
    cancel.fontSize = 15;
    // Without an action the key is drawn grey and canPress refuses it.
    if (!m_checking) {
        cancel.onTap = [this] {
            if (m_onCancel) {
                m_onCancel();
            }
        };
    }
    PosKey backspace;
    backspace.icon = PosIcon::backspace;
    backspace.kind = PosKeyKind::action;
    // With no visible label the icon is drawn alone, and this text supplies the key's accessible
    // name.
    backspace.semanticLabel = tr("Backspace");
    backspace.onTap = [this] {
        if (m_onBackspace) {
            m_onBackspace();
        }
    };
    rows.push_back({ cancel, digitKey(0), backspace });
    // Replaces the buttons even when their content is the same, so pointers taken from the keypad
    // earlier must be fetched again.
    m_keypad->setRows(rows);
}

void PosPinPadView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace) {
        if (m_onBackspace) {
            m_onBackspace();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape is accepted even with no callback set, so it doesn't travel on to a parent
        // widget.
        if (m_onCancel) {
            m_onCancel();
        }
        event->accept();
        return;
    }
    const QString text = event->text();
    // The length test matters: contains also matches an empty string, which is what keys such as
    // Shift produce, and runs such as "12".
    if (text.size() == 1 && kPinPadDigits.contains(text)) {
        if (m_onDigit) {
            m_onDigit(text);
        }
        event->accept();
        return;
    }
    // Other keys are passed on to the parent widget.
    event->ignore();
}

void PosPinPadView::fitTo(const QSize &window)
{
    // Takes 95% of the window's width, up to the normal 380: a window 1000 wide gives 380, one 360
    // wide gives 342.
    setFixedWidth(static_cast<int>(std::floor(std::min(kWidth, 0.95 * window.width()))));
}

void PosPinPadView::showEvent(QShowEvent *event)
{
    // Takes the focus on each show, so digits can be typed without a click first.
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void PosPinPadView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PosColors::white);
    // Only the rounded panel is painted here; the corners outside it are left alone.
    p.drawRoundedRect(QRectF(rect()), kPinPadRadius, kPinPadRadius);
}
