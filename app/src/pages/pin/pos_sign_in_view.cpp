/*
 * Builds the sign-in screen once and then fits it to each model given to render(), which shows,
 * hides and relabels widgets for signing in, clocking or pairing. It keeps no entry of its own:
 * taps and key presses go out through the actions stored with the last render, and a change comes
 * back as a new model. Since an action may render again while it runs, it is copied before it is
 * called. applyMetrics() sets the sizes that depend on the room there is, after each render, show
 * and resize.
 */
#include "pages/pin/pos_sign_in_view.h"

#include "pages/pin/pos_sign_in_parts.h"
#include "pages/pin/pos_sign_in_staff_card.h"
#include "pages/pin/shake_on_error.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_segmented.h"
#include "theme/pos_assets.h"
#include "theme/pos_colors.h"
#include "theme/pos_layout.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>

namespace {
constexpr int kSignInColumnWidth = 440;
constexpr qreal kSignInCardRadius = 16;
constexpr int kSignInKeyBadge = 56;
constexpr int kSignInReservedLines = 2;
const QString kSignInDigits = QStringLiteral("0123456789");

QLabel *signInLabel(const PosTextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color());
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A white surface: the top bar with its bottom border, or a rounded bordered card.
class SignInSurface : public QWidget
{
public:
    SignInSurface(bool card, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_card) {
            p.setPen(QPen(PosColors::line, 1));
            p.setBrush(PosColors::white);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSignInCardRadius,
                kSignInCardRadius);
            return;
        }
        // The bar has no outline, just a line on its last pixel row: y = 63 at a height of 64.
        p.fillRect(rect(), PosColors::white);
        p.fillRect(QRect(0, height() - 1, width(), 1), PosColors::line);
    }

private:
    bool m_card;
};

// The key in its light blue circle, on the pairing card.
class SignInKeyBadge : public QWidget
{
public:
    explicit SignInKeyBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kSignInKeyBadge, kSignInKeyBadge);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PosColors::infoSoft);
        p.drawEllipse(QRectF(rect()));
        pos_paint::drawIcon(p, PosIcon::key, QRectF(rect()).center(), 26, PosColors::info);
    }
};
} // namespace

PosSignInView::PosSignInView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("signInView"));
    setFocusPolicy(Qt::StrongFocus);

    m_topBar = buildTopBar();
    m_staffCard = new PosSignInStaffCard(this);
    // The lambda looks the action up at tap time, so it is set once and still reaches the actions
    // of the latest render.
    m_staffCard->setOnRefresh([this] { call(m_actions.onRefreshStaff); });
    m_staffCard->setOnClockOutAll([this] { call(m_actions.onClockOutAll); });

    m_modeSwitch = new PosSegmented<PosSignInMode>(44);
    m_modeSwitch->setObjectName(QStringLiteral("modeSwitch"));
    m_modeSwitch->setSegments({
        { PosSignInMode::signIn, tr("Sign in"), PosIcon::login },
        { PosSignInMode::clockInOut, tr("Clock in or out"), PosIcon::schedule },
    });
    m_modeSwitch->setOnChanged([this](PosSignInMode mode) {
        // A copy: the page renders again from inside the action, replacing the stored one.
        const auto action = m_actions.onModeChanged;
        if (action) {
            action(mode);
        }
    });
    m_pinCard = buildPinCard();

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("signInColumn"));
    m_column->setFixedWidth(kSignInColumnWidth);
    auto *columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(16);
    // The stretches above and below centre the column while there is room; with less, the scroll
    // area scrolls.
    columnLayout->addStretch();
    columnLayout->addWidget(m_modeSwitch, 0, Qt::AlignHCenter);
    columnLayout->addWidget(m_pinCard);
    columnLayout->addStretch();

    auto *scrolled = new QWidget;
    auto *centring = new QHBoxLayout(scrolled);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch();
    centring->addWidget(m_column);
    centring->addStretch();
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("signInScroll"));
    // Key presses are handled by this view, so the scroll area must not take the focus from it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(scrolled);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Comes after setWidget, which turns the fill on; the background painted by this view then
    // shows around the card.
    scrolled->setAutoFillBackground(false);

    auto *bodyHost = new QWidget(this);
    m_body = new QHBoxLayout(bodyHost);
    m_body->setSpacing(16);
    m_body->addWidget(m_staffCard);
    // The staff card has a fixed width and this takes the rest, so hiding that card for pairing
    // gives the PIN column the full width to be centred in.
    m_body->addWidget(m_scroll, 1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_topBar);
    page->addWidget(bodyHost, 1);

    buildKeys();
    // Puts the widgets in the state of a default model with no actions until the first real one
    // arrives. It touches the parts built above, so it has to come last.
    render(m_model, {});
}

