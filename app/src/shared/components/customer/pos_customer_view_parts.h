#pragma once

#include "theme/pos_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class PosTextStyle;
class QLabel;

// Small pieces of the customer panel.
namespace pos_customer_parts {

// Runs a callback that may be absent.
template<typename F, typename... A> void call(const F &callback, A &&...args)
{
    if (callback) {
        callback(std::forward<A>(args)...);
    }
}

// The panel's colours that the kit's palette does not carry.
inline const QColor kAccent = QColor(0x0A7F41);
inline const QColor kErrorText = QColor(0xA3261E);
inline const QColor kErrorBorder = QColor(0xC8312B);
inline const QColor kErrorWash = QColor(0xFDF1F0);
inline const QColor kZoneText = QColor(0x0A5A2F);
inline const QColor kZoneWash = QColor(0xE6F4EC);
inline const QColor kLabelGrey = QColor(0x5B6470);
inline const QColor kSummaryGrey = QColor(0x8A919C);
inline const QColor kInputBorder = QColor(0xD0D5DD);

// An area that runs its action on a tap (press and release inside it). Without an action it
// ignores taps and lets them pass to nothing: a tap on it is not a tap outside a popover.
class Tappable : public QWidget
{
    Q_OBJECT

public:
    explicit Tappable(std::function<void()> action, QWidget *parent = nullptr);
    bool hasAction() const { return bool(m_action); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_pressed = false;
};

// A label in a kit style, cut with an ellipsis when `elide` (one line), else wrapping.
QLabel *text(const QString &content, const PosTextStyle &style, const QString &name,
    QWidget *parent, bool elide = false);

// A horizontal 1-px line in the kit's line colour.
QWidget *divider(QWidget *parent);

// A tinted box with an icon and wrapping text.
QWidget *banner(PosIcon icon, const QString &content, const QColor &foreground,
    const QColor &background, const QString &name, QWidget *parent);

// A white card with a border and a soft shadow, holding a capitalised header over a divider and
// the rows the caller adds to the returned layout's second item.
class PopoverCard : public QWidget
{
    Q_OBJECT

public:
    PopoverCard(const QString &title, const QString &name, QWidget *parent);
    // Adds a row, with a divider above all but the first.
    void addRow(QWidget *row);
    QWidget *rowsHost() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_rows = nullptr;
    int m_count = 0;
};

// A popover row: 12 left and right, 10 above and below; tappable when it has an action.
Tappable *row(std::function<void()> action, const QString &name, QWidget *parent);

} // namespace pos_customer_parts
