#pragma once

#include "peripheral/customer_display/welcome_slideshow.h"
#include "peripheral/customer_display_payload.h"

#include <QPointer>
#include <QWidget>

class CustomerCartView;
class QVariantAnimation;

namespace platform {
class PresentationChannel;
}

// The display's home: keeps the last payload it could read from the till's messages and shows
// its screen. A message that is no readable payload leaves the screen as it was.
class PayloadListener : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCrossFadeMs = 220;

    PayloadListener(platform::PresentationChannel &channel, WelcomeSlideshow::Options slideshow,
        QWidget *parent = nullptr);

    const CustomerDisplayPayload &payload() const { return m_payload; }
    // "split", "payment" or "thanks".
    static QString screenKey(DisplayMode mode);
    QWidget *screen() const { return m_screen; }

    // Reads and shows one message.
    void receive(const QByteArray &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(const CustomerDisplayPayload &payload);
    QWidget *viewFor(const CustomerDisplayPayload &payload);
    void updateInPlace(const CustomerDisplayPayload &payload);

    WelcomeSlideshow::Options m_slideshowOptions;
    CustomerDisplayPayload m_payload;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_leaving;
    QVariantAnimation *m_fade;
};

// The customer display's root window, "Customer Display": white, the listener filling it.
class CustomerPresentationApp : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerPresentationApp(platform::PresentationChannel &channel,
        WelcomeSlideshow::Options slideshow = {}, QWidget *parent = nullptr);
    PayloadListener *listener() const { return m_listener; }

private:
    PayloadListener *m_listener;
};

namespace customer_display {
// The display side's entry: limits its image cache and builds its root.
std::unique_ptr<QWidget> secondaryDisplayMain(platform::PresentationChannel &channel);
} // namespace customer_display