QWidget *PosSignInView::buildTopBar()
{
    auto *bar = new SignInSurface(false, this);
    bar->setObjectName(QStringLiteral("signInTopBar"));
    m_icon = new QLabel(bar);
    m_icon->setObjectName(QStringLiteral("appIcon"));
    m_title = new PosSignInLine(PosText::heading(), bar);
    m_title->setObjectName(QStringLiteral("topTitle"));
    m_subtitle = new PosSignInLine(PosText::caption(), bar);
    m_subtitle->setObjectName(QStringLiteral("topSubtitle"));
    m_terminalInfo
        = new PosButton(tr("Terminal info"), PosButtonKind::outline, PosButtonSize::sm, bar);
    m_terminalInfo->setObjectName(QStringLiteral("terminalInfo"));
    m_terminalInfo->setLeadingIcon(PosIcon::infoOutline);
    connect(
        m_terminalInfo, &PosPressable::clicked, this, [this] { call(m_actions.onTerminalInfo); });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch();
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addWidget(m_icon);
    // The two lines ignore their text's width and get what the icon and button leave, so a long
    // store name is cut and the button keeps its place.
    row->addLayout(texts, 1);
    row->addWidget(m_terminalInfo);
    return bar;
}

QWidget *PosSignInView::buildPinCard()
{
    auto *card = new SignInSurface(true, this);
    card->setObjectName(QStringLiteral("pinCard"));
    m_keyBadge = new SignInKeyBadge(card);
    m_keyBadge->setObjectName(QStringLiteral("pairKeyBadge"));
    m_pinTitle = signInLabel(PosText::display().withSize(20), card);
    m_pinTitle->setObjectName(QStringLiteral("pinTitle"));
    m_pinSubtitle = signInLabel(PosText::body().withColor(PosColors::muted), card);
    m_pinSubtitle->setObjectName(QStringLiteral("pinSubtitle"));
    // Starting values: render() sets the number of dots from the PIN length and applyMetrics()
    // their size.
    m_dots = new PosPinDots(4, 16);
    m_dots->setObjectName(QStringLiteral("pinDots"));
    m_shake = new ShakeOnError(m_dots, card);
    m_shake->setObjectName(QStringLiteral("pinShake"));
    m_checking = new PosSignInCheckingBar(card);
    m_checking->setObjectName(QStringLiteral("checkingBar"));
    m_banner = new PosSignInBanner(card);
    m_banner->setObjectName(QStringLiteral("pinBanner"));
    m_caption = signInLabel(PosText::caption(), card);
    m_caption->setObjectName(QStringLiteral("submitCaption"));
    m_keypad = new PosKeypad(card);
    m_keypad->setObjectName(QStringLiteral("pinKeypad"));
    m_pairCaption = signInLabel(PosText::caption().withColor(PosColors::faint), card);
    m_pairCaption->setObjectName(QStringLiteral("pairCaption"));
    m_pairCaption->setText(tr("No staff list or mode switch until the terminal is paired"));
    m_pairAgain = new PosButton(tr("Pair again"), PosButtonKind::outline, PosButtonSize::md, card);
    m_pairAgain->setObjectName(QStringLiteral("pairAgainButton"));
    m_pairAgain->setLeadingIcon(PosIcon::key);
    connect(m_pairAgain, &PosPressable::clicked, this, [this] { call(m_actions.onPairAgain); });

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(m_keyBadge, 0, Qt::AlignHCenter);
    column->addWidget(m_pinTitle);
    column->addWidget(m_pinSubtitle);
    column->addWidget(m_shake);
    // Puts the checking bar, banner and caption in one place, so they have to exist by now.
    column->addWidget(buildStatusSlot(card));
    column->addWidget(m_pairAgain, 0, Qt::AlignHCenter);
    column->addWidget(m_keypad);
    column->addWidget(m_pairCaption);
    return card;
}

QWidget *PosSignInView::buildStatusSlot(QWidget *card)
{
    // The status line keeps the room of a two-line message whether it shows one, the checking
    // bar, the caption or nothing, so the keypad stays where the fingers are.
    auto *slot = new QWidget(card);
    slot->setObjectName(QStringLiteral("statusSlot"));
    auto *lines = new QVBoxLayout(slot);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addStretch();
    lines->addWidget(m_checking);
    lines->addWidget(m_banner);
    lines->addWidget(m_caption);
    lines->addStretch();
    // A minimum, so a three-line message can still make the slot taller.
    slot->setMinimumHeight(std::max(
        PosSignInBanner::heightForLines(kSignInReservedLines), m_checking->sizeHint().height()));
    return slot;
}

