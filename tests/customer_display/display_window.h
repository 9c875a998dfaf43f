#pragma once

#include "peripheral/customer_display/payload_listener.h"
#include "peripheral/customer_display_payload.h"

#include "platform/presentation_display.h"

#include "await.h"
#include "hand_timers.h"
#include "settled_picture.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace display_test {

// The texts of the labels the customer can see inside `root`, in widget order.
inline QStringList visibleTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

// The label named `name` that the customer can see inside `root`; null when none.
inline QLabel *visibleLabel(const QWidget *root, const QString &name)
{
    for (QLabel *label : root->findChildren<QLabel *>(name)) {
        if (label->isVisibleTo(root)) {
            return label;
        }
    }
    return nullptr;
}

inline QColor fillOf(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window);
}

// The display's root window on its own, 1024 by 600, fed through the channel as the till feeds it.
class DisplayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WelcomeSlideshow::Options options;
        options.timers = timers;
        options.image.timeout = std::chrono::milliseconds(400);
        app = std::make_unique<CustomerPresentationApp>(channel, options);
        app->resize(1024, 600);
        app->show();
        testing_support::spin();
    }

    void feed(const QByteArray &message)
    {
        channel.deliver(message);
        // Work queued for the next frame runs, then animations end where they would.
        testing_support::spin();
        testing_support::settle(app.get());
    }
    void feed(const CustomerDisplayPayload &payload) { feed(payload.toBytes()); }

    QWidget *screen() const { return app->listener()->screen(); }

    // The window at rest, kept in the build folder for a person to look at.
    QImage picture(const QString &name)
    {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/customer_display");
        QDir().mkpath(dir);
        const QImage image = testing_support::settledPicture(app.get());
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

    platform::PresentationChannel channel;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::unique_ptr<CustomerPresentationApp> app;
};

} // namespace display_test
