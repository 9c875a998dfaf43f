#include "shared/components/header_panel.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "services/shift_status_service.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_touch_picker.h"
#include "shared/header/card_reader_state.h"
#include "shared/services/broadcast_service.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

std::optional<QString> minutesText(const std::optional<qint64> &minutes)
{
    return minutes ? std::optional<QString>(QString::number(*minutes)) : std::nullopt;
}

PosPickerTone pickerTone(StoreTimeItem::Tone tone)
{
    switch (tone) {
    case StoreTimeItem::Tone::primary:
        return PosPickerTone::primary;
    case StoreTimeItem::Tone::danger:
        return PosPickerTone::danger;
    case StoreTimeItem::Tone::neutral:
        break;
    }
    return PosPickerTone::neutral;
}

} // namespace

HeaderPanel::HeaderPanel(HeaderPanelServices services, PosHeaderMode mode, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_mode(mode)
    , m_view(new PosHeaderView(this))
    , m_xzReads(nullptr)
{
    // The reads themselves and the manager check come with the shift reports; until then an
    // open shift is not passed on and the check only refreshes the state.
    XzReadsGate::Actions xz;
    const std::shared_ptr<ShiftStatusService> shifts = m_services.shifts;
    xz.refresh = [shifts]() -> QCoro::Task<ShiftStatus> {
        if (!shifts) {
            co_return ShiftStatus::unknownStatus();
        }
        co_return co_await shifts->refresh();
    };
    const QPointer<HeaderPanel> self(this);
    xz.showError = [self](QString text) {
        if (self) {
            PosToast::error(self.data(), text);
        }
    };
    m_xzReads = new XzReadsGate(std::move(xz), std::chrono::milliseconds(500), this);
    connect(m_xzReads, &XzReadsGate::busyChanged, this, &HeaderPanel::refresh);
    setObjectName(QStringLiteral("headerPanel"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    if (m_services.shifts) {
        connect(m_services.shifts.get(), &ShiftStatusService::statusChanged, this,
            &HeaderPanel::refresh);
    }
    refresh();
}

void HeaderPanel::refresh()
{
    m_view->setContent(PosLayout::of(this), model());
}

void HeaderPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (PosLayout::of(this) != m_view->posLayout()) {
        refresh();
    }
}

PosHeaderModel HeaderPanel::model()
{
    PosHeaderModel m;
    m.mode = m_mode;
    const std::shared_ptr<TerminalDetails> terminal
        = m_services.config ? m_services.config->terminalDetails() : nullptr;
    if (terminal && terminal->store) {
        const Store &store = *terminal->store;
        m.prepTime = minutesText(store.collectionTimeEta);
        m.prepPaused = store.collectionTempDisabled.value_or(false);
        m.deliveryTime = minutesText(store.deliveryTimeEta);
        m.deliveryPaused = store.deliveryTempDisabled.value_or(false);
        m.storeName = store.name;
    }
    if (terminal) {
        m.terminalName = terminal->name;
    }
    if (m_services.config) {
        m.readerConnected = cardReaderConnected(m_services.config->cardReaderSelection(), false);
    }
    m.shiftOpen = m_services.shifts && m_services.shifts->availability() == ShiftAvailability::open;

    const QPointer<HeaderPanel> self(this);
    const auto publish = [self](BroadcastMessage message) {
        return [self, message] {
            if (self && self->m_services.bus) {
                self->m_services.bus->broadcast(message);
            }
        };
    };
    const auto pick = [self](StoreTimeKind kind) {
        return [self, kind] {
            if (self) {
                QCoro::connect(self->pickTime(kind), self.data(), [] {});
            }
        };
    };
    m.shiftChecking = m_xzReads && m_xzReads->busy();
    m.onShift = [self] {
        if (self && self->m_xzReads) {
            self->m_xzReads->tap();
        }
    };
    m.onPrepTime = pick(StoreTimeKind::prep);
    m.onDeliveryTime = pick(StoreTimeKind::delivery);
    m.onReader = publish(BroadcastMessage::toggleSettings);
    m.onSettings = publish(BroadcastMessage::toggleSettings);
    m.onLock = publish(BroadcastMessage::lock);
    m.onPrimary = publish(m_mode == PosHeaderMode::settings ? BroadcastMessage::toggleSettings
                                                            : BroadcastMessage::toggleOrderHub);
    return m;
}

QCoro::Task<void> HeaderPanel::pickTime(StoreTimeKind kind)
{
    const PosHeaderModel current = model();
    const bool prep = kind == StoreTimeKind::prep;
    const std::optional<QString> minutes = prep ? current.prepTime : current.deliveryTime;
    const StoreTimePicker offer = storeTimePicker(kind,
        minutes ? std::optional<qint64>(minutes->toLongLong()) : std::nullopt,
        prep ? current.prepPaused : current.deliveryPaused);

    QList<PosTouchPickerItem<QString>> items;
    for (const StoreTimeItem &item : offer.items) {
        PosTouchPickerItem<QString> tile;
        tile.value = item.value;
        tile.label = item.label;
        tile.tone = pickerTone(item.tone);
        items.push_back(tile);
    }
    PosTouchPickerOptions<QString> options;
    options.subtitle = offer.subtitle;
    options.footerHint = offer.hint;

    const QPointer<HeaderPanel> self(this);
    const std::optional<QString> choice = co_await PosTouchPicker::show<QString>(
        this, offer.title, items, offer.selected, offer.columns, offer.tileHeight, options);
    if (!choice || !self || !m_services.store) {
        co_return;
    }
    StoreTimesUpdater updater(m_services.store, m_services.config);
    const QString outcome = co_await updater.apply(kind, *choice);
    if (!self) {
        co_return;
    }
    if (outcome == StoreTimesUpdater::kUpdated) {
        PosToast::success(this, outcome);
    } else {
        PosToast::error(this, outcome);
    }
    refresh();
}