void PosSignInView::buildKeys()
{
    // Made once: the keys read the current actions when tapped, so a new model never replaces a
    // key while it is being pressed.
    const auto digitKey = [this](int d) {
        // Captured by value, as the key is tapped long after this function has returned.
        const QString digit = QString::number(d);
        return PosKey::digit(digit, [this, digit] { callDigit(digit); });
    };
    QList<QList<PosKey>> rows;
    // Gives 1 2 3, 4 5 6 and 7 8 9: r = 1 starts at 3 * 1 + 1 = 4.
    for (int r = 0; r < 3; ++r) {
        rows.push_back({ digitKey(3 * r + 1), digitKey(3 * r + 2), digitKey(3 * r + 3) });
    }
    PosKey clear;
    clear.label = tr("Clear");
    clear.kind = PosKeyKind::action;
    clear.semanticLabel = tr("Clear PIN");
    clear.fontSize = 15;
    clear.onTap = [this] { call(m_actions.onClear); };
    PosKey backspace;
    backspace.icon = PosIcon::backspace;
    backspace.kind = PosKeyKind::action;
    backspace.semanticLabel = tr("Backspace");
    backspace.onTap = [this] { call(m_actions.onBackspace); };
    rows.push_back({ clear, digitKey(0), backspace });
    m_keypad->setRows(rows);
}

void PosSignInView::call(std::function<void()> action) const
{
    // Taken by value: the action renders the view again, which replaces the stored actions.
    if (action) {
        action();
    }
}

void PosSignInView::callDigit(const QString &digit) const
{
    // A copy, as in call(): assigning m_actions during the action would destroy the function that
    // is still running.
    const auto action = m_actions.onDigit;
    if (action) {
        action(digit);
    }
}

// Fits the PIN length into the caption: 4 becomes "4th", as in "Submits on the 4th digit".
QString PosSignInView::ordinal(int n)
{
    switch (n) {
    case 1:
        return QStringLiteral("1st");
    case 2:
        return QStringLiteral("2nd");
    case 3:
        return QStringLiteral("3rd");
    default:
        return QString::number(n) + QStringLiteral("th");
    }
}

// Takes the complete state each time, so what is shown follows from this call and not from what
// was shown before. It can be entered from inside an action, which is why the callers run copies.
void PosSignInView::render(const PosSignInModel &model, PosSignInActions actions)
{
    // Kept because applyMetrics() needs the mode again on a later show or resize.
    m_model = model;
    m_actions = std::move(actions);
    const bool pair = model.mode == PosSignInMode::pair;

    m_icon->setVisible(!PosAssets::appIcon().isNull());
    m_title->setText(pair ? tr("Orvanta POS") : model.storeName);
    m_subtitle->setText(pair ? tr("Not paired yet") : model.terminalName);
    m_terminalInfo->setVisible(!pair);

    m_staffCard->setVisible(!pair);
    // Asks m_actions, since actions was moved from above. Leaving onClockOutAll empty is how the
    // caller disables the button.
    m_staffCard->render(model, static_cast<bool>(m_actions.onClockOutAll));
    m_modeSwitch->setVisible(!pair);
    // Pairing has no segment in the switch, so the selection is left as it was while the switch is
    // hidden.
    if (!pair) {
        m_modeSwitch->setSelected(model.mode);
    }

    m_keyBadge->setVisible(pair);
    m_pairCaption->setVisible(pair);
    switch (model.mode) {
    case PosSignInMode::signIn:
        m_pinTitle->setText(tr("Enter your PIN"));
        m_pinSubtitle->setText(tr("%1 digits · signs you in to this till").arg(model.pinLength));
        break;
    case PosSignInMode::clockInOut:
        m_pinTitle->setText(tr("Clock in or out"));
        m_pinSubtitle->setText(tr("Enter your PIN · the till stays locked"));
        break;
    case PosSignInMode::pair:
        m_pinTitle->setText(tr("Pair this terminal"));
        m_pinSubtitle->setText(
            tr("Enter the %1-digit pairing PIN from Back Office › Terminals. It works once.")
                .arg(model.pinLength));
        break;
    }

    const bool negative = model.hasNegativeMessage();
    m_dots->setTotal(model.pinLength);
    m_dots->setFilled(model.enteredCount);
    m_dots->setError(negative);
    m_shake->setError(negative);

    m_checking->setVisible(model.busy);
    // At most one of the three status widgets is shown: busy wins over a message, and a message
    // over the caption. A busy model that also has a message shows just the checking bar.
    // statusText() reads them in this same order.
    const bool showBanner = !model.busy && model.message.has_value();
    m_banner->setVisible(showBanner);
    if (showBanner) {
        m_banner->setMessage(model.message->text, model.message->tone);
    }
    const bool showCaption = !model.busy && !model.message && !pair;
    m_caption->setVisible(showCaption);
    m_caption->setText(tr("Submits on the %1 digit").arg(ordinal(model.pinLength)));
    m_pairAgain->setVisible(model.offerPairAgain && !pair);
    m_pairAgain->setEnabled(!model.busy);
    // Reaches the on-screen pad alone; presses on a real keyboard still go out through
    // keyPressEvent().
    m_keypad->setPadDisabled(model.busy);
    applyMetrics();
}

