#include "pages/settings/menu_settings_tab.h"

#include "cache/cached_menu_service.h"
#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "server/error_texts.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "theme/pos_text.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

constexpr int kMenuCardGap = 12;
constexpr std::chrono::milliseconds kMenuSuccessTime = 3s;
constexpr std::chrono::milliseconds kMenuFailureTime = 5s;

// The brand's initial on a small dark square.
class BrandSquare : public QWidget
{
public:
    BrandSquare(const QString &name, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_letter(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper())
    {
        setObjectName(QStringLiteral("brandSquare"));
        setAccessibleName(m_letter);
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x14, 0x17, 0x1A));
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        p.setPen(Qt::white);
        p.setFont(PosText::label().withWeight(700).font());
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

} // namespace

MenuSettings::MenuSettings(Services services, QWidget *parent)
    : SettingsSection(QStringLiteral("menuTab"), parent)
    , m_services(std::move(services))
{
    render();
}

void MenuSettings::render()
{
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(kMenuCardGap);

    auto *refresh
        = new PosButton(QStringLiteral("Refresh menu"), PosButtonKind::outline, PosButtonSize::sm);
    refresh->setObjectName(QStringLiteral("refreshMenuButton"));
    refresh->setLeadingIcon(PosIcon::refresh);
    refresh->setEnabled(!m_refreshing);
    refresh->setLoading(m_refreshing);
    connect(refresh, &PosPressable::clicked, this,
        [this] { QCoro::connect(refreshMenu(), this, [] {}); });
    PosSettingRowCard::Options cache;
    cache.trailing = { refresh };
    auto *cacheCard = new PosSettingRowCard(QStringLiteral("Menu cache"),
        QStringLiteral("Cached on this till for instant loading \u00b7 updates by itself when the "
                       "menu changes in Back Office"),
        std::move(cache), content);
    cacheCard->setObjectName(QStringLiteral("menuCacheCard"));
    list->addWidget(cacheCard);

    const AppConfig &config = *m_services.config;
    if (const std::optional<VirtualBrand> brand = config.selectedVirtualBrand()) {
        const qsizetype brands = config.virtualBrands().value_or(QList<VirtualBrand>()).size();
        const QString detail = brands < 2
            ? brand->name
            : brand->name + QStringLiteral(" \u00b7 ") + QString::number(brands)
                + QStringLiteral(" brands available \u00b7 switch from the menu rail on Create");
        PosSettingRowCard::Options options;
        options.trailing = { new BrandSquare(brand->name) };
        auto *brandCard
            = new PosSettingRowCard(QStringLiteral("Brand"), detail, std::move(options), content);
        brandCard->setObjectName(QStringLiteral("brandCard"));
        list->addWidget(brandCard);
    }
    if (m_message) {
        const bool failed = m_message->contains(QStringLiteral("Error"));
        auto *notice = new PosNotice(
            *m_message, failed ? PosStatusTone::negative : PosStatusTone::positive, {}, content);
        notice->setObjectName(QStringLiteral("menuMessage"));
        list->addWidget(notice);
    }

    replaceContent(content);
}

QCoro::Task<void> MenuSettings::refreshMenu()
{
    m_refreshing = true;
    m_message.reset();
    render();
    const QPointer<MenuSettings> self(this);
    std::optional<QString> message;
    bool failed = false;
    try {
        const auto cached = std::dynamic_pointer_cast<CachedMenuService>(m_services.menu());
        if (cached) {
            const std::shared_ptr<MenuSyncService> sync
                = m_services.menuSync ? m_services.menuSync() : nullptr;
            if (sync) {
                co_await sync->refreshAll();
            } else {
                co_await cached->reloadCache();
            }
            message = kRefreshed;
        } else {
            message = kNotCaching;
        }
    } catch (...) {
        message
            = QStringLiteral("Error refreshing menu: ") + humanizeError(std::current_exception());
        failed = true;
    }
    if (!self) {
        co_return;
    }
    m_message = message;
    m_refreshing = false;
    render();
    if (failed) {
        PosToast::showFor(this, *message, PosToastKind::error, kMenuFailureTime);
    } else if (message == kRefreshed) {
        PosToast::showFor(this, QStringLiteral("Menu cache refreshed successfully!"),
            PosToastKind::success, kMenuSuccessTime);
    }
}
