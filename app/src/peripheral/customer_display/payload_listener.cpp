/*
 * Shows the customer display's screens and switches between them as messages arrive. receive()
 * parses a message and passes it to show(), which updates the current screen in place when the
 * screen key is the same, and otherwise has viewFor() build a new one and fades it in over the
 * old. m_screen is the screen on show, m_leaving the one beneath it during a fade, and m_fade
 * drives the opacity of m_screen. CustomerPresentationApp wraps the listener in a window, which
 * secondaryDisplayMain creates.
 */
#include "peripheral/customer_display/payload_listener.h"

#include "peripheral/customer_display/customer_cart_view.h"
#include "peripheral/customer_display/customer_display_look.h"
#include "peripheral/customer_display/customer_payment_view.h"
#include "peripheral/customer_display/display_image_cache.h"

#include "platform/presentation_display.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVariantAnimation>

namespace {

// The idle and cart screen: the cart on three fifths, the slideshow on two.
class SplitScreen : public QWidget
{
public:
    SplitScreen(const CustomerDisplayPayload &p, WelcomeSlideshow::Options options)
        : m_cart(new CustomerCartView(p))
        , m_slideshow(new WelcomeSlideshow(p.idleImageUrls, p.idleIntervalSeconds, p.storeName,
              customer_look::brandColour(p), std::move(options)))
    {
        setObjectName(QStringLiteral("split"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The layout makes both widgets children of this one, so they are deleted with the screen.
        row->addWidget(m_cart, 3);
        row->addWidget(m_slideshow, 2);
    }

    void setPayload(const CustomerDisplayPayload &p)
    {
        m_cart->setPayload(p);
        m_slideshow->setInputs(
            p.idleImageUrls, p.idleIntervalSeconds, p.storeName, customer_look::brandColour(p));
    }

private:
    CustomerCartView *m_cart;
    WelcomeSlideshow *m_slideshow;
};

} // namespace

PayloadListener::PayloadListener(
    platform::PresentationChannel &channel, WelcomeSlideshow::Options slideshow, QWidget *parent)
    : QWidget(parent)
    , m_slideshowOptions(std::move(slideshow))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("customerPayloadListener"));
    m_fade->setDuration(kCrossFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The effect is looked up on each step because a screen has one only while it fades in;
        // the first screen never gets one.
        if (m_screen) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_screen->graphicsEffect())) {
                effect->setOpacity(v.toReal());
            }
        }
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // Later: the finishing animation may be one of many being walked through.
        if (m_leaving) {
            m_leaving->hide();
            m_leaving->deleteLater();
        }
        // Drops the effect, which also deletes it. A fully opaque screen does not need it, and
        // while set it sends each repaint through an offscreen image.
        if (m_screen) {
            m_screen->setGraphicsEffect(nullptr);
        }
    });
    // Ends with the listener: nothing arrives once it is gone.
    connect(
        &channel, &platform::PresentationChannel::messageReceived, this, &PayloadListener::receive);
    // The first screen is built from m_payload as it stands before any message, and appears
    // without a fade.
    m_screen = viewFor(m_payload);
    m_screen->setParent(this);
    m_screen->setGeometry(rect());
}

QString PayloadListener::screenKey(DisplayMode mode)
{
    switch (mode) {
    // Idle and cart share a key, so the first item added to an idle display updates the split
    // screen in place, without a fade or a new slideshow.
    case DisplayMode::idle:
    case DisplayMode::cart:
        return QStringLiteral("split");
    case DisplayMode::payment:
        return QStringLiteral("payment");
    case DisplayMode::thanks:
        return QStringLiteral("thanks");
    }
    return QStringLiteral("split");
}

void PayloadListener::receive(const QByteArray &message)
{
    // Declared outside the try so that show() runs after it: only parsing errors are swallowed,
    // not errors from building a screen.
    std::optional<CustomerDisplayPayload> read;
    try {
        read = CustomerDisplayPayload::fromBytes(message);
    } catch (const std::exception &) {
        // Not a payload: the screen stays as it was.
        return;
    }
    show(*read);
}

