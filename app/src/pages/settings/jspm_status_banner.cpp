/*
 * Shows an orange banner with download and retry buttons while the print client is known to be
 * missing. Two flags, m_checking and m_ready, decide everything: the banner is visible, takes up
 * room and paints only when both are false. They change through an asynchronous check started in
 * the constructor, through retry() and through an optional readiness property, and each path ends
 * in render().
 */
#include "pages/settings/jspm_status_banner.h"

#include "shared/components/design/pos_button.h"
#include "theme/pos_text.h"
#include "utils/utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QColor kJspmOrange(0xFF, 0xA7, 0x26);
const QColor kJspmOrangeDark(0xE6, 0x51, 0x00);

QCoro::Task<bool> jspmAlwaysReady()
{
    co_return true;
}

} // namespace

// Both checks answer true, so the banner stays hidden once the first answer arrives, and the start
// and install hooks do nothing. The readiness value of false does not contradict this, because
// onReadinessChanged() reacts only to true.
JspmChecker JspmChecker::production()
{
    JspmChecker c;
    c.start = [] {};
    c.check = [] { return jspmAlwaysReady(); };
    c.recheck = [] { return jspmAlwaysReady(); };
    c.openInstallPage = [] {};
    // Nothing on this build ever reports the client ready.
    c.readiness = std::make_shared<QProperty<bool>>(false);
    return c;
}

JspmStatusBanner::JspmStatusBanner(JspmChecker checker, QWidget *parent)
    : QWidget(parent)
    , m_checker(std::move(checker))
{
    setObjectName(QStringLiteral("jspmStatusBanner"));
    // The scale is taken once, from the window height at construction or 800 without a parent;
    // later window resizes do not change fonts or spacing.
    const qreal k = utils::getCoefficient(parent ? parent->window()->height() : 800);
    auto *row = new QHBoxLayout(this);
    const int pad = qRound(16 * k);
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(qRound(14 * k));
    m_content = new QWidget(this);
    row->addWidget(m_content);
    auto *inner = new QHBoxLayout(m_content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(qRound(14 * k));
    const auto white = [k](const PosTextStyle &style) {
        return style.withColor(Qt::white).withSize(style.size() * k);
    };
    auto *icon = new QLabel(QString(PosIcons::glyph(PosIcon::warning)), m_content);
    icon->setFont(PosIcons::font(28 * k));
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    icon->setPalette(palette);
    inner->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(qRound(6 * k));
    auto *title = posStyledLabel(QStringLiteral("JSPrintManager Not Found"),
        white(PosText::title().withWeight(700)), m_content);
    title->setObjectName(QStringLiteral("jspmTitle"));
    texts->addWidget(title);
    auto *text = posStyledLabel(QStringLiteral("Web printing requires JSPrintManager v6. Click "
                                               "\"Download JSPM\" to install it, then click "
                                               "\"Retry\" to continue."),
        white(PosText::body()), m_content);
    text->setObjectName(QStringLiteral("jspmText"));
    text->setWordWrap(true);
    texts->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(qRound(10 * k));
    auto *download
        = new PosButton(QStringLiteral("Download JSPM"), PosButtonKind::outline, PosButtonSize::sm);
    download->setObjectName(QStringLiteral("jspmDownload"));
    download->setLeadingIcon(PosIcon::arrowUp);
    connect(download, &PosPressable::clicked, this, &JspmStatusBanner::install);
    buttons->addWidget(download);
    auto *retryButton
        = new PosButton(QStringLiteral("Retry"), PosButtonKind::ghost, PosButtonSize::sm);
    retryButton->setObjectName(QStringLiteral("jspmRetry"));
    retryButton->setLeadingIcon(PosIcon::refresh);
    connect(retryButton, &PosPressable::clicked, this,
        [this] { QCoro::connect(retry(), this, [] {}); });
    buttons->addWidget(retryButton);
    buttons->addStretch(1);
    texts->addLayout(buttons);
    auto *note = posStyledLabel(
        QStringLiteral("Note: If a browser popup appears, allow it to download the installer."),
        white(PosText::caption()), m_content);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    texts->addWidget(note);
    inner->addLayout(texts, 1);

    // Subscribed before start() runs, so a change made during that call is noticed. The notifier
    // is kept in a member because destroying it ends the subscription.
    if (m_checker.readiness) {
        m_readinessNotifier = m_checker.readiness->addNotifier([this] { onReadinessChanged(); });
    }
    if (m_checker.start) {
        m_checker.start();
    }
    render();
    QCoro::connect(checkAsync(), this, [] {});
}

QCoro::Task<void> JspmStatusBanner::checkAsync()
{
    // The banner may be destroyed while the check is awaited. The guarded pointer detects that,
    // and the local copy of the function keeps its captures alive until the coroutine resumes, so
    // no member is touched before the test of self.
    const QPointer<JspmStatusBanner> self(this);
    const auto check = m_checker.check;
    // A checker without this function counts as ready, which hides the banner.
    const bool ready = check ? co_await check() : true;
    if (self) {
        applyAnswer(ready);
    }
}

QCoro::Task<void> JspmStatusBanner::retry()
{
    // Hides the banner for the duration of the recheck; a negative answer brings it back through
    // applyAnswer().
    m_checking = true;
    render();
    const QPointer<JspmStatusBanner> self(this);
    const auto recheck = m_checker.recheck;
    const bool ready = recheck ? co_await recheck() : true;
    if (self) {
        applyAnswer(ready);
    }
}

void JspmStatusBanner::install()
{
    if (m_checker.openInstallPage) {
        m_checker.openInstallPage();
    }
}

void JspmStatusBanner::applyAnswer(bool ready)
{
    m_ready = ready;
    // Every negative answer runs start again, so that function must tolerate repeated calls.
    if (!ready && m_checker.start) {
        m_checker.start();
    }
    m_checking = false;
    render();
}

void JspmStatusBanner::onReadinessChanged()
{
    // Only a change to true counts. A fall back to false leaves the flags alone, and the banner
    // then returns only through a check that answers false.
    if (m_checker.readiness && m_checker.readiness->value()) {
        m_ready = true;
        m_checking = false;
        render();
    }
}

void JspmStatusBanner::render()
{
    const bool shown = !m_checking && !m_ready;
    m_content->setVisible(shown);
    setVisible(shown);
    // The size hints depend on the same flags, so the parent layout has to be told to ask for them
    // again.
    updateGeometry();
    update();
}

QSize JspmStatusBanner::sizeHint() const
{
    // A zero size lets the surrounding layout close the gap while there is nothing to show.
    return (m_checking || m_ready) ? QSize(0, 0) : QWidget::sizeHint();
}

QSize JspmStatusBanner::minimumSizeHint() const
{
    return (m_checking || m_ready) ? QSize(0, 0) : QWidget::minimumSizeHint();
}

void JspmStatusBanner::paintEvent(QPaintEvent *)
{
    if (m_checking || m_ready) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kJspmOrangeDark, 1));
    p.setBrush(kJspmOrange);
    // The half pixel inset puts the 1 pixel border on whole pixels inside the widget: at width 100
    // the line is centred on 0.5 and 99.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
