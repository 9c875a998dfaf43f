#pragma once

#include "server/dto/customer.h"
#include "utils/timers.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CallerIdController;
class PosIconButton;
class QDateTime;

// The texts the incoming-call card derives from the caller's record.
namespace caller_id_popup {

// "line1, city, post code" of the first address, the parts present and not blank, trimmed; none
// without an address or when nothing is left.
std::optional<QString> addressLine(const Customer &customer);
// "Order #<display id or number> · <status name> · due HH:mm" when the last order is live at
// `now`; none otherwise.
std::optional<QString> liveOrderSummary(const Customer &customer, const QDateTime &now);
// "1 order" / "<n> orders", then " · " and the lifetime value with the symbol when it reads as a
// number; none without a count or for 0.
std::optional<QString> lifetimeSummary(const Customer &customer, const QString &currencySymbol);

} // namespace caller_id_popup

// What one card shows and does; built anew on every change of the call.
struct CallerIdPopupInputs
{
    QString phoneNumber; // as received, trimmed
    QString name; // the customer's display name, "Looking up…" while it is searched, or "Unknown"
    std::optional<Customer> customer;
    QString currencySymbol; // already defaulted
    std::function<void()> onDismiss;
    std::function<void()> onOpen;
};

// The dark incoming-call card: "INCOMING CALL" with a Dismiss cross, the caller's name, the
// number and first address, one summary chip (the live order in amber, else the lifetime figures
// in grey), "Open customer" and "Copy number". Copying goes to the clipboard after a light haptic
// tap and says so in a toast while the card is still shown.
class CallerIdPopup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kMargin = 16; // from the window's right edge and above the status bar
    static constexpr int kButtonHeight = 40;

    enum class ChipKind { none, liveOrder, lifetime };

    explicit CallerIdPopup(QWidget *parent = nullptr);

    void setInputs(CallerIdPopupInputs inputs);
    const CallerIdPopupInputs &inputs() const { return m_inputs; }

    // What the card shows, as painted.
    QString nameLine() const; // empty when the line is left out
    QString detailLine() const;
    QString chipText() const { return m_chipText; }
    ChipKind chipKind() const { return m_chipKind; }

    // Copies the number (the "Copy number" button).
    void copyNumber();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();
    int contentHeight() const;

    CallerIdPopupInputs m_inputs;
    QString m_chipText;
    ChipKind m_chipKind = ChipKind::none;
    PosIconButton *m_close;
    QWidget *m_open;
    QWidget *m_copy;
};

struct CallerIdPopupLayerOptions
{
    // How long a card that has just appeared lets taps through to the screen below.
    std::chrono::milliseconds tapGuard { 600 };
    std::shared_ptr<Timers> timers = Timers::eventLoop();
};

// The root view's caller-ID layer: the card in the window's bottom-right corner while the
// controller shows a call, nothing (and no input taken) otherwise. Only the card takes taps;
// everything around it reaches the screen below. A card appears while staff are tapping: for a
// short guard time after it appears it takes no tap at all (a tap there reaches the screen below,
// where the finger was aimed), and a tap that began before it appeared stays with what it began on.
class CallerIdPopupLayer : public QWidget
{
    Q_OBJECT
public:
    using SymbolSource = std::function<std::optional<QString>()>;

    using Options = CallerIdPopupLayerOptions;

    CallerIdPopupLayer(CallerIdController *controller, SymbolSource currencySymbol, QWidget *parent,
        Options options = Options());

    CallerIdPopup *card() const { return m_card; }
    // The card takes taps (it is up and its guard time is over).
    bool takesTaps() const;

    // Keeps `area` (the part of a screen whose bottom holds its primary actions) clear of the
    // card: while the card covers its bottom, the area's layout gains a bottom margin that lifts
    // its content above the card; the margin goes with the card. The card keeps its place.
    static void keepClear(QWidget *area);

signals:
    // The card came, went or moved.
    void coverChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();
    void guardTaps();

    QPointer<CallerIdController> m_controller;
    SymbolSource m_currencySymbol;
    Options m_options;
    CallerIdPopup *m_card;
    Timers::Handle m_guard;
};