void PayloadListener::show(const CustomerDisplayPayload &payload)
{
    // Compared before m_payload is overwritten. Cart to payment changes the screen; processing to
    // approved stays within "payment" and updates in place.
    const bool sameScreen = screenKey(payload.mode) == screenKey(m_payload.mode);
    m_payload = payload;
    if (sameScreen && m_screen) {
        updateInPlace(payload);
        return;
    }
    // An animation stopped midway does not emit finished, so the handler that removes the leaving
    // screen will not run and it is removed here. If thanks arrives while payment is still fading
    // in over the split screen, the split screen goes and payment becomes the leaving one.
    m_fade->stop();
    if (m_leaving) {
        m_leaving->hide();
        m_leaving->deleteLater();
    }
    m_leaving = m_screen;
    QWidget *next = viewFor(payload);
    next->setParent(this);
    next->setGeometry(rect());
    auto *effect = new QGraphicsOpacityEffect(next);
    // Set before the screen is shown, so that it does not flash at full strength before the fade's
    // first step.
    effect->setOpacity(0);
    next->setGraphicsEffect(effect);
    // A child added to a parent that is already visible stays hidden until shown. It is then
    // raised to lie above the leaving screen.
    next->show();
    next->raise();
    // Must come before the start: the fade's handler sets the opacity of whatever m_screen points
    // to, and would otherwise act on the leaving screen.
    m_screen = next;
    m_fade->start();
}

QWidget *PayloadListener::viewFor(const CustomerDisplayPayload &payload)
{
    switch (payload.mode) {
    case DisplayMode::idle:
    case DisplayMode::cart:
        // SplitScreen takes the options by value, so the stored ones remain for the next split
        // screen, such as the one after a thank-you.
        return new SplitScreen(payload, m_slideshowOptions);
    case DisplayMode::payment:
        return new CustomerPaymentView(payload);
    case DisplayMode::thanks:
        return new CustomerThanksView(payload);
    }
    return new SplitScreen(payload, m_slideshowOptions);
}

void PayloadListener::updateInPlace(const CustomerDisplayPayload &payload)
{
    // SplitScreen has no Q_OBJECT macro, so qobject_cast cannot be used for it as for the other
    // two.
    if (auto *split = dynamic_cast<SplitScreen *>(m_screen.data())) {
        split->setPayload(payload);
    } else if (auto *pay = qobject_cast<CustomerPaymentView *>(m_screen)) {
        pay->setPayload(payload);
    } else if (auto *thanks = qobject_cast<CustomerThanksView *>(m_screen)) {
        thanks->setPayload(payload);
    }
}

void PayloadListener::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The screens are in no layout, because two of them overlap during a fade, so both are resized
    // by hand.
    for (QWidget *child : { m_screen.data(), m_leaving.data() }) {
        if (child) {
            child->setGeometry(rect());
        }
    }
}

CustomerPresentationApp::CustomerPresentationApp(
    platform::PresentationChannel &channel, WelcomeSlideshow::Options slideshow, QWidget *parent)
    : QWidget(parent)
    , m_listener(new PayloadListener(channel, std::move(slideshow), this))
{
    setObjectName(QStringLiteral("customerDisplay"));
    setWindowTitle(QStringLiteral("Customer Display"));
    customer_look::paintBackground(this, Qt::white);
    auto *fill = new QHBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_listener);
}

namespace customer_display {

std::unique_ptr<QWidget> secondaryDisplayMain(platform::PresentationChannel &channel)
{
    configureSecondaryImageCache();
    // The window is returned without being shown, has no parent and belongs to the caller; the
    // slideshow gets its default options.
    return std::make_unique<CustomerPresentationApp>(channel);
}

} // namespace customer_display
