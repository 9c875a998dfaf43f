#pragma once

#include "pages/pin/model/pos_sign_in_model.h"

#include <QWidget>

class PosButton;
class PosKeypad;
class PosPinDots;
class PosSegmentedBase;
class PosSignInBanner;
class PosSignInCheckingBar;
class PosSignInLine;
class PosSignInStaffCard;
class QBoxLayout;
class QLabel;
class QScrollArea;
class ShakeOnError;
template<typename T> class PosSegmented;

// The PIN screen drawn from a PosSignInModel: top bar, staff card, mode switch and the PIN card
// with its dots, status line and keypad. It keeps no state of its own: every tap and key goes
// back through the actions, and the page renders it again with the next model.
class PosSignInView : public QWidget
{
    Q_OBJECT
public:
    explicit PosSignInView(QWidget *parent = nullptr);

    void render(const PosSignInModel &model, PosSignInActions actions);
    const PosSignInModel &model() const { return m_model; }

    // 1st, 2nd, 3rd, then 4th, 5th, … 11th.
    static QString ordinal(int n);

    // The parts, for whoever needs to look inside.
    QString titleText() const;
    QString subtitleText() const;
    QString pinTitleText() const;
    QString pinSubtitleText() const;
    // The status line as shown: "Checking…", the banner's text, the caption, or "".
    QString statusText() const;
    PosSignInStaffCard *staffCard() const { return m_staffCard; }
    PosSegmentedBase *modeSwitch() const;
    PosButton *terminalInfoButton() const { return m_terminalInfo; }
    PosButton *pairAgainButton() const { return m_pairAgain; }
    PosKeypad *keypad() const { return m_keypad; }
    PosPinDots *dots() const { return m_dots; }
    ShakeOnError *shake() const { return m_shake; }
    PosSignInBanner *banner() const { return m_banner; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildPinCard();
    QWidget *buildStatusSlot(QWidget *card);
    void buildKeys();
    void applyMetrics();
    void call(std::function<void()> action) const;
    void callDigit(const QString &digit) const;

    PosSignInModel m_model;
    PosSignInActions m_actions;

    QWidget *m_topBar;
    QLabel *m_icon;
    PosSignInLine *m_title;
    PosSignInLine *m_subtitle;
    PosButton *m_terminalInfo;
    QBoxLayout *m_body;
    PosSignInStaffCard *m_staffCard;
    QScrollArea *m_scroll;
    QWidget *m_column;
    PosSegmented<PosSignInMode> *m_modeSwitch;
    QWidget *m_pinCard;
    QWidget *m_keyBadge;
    QLabel *m_pinTitle;
    QLabel *m_pinSubtitle;
    PosPinDots *m_dots;
    ShakeOnError *m_shake;
    PosSignInCheckingBar *m_checking;
    PosSignInBanner *m_banner;
    QLabel *m_caption;
    PosKeypad *m_keypad;
    QLabel *m_pairCaption;
    PosButton *m_pairAgain;
};
