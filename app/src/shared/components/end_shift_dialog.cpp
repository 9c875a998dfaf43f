/*
 * Counts the cash and card of a shift that is being closed, compares them with the expected
 * amounts and runs the closing. Keypad taps, typed keys and taps on a tender card change
 * EndShiftDialogState, whose changed signal makes the dialog refresh its texts from it. The
 * confirm button starts the closing coroutine, which prints first and then calls the confirm
 * callback; the dialog closes through its route when that gives true. While the closing runs, the
 * busy flag holds off typing, tender changes and the cancel button.
 */
#include "shared/components/end_shift_dialog.h"

#include "services/shift_figures.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"
#include "shared/utils/amount_input/amount_input.h"
#include "theme/pos_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using shift_figures::minus;
using shift_figures::plus;

EndShiftDialogState::EndShiftDialogState(
    Shift shift, QString symbol, PrintZRead print, Confirm onConfirm, QObject *parent)
    : QObject(parent)
    , m_shift(std::move(shift))
    , m_symbol(std::move(symbol))
    , m_print(std::move(print))
    , m_confirm(std::move(onConfirm))
{ }

PosStatusTone EndShiftDialogState::toneOf(std::optional<MinorUnits> variance)
{
    // An unknown variance is neutral like an exact count, so a missing expectation does not look
    // like a shortage.
    if (!variance || *variance == 0) {
        return PosStatusTone::neutral;
    }
    return *variance > 0 ? PosStatusTone::positive : PosStatusTone::negative;
}

QList<PosShiftTender> EndShiftDialogState::tenders() const
{
    using namespace shift_figures;
    const std::optional<MinorUnits> cash = expectedInDrawer(m_shift);
    const std::optional<MinorUnits> card = expectedCard(m_shift);
    const auto tender = [this](QString id, QString label, std::optional<MinorUnits> expected,
                            MinorUnits counted) {
        // The counted amount comes first, so a shortage is negative: 9500 counted against 10000
        // expected gives -500 and the negative tone.
        const std::optional<MinorUnits> variance = minus(counted, expected);
        return PosShiftTender { std::move(id), std::move(label), moneyText(m_symbol, expected),
            moneyText(m_symbol, counted), signedMoneyText(m_symbol, variance), toneOf(variance) };
    };
    // The order is fixed, cash and then card: refresh() pairs these entries with the cards by
    // index and takes entry 1 as the card tender.
    return { tender(QStringLiteral("cash"), QStringLiteral("Cash"), cash, m_cashCents),
        tender(QStringLiteral("card"), QStringLiteral("Card"), card, m_cardCents) };
}

QString EndShiftDialogState::totalExpected() const
{
    return shift_figures::moneyText(m_symbol,
        plus(shift_figures::expectedInDrawer(m_shift), shift_figures::expectedCard(m_shift)));
}

QString EndShiftDialogState::totalCounted() const
{
    return shift_figures::moneyText(m_symbol, m_cashCents + m_cardCents);
}

QString EndShiftDialogState::totalVariance() const
{
    // Differences between the tenders cancel out here: cash 500 over and card 500 short give a
    // total variance of zero.
    return shift_figures::signedMoneyText(m_symbol,
        minus(m_cashCents + m_cardCents,
            plus(shift_figures::expectedInDrawer(m_shift), shift_figures::expectedCard(m_shift))));
}

PosStatusTone EndShiftDialogState::totalTone() const
{
    // Built from the same sums as totalVariance(), so the colour agrees with the sign shown;
    // change both together.
    return toneOf(minus(m_cashCents + m_cardCents,
        plus(shift_figures::expectedInDrawer(m_shift), shift_figures::expectedCard(m_shift))));
}

void EndShiftDialogState::onDigit(const QString &key)
{
    // A reference to the active tender's own member, so the assignment below stores the new count.
    // The busy flag is left to the callers: keyPressEvent() tests it and refresh() disables the
    // keypad.
    MinorUnits &amount = active();
    amount = amount_input::appendAmountDigit(amount, key);
    emit changed();
}

void EndShiftDialogState::onBackspace()
{
    MinorUnits &amount = active();
    amount = amount_input::removeAmountDigit(amount);
    emit changed();
}

void EndShiftDialogState::selectTender(const QString &id)
{
    // Other ids are refused because active() treats whatever is not "card" as cash, so an unknown
    // id would type into the cash count.
    if (m_busy || (id != QLatin1String("cash") && id != QLatin1String("card"))) {
        return;
    }
    m_activeField = id;
    emit changed();
}

