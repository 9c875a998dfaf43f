#pragma once

#include "theme/pos_colors.h"
#include "theme/pos_icons.h"

#include <QMarginsF>
#include <QWidget>

#include <optional>

class QLabel;

// How a notice looks besides its message and tone.
struct PosNoticeOptions
{
    std::optional<PosIcon> icon;
    std::optional<QString> caption;
    bool busy = false;
    bool dashed = false;
    QMarginsF margin;
};

// One line that tells staff something: a leading mark (spinner when busy, none when dashed, else
// the icon or the tone's own), the message and an optional caption, on the tone's soft colour or,
// dashed, inside a dashed box (empty states).
class PosNotice : public QWidget
{
    Q_OBJECT
public:
    using Options = PosNoticeOptions;

    struct Colours
    {
        QColor background;
        QColor foreground;
    };
    static Colours colours(PosStatusTone tone);
    static PosIcon defaultIcon(PosStatusTone tone);

    PosNotice(const QString &message, PosStatusTone tone, Options options = {},
        QWidget *parent = nullptr);

    QString message() const;
    PosStatusTone tone() const { return m_tone; }
    bool isBusy() const { return m_options.busy; }
    bool isDashed() const { return m_options.dashed; }
    // The leading mark shown: the spinner, an icon, or none.
    QWidget *leadingMark() const { return m_mark; }
    QLabel *messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosStatusTone m_tone;
    Options m_options;
    QWidget *m_mark = nullptr;
    QLabel *m_message;
};