// Works from the current layout and m_model, so it can run at any time once the widgets exist. A
// short screen gets a lower bar, lower keys and smaller dots, while the gaps around the cards
// follow the width tier; the two are asked separately, so a screen can be short without being
// compact.
void PosSignInView::applyMetrics()
{
    const PosLayout layout = PosLayout::of(this);
    const bool isShort = layout.isShort();
    const bool pair = m_model.mode == PosSignInMode::pair;
    m_topBar->setFixedHeight(isShort ? 56 : 64);
    const int iconSize = isShort ? 30 : 34;
    // A null image has nothing to scale, and render() hides the label then. The pixmap is made
    // from the asset each time, not from the one shown, so going between 30 and 34 does not blur
    // it further.
    if (!PosAssets::appIcon().isNull()) {
        m_icon->setPixmap(PosAssets::appIcon().scaled(
            iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    m_icon->setFixedSize(iconSize, iconSize);
    const int gap = layout.tier() == PosTier::compact ? 10 : 16;
    m_body->setContentsMargins(gap, gap, gap, gap);
    m_body->setSpacing(gap);
    m_modeSwitch->setTrackHeight(isShort ? 40 : 44);
    // Reads as (pair || isShort): pairing uses 14 at any height, the other modes 14 on a short
    // screen and 16 otherwise.
    m_dots->setDotSize(pair || isShort ? 14 : 16);
    // The dots sit inside this wrapper, so the layout is told that its size hint may have changed.
    m_shake->updateGeometry();
    m_keypad->setKeyHeight(isShort ? 52 : 64);
    m_keypad->setGap(isShort ? 8 : 10);
}

QString PosSignInView::titleText() const
{
    return m_title->text();
}
QString PosSignInView::subtitleText() const
{
    return m_subtitle->text();
}
QString PosSignInView::pinTitleText() const
{
    return m_pinTitle->text();
}
QString PosSignInView::pinSubtitleText() const
{
    return m_pinSubtitle->text();
}

QString PosSignInView::statusText() const
{
    // isHidden() gives what render() chose even when the view is not on screen, where isVisible()
    // would be false for all three.
    if (!m_checking->isHidden()) {
        return m_checking->text();
    }
    if (!m_banner->isHidden()) {
        return m_banner->text();
    }
    return m_caption->isHidden() ? QString() : m_caption->text();
}

PosSegmentedBase *PosSignInView::modeSwitch() const
{
    return m_modeSwitch;
}

void PosSignInView::keyPressEvent(QKeyEvent *event)
{
    // Busy or not is for the page to decide: Escape clears even during a check.
    if (event->key() == Qt::Key_Backspace) {
        call(m_actions.onBackspace);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        call(m_actions.onClear);
        event->accept();
        return;
    }
    const QString text = event->text();
    // The length has to be checked as well: contains() is true for an empty text, which keys such
    // as Shift send, and for runs such as "12".
    if (text.size() == 1 && kSignInDigits.contains(text)) {
        callDigit(text);
        event->accept();
        return;
    }
    // Other keys go on to the parent widget.
    event->ignore();
}

void PosSignInView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without the focus no key press would reach keyPressEvent() until the view was clicked or
    // tabbed to.
    setFocus(Qt::OtherFocusReason);
    applyMetrics();
}

void PosSignInView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size may change the answers PosLayout gives, so the sizes are chosen again.
    applyMetrics();
}

void PosSignInView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), PosColors::surface);
}
