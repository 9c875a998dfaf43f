/*
 * Draws the Menu section from the state of its MenuSettingsController. A tap on the refresh button
 * starts the controller's rebuild, the controller emits changed when it starts and when it ends,
 * and each signal makes render build the whole content anew. No widget is updated in place, so the
 * button, brand card and message are as current as the last render. The small BrandSquare widget
 * supplies the picture on the brand card.
 */
#include "pages/settings/menu_settings_tab.h"

#include "config/app_config.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "theme/pos_text.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kMenuCardGap = 12;

// The brand's initial on a small dark square.
class BrandSquare : public QWidget
{
public:
    // An empty name shows "?", and "pizza" shows "P". The letter is also the accessible name, as
    // the painted text is not readable otherwise.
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

// The members are initialised in the order the class declares them: m_ui takes the config from
// m_services, and the controller keeps a reference to m_ui, so neither can move ahead of what it
// uses.
MenuSettings::MenuSettings(Services services, QWidget *parent)
    : SettingsSection(QStringLiteral("menuTab"), parent)
    , m_services(std::move(services))
    , m_ui(this, m_services.config, nullptr)
    , m_controller(new MenuSettingsController({ m_services.menu, m_services.menuSync }, m_ui, this))
{
    connect(m_controller, &MenuSettingsController::changed, this, &MenuSettings::render);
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
    // The button is built from the controller's state, so the render at the start of a rebuild
    // shows it disabled and loading, and the one at the end frees it again.
    refresh->setEnabled(!refreshing());
    refresh->setLoading(refreshing());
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
    // Without a selected brand the card is left out. The count appears from two brands on: with
    // three, the detail reads the name followed by "3 brands available", while one brand or a
    // missing list gives just the name.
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
    // The message is absent during a rebuild, so the notice of the previous one disappears as soon
    // as a new one starts.
    if (const std::optional<QString> &message = m_controller->message()) {
        auto *notice = new PosNotice(*message,
            m_controller->failed() ? PosStatusTone::negative : PosStatusTone::positive, {},
            content);
        notice->setObjectName(QStringLiteral("menuMessage"));
        list->addWidget(notice);
    }

    replaceContent(content);
}
