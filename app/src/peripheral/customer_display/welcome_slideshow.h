#pragma once

#include "peripheral/customer_display/first_frame_network_image.h"
#include "utils/timers.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QVariantAnimation;

struct WelcomeSlideshowOptions
{
    std::shared_ptr<Timers> timers = Timers::eventLoop();
    FirstFrameImageOptions image;
};

// The store's welcome images, one after another on the brand colour; the storefront placeholder
// with the store's name (or "Welcome") when there are none or one fails to load.
class WelcomeSlideshow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFadeMs = 600;
    static constexpr int kMinSeconds = 2;
    static constexpr int kMaxSeconds = 60;

    using Options = WelcomeSlideshowOptions;

    WelcomeSlideshow(QStringList urls, int intervalSeconds, std::optional<QString> storeName,
        QColor background, Options options, QWidget *parent = nullptr);
    ~WelcomeSlideshow() override;

    // New inputs from the screen. Only a change in the number of images or the interval starts
    // over from the first image.
    void setInputs(
        QStringList urls, int intervalSeconds, std::optional<QString> storeName, QColor background);

    int index() const { return m_index; }
    // The time per image; none when fewer than two images rotate.
    std::optional<std::chrono::milliseconds> period() const;
    // The image on show (null when none), and whether the placeholder stands in for it.
    const QImage &image() const { return m_image; }
    bool showsPlaceholder() const;
    // The image source of the current address at the current width.
    std::optional<FirstFrameNetworkImage> currentSource() const;

signals:
    // The current image finished loading, or failed (the placeholder shows).
    void slideSettled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restartTimer();
    void tick();
    void loadCurrent();
    void settle(quint64 generation, const QString &url, std::optional<QImage> image);
    void updatePlaceholder();

    QStringList m_urls;
    int m_interval;
    std::optional<QString> m_storeName;
    QColor m_background;
    Options m_options;
    int m_index = 0;
    Timers::Handle m_timer;
    quint64 m_generation = 0;
    QString m_shownUrl; // the address of m_image
    QString m_failedUrl; // the current address, when it failed
    QImage m_image;
    QImage m_previous;
    qreal m_fade = 1; // 0: previous only, 1: current only
    QVariantAnimation *m_fadeAnimation;
    QWidget *m_placeholder;
    QLabel *m_name;
};
