/*
 * Paints welcome images one at a time with a cross-fade, and shows a placeholder child widget when
 * there is no image to show. A timer calls tick, which moves the index on, rearms the timer and
 * starts a load; the load ends in settle, which swaps the images, starts the fade and emits
 * slideSettled. Loads are asynchronous and can overlap, so m_generation numbers them and settle
 * takes only the newest. New inputs and resizes feed into the same loadCurrent path.
 */
#include "peripheral/customer_display/welcome_slideshow.h"

#include "peripheral/customer_display/customer_display_look.h"

#include <QCoroTask>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace customer_look;

namespace {

// Draws the image over the whole rectangle, cropped to keep its aspect ratio.
void drawCovering(QPainter &painter, const QRect &area, const QImage &image)
{
    if (image.isNull() || area.isEmpty()) {
        return;
    }
    // The larger of the two scale factors wins and the overflow is split evenly. A 400x300 image
    // in an 800x400 area scales by 2 to 800x600, and the origin's y becomes (400 - 600) / 2 =
    // -100, so 100 pixels are cut at the top and at the bottom.
    const QSizeF scaled = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    const QPointF origin(area.x() + (area.width() - scaled.width()) / 2,
        area.y() + (area.height() - scaled.height()) / 2);
    painter.drawImage(QRectF(origin, scaled), image);
}

// The load, with its outcome handed to the slideshow only while it is there.
QCoro::Task<void> loadSlide(FirstFrameNetworkImage source, FirstFrameNetworkImage::Options options,
    std::function<void(std::optional<QImage>)> done)
{
    // The parameters are taken by value so that the coroutine keeps its own copies while
    // suspended; the caller's locals are gone by then.
    std::optional<QImage> image;
    try {
        image = co_await source.load(options);
    } catch (const std::exception &) {
        // The placeholder stands in; the next tick moves on.
    }
    // Runs for both outcomes; an empty optional is how settle learns of a failure.
    done(std::move(image));
}

} // namespace

WelcomeSlideshow::WelcomeSlideshow(QStringList urls, int intervalSeconds,
    std::optional<QString> storeName, QColor background, Options options, QWidget *parent)
    : QWidget(parent)
    , m_urls(std::move(urls))
    , m_interval(intervalSeconds)
    , m_storeName(std::move(storeName))
    , m_background(background)
    , m_options(std::move(options))
    , m_fadeAnimation(new QVariantAnimation(this))
    , m_placeholder(new QWidget(this))
    , m_name(label({}, typeface(30, QFont::DemiBold), Qt::white, "customerSlideshowName"))
{
    setObjectName(QStringLiteral("customerSlideshow"));
    m_fadeAnimation->setDuration(kFadeMs);
    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fade = v.toReal();
        update();
    });
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] { m_previous = QImage(); });

    m_placeholder->setObjectName(QStringLiteral("customerSlideshowPlaceholder"));
    auto *column = new QVBoxLayout(m_placeholder);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(iconLabel(PosIcon::storefront, 96, Qt::white, "customerSlideshowIcon"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    column->addWidget(m_name);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_placeholder);

    // No load starts here: the widget has no laid-out width yet, so resizeEvent starts the first
    // one.
    restartTimer();
    updatePlaceholder();
}

WelcomeSlideshow::~WelcomeSlideshow() = default;

void WelcomeSlideshow::setInputs(
    QStringList urls, int intervalSeconds, std::optional<QString> storeName, QColor background)
{
    const bool startOver = urls.size() != m_urls.size() || intervalSeconds != m_interval;
    // Starting over counts as a new image even with the same addresses, because the index jumps
    // back to 0 and another image may be on show.
    const bool newImage = startOver || urls != m_urls;
    m_urls = std::move(urls);
    m_interval = intervalSeconds;
    m_storeName = std::move(storeName);
    m_background = background;
    // The members are assigned before this point because restartTimer and loadCurrent read them.
    if (startOver) {
        m_index = 0;
        restartTimer();
    }
    if (newImage) {
        loadCurrent();
    }
    updatePlaceholder();
    update();
}

std::optional<std::chrono::milliseconds> WelcomeSlideshow::period() const
{
    if (m_urls.size() < 2) {
        return std::nullopt;
    }
    // An interval of 1 gives 2 seconds and one of 90 gives 60.
    return std::chrono::seconds(std::clamp(m_interval, kMinSeconds, kMaxSeconds));
}