QCoro::Task<bool> EndShiftDialogState::onEndShiftPressed()
{
    if (m_busy || !canConfirm()) {
        co_return false;
    }
    // The dialog owns this object and may be destroyed while the coroutine waits. After each
    // co_await, self has to be tested before a member is touched.
    const QPointer<EndShiftDialogState> self(this);
    // Set before the first wait, so a second press returns at the check above instead of printing
    // or closing twice.
    m_busy = true;
    emit changed();
    // One copy serves the print, the record of it and the confirm, so all three use the same
    // amount.
    const MinorUnits cash = m_cashCents;
    bool ended = false;
    QString failure;
    // An exception from the print also skips the confirm: the shift stays open and the text is
    // reported below. A print that merely was not dispatched does not stop the closing.
    try {
        // An empty m_printedFor differs from every amount, so even a count of 0 prints the first
        // time. After a read for 20000 and a failed end, a retry with 20000 skips the print, while
        // 20500 prints a new one. A changed card count alone prints nothing.
        if (m_print && m_printedFor != cash) {
            // The local copy keeps the callable and its captures alive during the wait, even if
            // this object and m_print are destroyed.
            const PrintZRead print = m_print;
            const shift_read_printing::Outcome printed = co_await print(m_shift, cash);
            if (!self) {
                co_return false;
            }
            // Recorded even when the read was not dispatched, so a retry does not queue it twice.
            // If the print throws, this line is not reached and the retry prints again.
            m_printedFor = cash;
            if (!printed.dispatched) {
                // The shift still closes; the read waits in Print history.
                emit notice(kPrintFailed + printed.notice);
            }
        }
        const Confirm confirm = m_confirm;
        // Without a callback nothing can end the shift, so the result is false and the dialog
        // stays open.
        ended = confirm ? co_await confirm(cash) : false;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // The shift may have ended although the dialog is gone, so the real result is still returned.
    if (!self) {
        co_return ended;
    }
    // After a success busy stays set, which keeps the counts and the button locked until the
    // dialog has closed.
    if (!ended) {
        m_busy = false;
        emit changed();
        // Only an exception sets the text. When the callback returns a plain false, no notice is
        // sent from here.
        if (!failure.isNull()) {
            emit notice(kEndFailed + failure);
        }
    }
    co_return ended;
}

namespace {
constexpr qreal kTenderRadius = 12;
} // namespace

PosShiftTenderCard::PosShiftTenderCard(QWidget *parent)
    : PosPressable(parent)
{
    setObjectName(QStringLiteral("shiftTenderCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PosShiftTenderCard::setTender(const PosShiftTender &tender, bool active)
{
    m_tender = tender;
    m_active = active;
    setAccessibleName(QStringLiteral("Count ") + tender.label);
    // The texts are painted from m_tender rather than held in labels, so a new tender shows only
    // after a repaint.
    update();
}

void PosShiftTenderCard::posAccessibleState(QAccessible::State &state) const
{
    PosPressable::posAccessibleState(state);
    // Presents the card like a radio choice, so assistive tools can tell which tender the keypad
    // fills.
    state.checkable = true;
    state.checked = m_active;
}

QSize PosShiftTenderCard::sizeHint() const
{
    // One title line, three body lines and 36 for spacing. The painting takes 10 above, 4 under
    // the title and 10 below, which leaves 12 spare; adapt this when paintEvent() changes.
    return QSize(
        300, qRound(PosText::label().lineHeight() + PosText::body().lineHeight() * 3 + 36));
}

void PosShiftTenderCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_active ? 2 : 1;
    QPainterPath shape;
    // Inset by half the pen width, because a stroke is centred on its path: the 2 wide border
    // moves in by 1 and is not cut off at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2),
        kTenderRadius, kTenderRadius);
    p.fillPath(shape, m_active ? PosColors::primaryWash : PosColors::white);
    p.setPen(QPen(m_active ? PosColors::primary : PosColors::line, border));
    p.drawPath(shape);
    paintPressFeedback(p, shape, PosColors::ink);

    const QRectF inner = QRectF(rect()).adjusted(14, 10, -14, -10);
    qreal y = inner.top();
    const PosTextStyle &title = PosText::label();
    p.setFont(title.font());
    p.setPen(title.color());
    p.drawText(
        QRectF(inner.left(), y, inner.width(), title.lineHeight()), Qt::AlignLeft, m_tender.label);
    if (m_active) {
        const PosTextStyle counting = PosText::caption().withColor(PosColors::primary);
        p.setFont(counting.font());
        p.setPen(counting.color());
        p.drawText(QRectF(inner.left(), y, inner.width(), title.lineHeight()), Qt::AlignRight,
            QStringLiteral("Counting"));
    }
    y += title.lineHeight() + 4;
    const PosTextStyle &body = PosText::body();
    const QList<std::pair<QString, QString>> rows
        = { { QStringLiteral("Expected"), m_tender.expected },
              { QStringLiteral("Counted"), m_tender.counted },
              { QStringLiteral("Variance"), m_tender.variance } };
    for (int i = 0; i < rows.size(); ++i) {
        const QRectF lineRect(inner.left(), y, inner.width(), body.lineHeight());
        p.setFont(body.font());
        p.setPen(PosColors::muted);
        p.drawText(lineRect, Qt::AlignLeft, rows[i].first);
        // Only the last row, the variance, takes the colour of the tone.
        p.setPen(i == 2 ? posToneColors(m_tender.tone).text : body.color());
        p.drawText(lineRect, Qt::AlignRight, rows[i].second);
        y += body.lineHeight();
    }
}

namespace {

PosDialogShellInputs closeInputs(std::function<void()> onClose)
{
    PosDialogShellInputs in;
    in.title = QObject::tr("Z read \u00b7 close shift");
    in.subtitle
        = QObject::tr("Count each tender \u00b7 the report prints and everyone is signed out");
    in.width = EndShiftDialog::kWidth;
    in.body = new QWidget;
    return posAmountDialogInputs(std::move(in), std::move(onClose), PosButtonKind::danger);
}

// Adds a caption with an empty value beside it and returns the value label, which refresh() fills.
QLabel *totalLine(QGridLayout *grid, int row, const QString &caption, QWidget *parent)
{
    grid->addWidget(
        posStyledLabel(caption, PosText::body().withColor(PosColors::muted), parent), row, 0);
    QLabel *value = posStyledLabel(QString(), PosText::body(), parent);
    grid->addWidget(value, row, 1, Qt::AlignRight);
    return value;
}

} // namespace

void EndShiftDialog::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // isDigit() also accepts digits of other scripts, so the ASCII test limits the input to 0 to
    // 9.
    const bool digit = text.size() == 1 && text.at(0).unicode() < 128 && text.at(0).isDigit();
    if (!digit && event->key() != Qt::Key_Backspace) {
        PosDialogShell::keyPressEvent(event);
        return;
    }
    // Accepted before the busy check, so a digit typed during the closing is swallowed and not
    // passed on to a parent widget.
    event->accept();
    if (m_state->busy()) {
        return;
    }
    if (digit) {
        m_state->onDigit(text);
    } else {
        m_state->onBackspace();
    }
}

EndShiftDialog::EndShiftDialog(EndShiftDialogState *state, PosDialogRoute *route, QWidget *parent)
    : PosDialogShell(closeInputs([this] {
        // This lambda is created before m_state and m_route are initialised. It reads them when
        // called, so it must not run until the constructor's member list is done.
        if (!m_state->busy() && m_route) {
            m_route->close();
        }
    }),
        parent)
    , m_state(state)
    , m_route(route)
    , m_cancel(findChild<PosButton *>(kAmountDialogCancel))
    , m_confirm(findChild<PosButton *>(kAmountDialogConfirm))
{
    setObjectName(QStringLiteral("endShiftDialog"));
    // From here the state is destroyed together with the dialog, which is why the closing
    // coroutine and the keypad callbacks hold guarded pointers to it.
    m_state->setParent(this);
    m_confirm->setLabel(tr("Close shift \u00b7 print Z read"));
    connect(m_cancel, &PosPressable::clicked, this, [this] {
        if (!m_state->busy() && m_route) {
            m_route->close();
        }
    });
    connect(m_confirm, &PosPressable::clicked, this, [this] {
        // The callback needs only the route, which may already be gone when the closing ends. A
        // false result leaves the dialog open for another try.
        const QPointer<PosDialogRoute> owner(m_route);
        QCoro::connect(m_state->onEndShiftPressed(), this, [owner](bool ended) {
            if (ended && owner) {
                owner->close();
            }
        });
    });

    auto *columns = new QHBoxLayout(body());
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(20);
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    // Same order as tenders(), since refresh() matches cards and tenders by position.
    for (const QString &id : { QStringLiteral("cash"), QStringLiteral("card") }) {
        auto *card = new PosShiftTenderCard(body());
        connect(card, &PosPressable::clicked, this, [this, id] { m_state->selectTender(id); });
        m_cards.append(card);
        left->addWidget(card);
    }
    auto *totals = new QWidget(body());
    totals->setObjectName(QStringLiteral("shiftTotals"));
    auto *grid = new QGridLayout(totals);
    grid->setContentsMargins(14, 10, 14, 10);
    grid->addWidget(posStyledLabel(tr("Total"), PosText::label(), totals), 0, 0);
    m_totalExpected = totalLine(grid, 1, tr("Expected"), totals);
    m_totalCounted = totalLine(grid, 2, tr("Counted"), totals);
    m_totalVariance = totalLine(grid, 3, tr("Variance"), totals);
    m_totalVariance->setObjectName(QStringLiteral("shiftTotalVariance"));
    left->addWidget(totals);
    left->addStretch(1);
    columns->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    m_readout = new PosAmountReadout(QString(), QString(), body());
    right->addWidget(m_readout);
    right->addSpacing(12);
    const QPointer<EndShiftDialogState> guard(m_state);
    m_keypad = pos_shift_dialog_views::posAmountKeypad(
        false, PosLayout::of(this),
        [guard] {
            if (guard) {
                guard->onBackspace();
            }
        },
        [guard](QString key) {
            if (guard) {
                guard->onDigit(key);
            }
        },
        body());
    right->addWidget(m_keypad);
    right->addStretch(1);
    columns->addLayout(right, 1);

    // Queued, so a key or button press has returned before refresh() changes or disables the
    // widget it came from.
    connect(m_state, &EndShiftDialogState::changed, this, &EndShiftDialog::refresh,
        Qt::QueuedConnection);
    connect(m_state, &EndShiftDialogState::notice, this,
        [this](const QString &text) { PosToast::error(this, text); });
    // No changed signal has been sent yet, so the first texts are filled in directly.
    refresh();
}

void EndShiftDialog::refresh()
{
    const QList<PosShiftTender> tenders = m_state->tenders();
    for (int i = 0; i < m_cards.size() && i < tenders.size(); ++i) {
        m_cards[i]->setTender(tenders[i], tenders[i].id == m_state->activeField());
        m_cards[i]->setEnabled(!m_state->busy());
    }
    m_totalExpected->setText(m_state->totalExpected());
    m_totalCounted->setText(m_state->totalCounted());
    m_totalVariance->setText(m_state->totalVariance());
    QPalette palette = m_totalVariance->palette();
    palette.setColor(QPalette::WindowText, posToneColors(m_state->totalTone()).text);
    m_totalVariance->setPalette(palette);
    QFont bold = m_totalVariance->font();
    bold.setWeight(QFont::Bold);
    m_totalVariance->setFont(bold);
    // value() returns a copy; binding it to a const reference keeps that copy alive until the end
    // of the function.
    const PosShiftTender &active
        = m_state->activeField() == QLatin1String("card") ? tenders.value(1) : tenders.value(0);
    m_readout->setLabel(QStringLiteral("Counted ") + active.label.toLower());
    m_readout->setValue(active.counted);
    m_keypad->setPadDisabled(m_state->busy());
    posSyncAmountDialogActions(
        this, m_cancel, m_confirm, true, m_state->canConfirm(), m_state->busy());
}

QCoro::Task<void> EndShiftDialog::show(QWidget *context, Shift shift, QString symbol,
    EndShiftDialogState::PrintZRead print, EndShiftDialogState::Confirm onConfirm)
{
    std::function<QWidget *(PosDialogRoute *)> builder = [shift, symbol, print, onConfirm](
                                                             PosDialogRoute *route) {
        // The state starts without a parent and is adopted by the dialog's constructor. The
        // builder captured copies, so it does not depend on the arguments of show().
        return new EndShiftDialog(new EndShiftDialogState(shift, symbol, print, onConfirm), route);
    };
    QCoro::Task<std::optional<QVariant>> dialog
        = pos_dialog::show(context, std::move(builder), false);
    co_await std::move(dialog);
}