bool WelcomeSlideshow::showsPlaceholder() const
{
    // isHidden reflects the last setVisible call; isVisible would also be false while the window
    // itself is not shown.
    return !m_placeholder->isHidden();
}

std::optional<FirstFrameNetworkImage> WelcomeSlideshow::currentSource() const
{
    if (m_urls.isEmpty()) {
        return std::nullopt;
    }
    // Physical pixels, so the image stays sharp on scaled screens: a width of 640 at a ratio of
    // 1.5 asks for 960.
    const int physical = int(std::lround(width() * devicePixelRatioF()));
    return FirstFrameNetworkImage(m_urls[m_index % m_urls.size()], physical);
}

void WelcomeSlideshow::restartTimer()
{
    // Dropped before the period is asked for, so a list that shrank to one image is left without a
    // timer.
    m_timer.reset();
    if (const auto every = period()) {
        m_timer = m_options.timers->after(*every, [this] { tick(); });
    }
}

void WelcomeSlideshow::tick()
{
    // The list cannot be empty here: the timer is set only for two or more images, and a change in
    // their number restarts it.
    m_index = int((m_index + 1) % m_urls.size());
    restartTimer();
    loadCurrent();
    updatePlaceholder();
}

void WelcomeSlideshow::loadCurrent()
{
    // Counted up before the early return, so that emptying the list also voids a load still under
    // way.
    const quint64 generation = ++m_generation;
    m_failedUrl.clear();
    // Not laid out yet: the first size given loads it at the right width.
    const std::optional<FirstFrameNetworkImage> source = currentSource();
    if (!source || width() <= 0) {
        return;
    }
    // The load can outlive the widget; the guarded pointer turns a late result into a no-op.
    const QPointer<WelcomeSlideshow> self(this);
    const QString url = source->url();
    std::function<void(std::optional<QImage>)> done
        = [self, generation, url](std::optional<QImage> image) {
              if (self) {
                  self->settle(generation, url, std::move(image));
              }
          };
    auto load = loadSlide(*source, m_options.image, std::move(done));
    Q_UNUSED(load);
}

void WelcomeSlideshow::settle(quint64 generation, const QString &url, std::optional<QImage> image)
{
    // If load 4 returns after load 5 has started, its result is dropped here and cannot replace
    // the newer image.
    if (generation != m_generation) {
        return;
    }
    if (image) {
        // The same address loaded again, for instance at a greater width, replaces the image
        // without a fade.
        if (url != m_shownUrl) {
            m_previous = m_image;
            m_fade = m_previous.isNull() ? 1 : 0;
            if (!m_previous.isNull()) {
                // start does nothing on a running animation, hence the stop. Stopping midway does
                // not emit finished, so the m_previous just set is not cleared.
                m_fadeAnimation->stop();
                m_fadeAnimation->start();
            }
        }
        m_image = *image;
        m_shownUrl = url;
    } else {
        m_failedUrl = url;
    }
    updatePlaceholder();
    update();
    emit slideSettled();
}

void WelcomeSlideshow::updatePlaceholder()
{
    m_name->setText(m_storeName.value_or(QStringLiteral("Welcome")));
    const bool failed = !m_failedUrl.isEmpty();
    m_placeholder->setVisible(m_urls.isEmpty() || failed);
}

void WelcomeSlideshow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (showsPlaceholder()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // At m_fade 0.25 the old image is drawn at opacity 0.75 and the new one over it at 0.25.
    // Outside a fade the opacity stays at 1.
    if (!m_previous.isNull() && m_fade < 1) {
        painter.setOpacity(1 - m_fade);
        drawCovering(painter, rect(), m_previous);
        painter.setOpacity(m_fade);
    }
    drawCovering(painter, rect(), m_image);
}

void WelcomeSlideshow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Until a first image has arrived, each resize with a source starts another load, and the
    // earlier ones are voided by their generation.
    const std::optional<FirstFrameNetworkImage> source = currentSource();
    // A wider area needs the image decoded wider; a narrower one is fine as it is.
    if (source && (m_image.isNull() || m_image.width() < *source->cacheWidth())) {
        loadCurrent();
    }
}
