#include "pages/settings/card_readers.h"

#include "config/app_config.h"
#include "server/error_texts.h"
#include "services/card_reader_resolver.h"
#include "services/stripe_terminal_reader_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "shared/components/design/settings/pos_setting_rows.h"
#include "theme/pos_text.h"
#include "utils/log_categories.h"
#include "utils/utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QLabel *activeCaption(QWidget *parent = nullptr)
{
    auto *label = posStyledLabel(
        QStringLiteral("Active"), PosText::caption().withColor(PosColors::primary), parent);
    label->setObjectName(QStringLiteral("readerActive"));
    return label;
}

PosNotice *dashedNotice(const QString &text)
{
    PosNotice::Options dashed;
    dashed.dashed = true;
    return new PosNotice(text, PosStatusTone::neutral, dashed);
}

} // namespace

CardReaders::CardReaders(
    std::shared_ptr<AppConfig> config, CardReaderServices services, QWidget *parent)
    : SettingsSection(QStringLiteral("cardReaders"), parent)
    , m_config(std::move(config))
    , m_services(std::move(services))
{
    startLoads();
}

std::optional<CardReaderSelection> CardReaders::effectiveSelection() const
{
    const std::optional<CardReaderSelection> &stored = m_config->cardReaderSelection();
    if (!stored) {
        return std::nullopt;
    }
    if (stored->isViva()) {
        const std::shared_ptr<CardReaderResolver> resolver
            = m_services.resolver ? m_services.resolver() : nullptr;
        if (!resolver || !resolver->vivaActive()) {
            return std::nullopt;
        }
    }
    return stored;
}

QString CardReaders::activeSummary(
    const std::optional<CardReaderSelection> &selection, const QList<TerminalReader> &readers)
{
    const auto labelOr = [&selection](const QString &fallback) {
        const QString label = selection->readerLabel.value_or(QString());
        return label.isEmpty() ? fallback + selection->readerId.value_or(QString()) : label;
    };
    if (selection && selection->isViva()) {
        return QStringLiteral("Active: ") + labelOr(QStringLiteral("Viva terminal "))
            + QStringLiteral(". Card payments are presented on that Viva terminal.");
    }
    if (selection && selection->isWisepos()) {
        return QStringLiteral("Active: ") + labelOr(QStringLiteral("reader "))
            + QStringLiteral(". Card payments are presented on that reader.");
    }
    if (selection && selection->mode == QLatin1String("on_device")) {
        return QStringLiteral("Active: on-device reader. Card payments use this device (WisePad "
                              "3 / Tap to Pay / USB).");
    }
    if (!selection && readers.size() == 1) {
        return QStringLiteral("Not set \u2014 the next card payment will use ")
            + card_reader_resolver::readerDisplayName(readers.first())
            + QStringLiteral(", the only reader registered for this store. Choose below to "
                             "override.");
    }
    return QStringLiteral("Not set \u2014 choose a reader below before taking a card payment.");
}

CardReaderSelection CardReaders::vivaSelection(const VivaTerminal &terminal)
{
    CardReaderSelection s;
    s.mode = QStringLiteral("viva");
    s.readerId = terminal.id;
    s.readerLabel = terminal.displayName();
    return s;
}

void CardReaders::startLoads()
{
    const quint64 generation = ++m_generation;
    m_readersLoad = Load::loading;
    m_readers.clear();
    m_viva.reset();
    render();
    QCoro::connect(runReaders(generation), this, [] {});
    QCoro::connect(runViva(generation), this, [] {});
}

void CardReaders::refreshReaders()
{
    if (const auto resolver = m_services.resolver ? m_services.resolver() : nullptr) {
        resolver->invalidate();
    }
    startLoads();
}

QCoro::Task<QList<TerminalReader>> CardReaders::loadReaders()
{
    if (!m_services.readers) {
        co_return QList<TerminalReader>();
    }
    const std::shared_ptr<StripeTerminalReaderService> readers = m_services.readers();
    try {
        co_return co_await readers->getReaders(true);
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "[CardReaders] sync list failed, falling back:" << e.what();
    }
    co_return co_await readers->getReaders(false);
}

QCoro::Task<void> CardReaders::runReaders(quint64 generation)
{
    const QPointer<CardReaders> self(this);
    QList<TerminalReader> list;
    std::optional<QString> failure;
    try {
        list = co_await loadReaders();
    } catch (...) {
        failure = humanizeError(std::current_exception());
    }
    if (!self || generation != m_generation) {
        co_return;
    }
    m_readersLoad = failure ? Load::failed : Load::loaded;
    m_readers = list;
    m_readersFailure = failure.value_or(QString());
    render();
    if (m_viva) {
        emit loadsFinished();
    }
}

QCoro::Task<void> CardReaders::runViva(quint64 generation)
{
    const QPointer<CardReaders> self(this);
    const std::shared_ptr<CardReaderResolver> resolver
        = m_services.resolver ? m_services.resolver() : nullptr;
    VivaTerminalList list;
    if (resolver) {
        // The resolver never fails: a list it cannot read is provider "stripe" without terminals.
        list = co_await resolver->vivaTerminals();
    }
    if (!self || generation != m_generation) {
        co_return;
    }
    m_viva = list;
    render();
    if (m_readersLoad != Load::loading) {
        emit loadsFinished();
    }
}

QCoro::Task<void> CardReaders::select(CardReaderSelection selection)
{
    const QPointer<CardReaders> self(this);
    const std::shared_ptr<AppConfig> config = m_config;
    try {
        co_await config->setCardReaderSelection(std::move(selection));
    } catch (...) {
        if (self) {
            PosToast::error(this,
                QStringLiteral("Could not save the card reader: ")
                    + humanizeError(std::current_exception()));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (const auto resolver = m_services.resolver ? m_services.resolver() : nullptr) {
        resolver->invalidate();
    }
    render();
}

QWidget *CardReaders::readerCard(
    const TerminalReader &reader, const std::optional<CardReaderSelection> &on)
{
    const bool active = on && on->isWisepos() && on->readerId == reader.id;
    const QString status = reader.status.value_or(QStringLiteral("unknown"));
    const bool online = status == QLatin1String("online");
    PosSettingRowCard::Options options;
    options.trailing
        = { posSettingPill(status, online ? PosStatusTone::positive : PosStatusTone::negative) };
    if (active) {
        options.trailing.append(activeCaption());
    }
    options.selected = active;
    const QString name = card_reader_resolver::readerDisplayName(reader);
    options.semanticsLabel = QStringLiteral("Use ") + name;
    CardReaderSelection choice;
    choice.mode = QStringLiteral("wisepos");
    choice.readerId = reader.id;
    choice.readerLabel = reader.label;
    options.onTap = [this, choice] { QCoro::connect(select(choice), this, [] {}); };
    auto *card = new PosSettingRowCard(name,
        utils::joinNonEmpty({ reader.deviceType, reader.serialNumber }, QStringLiteral(" \u00b7 ")),
        std::move(options));
    card->setObjectName(QStringLiteral("readerCard_") + reader.id);
    return card;
}

QWidget *CardReaders::vivaCard(
    const VivaTerminal &terminal, const std::optional<CardReaderSelection> &on)
{
    const bool active = on && on->isViva() && on->readerId == terminal.id;
    PosSettingRowCard::Options options;
    if (active) {
        options.trailing.append(activeCaption());
    }
    options.selected = active;
    options.semanticsLabel = QStringLiteral("Use ") + terminal.displayName();
    const CardReaderSelection choice = vivaSelection(terminal);
    options.onTap = [this, choice] { QCoro::connect(select(choice), this, [] {}); };
    const QString detail = terminal.terminalId.isEmpty()
        ? QStringLiteral("Viva")
        : QStringLiteral("Viva \u00b7 ") + terminal.terminalId;
    auto *card = new PosSettingRowCard(terminal.displayName(), detail, std::move(options));
    card->setObjectName(QStringLiteral("vivaCard_") + terminal.id);
    return card;
}

void CardReaders::render()
{
    if (!m_services.readers && !m_services.resolver) {
        replaceContent(new QWidget);
        return;
    }
    const std::optional<CardReaderSelection> on = effectiveSelection();
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 12, 0, 0);
    list->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->addWidget(
        posStyledLabel(QStringLiteral("STRIPE CARD READERS"), PosText::overline(), content));
    header->addStretch(1);
    auto *refresh
        = new PosButton(QStringLiteral("Refresh readers"), PosButtonKind::ghost, PosButtonSize::xs);
    refresh->setObjectName(QStringLiteral("refreshReadersButton"));
    connect(refresh, &PosPressable::clicked, this, &CardReaders::refreshReaders);
    header->addWidget(refresh);
    list->addLayout(header);

    PosNotice *summary = nullptr;
    switch (m_readersLoad) {
    case Load::loading: {
        PosNotice::Options busy;
        busy.busy = true;
        summary = new PosNotice(QStringLiteral("Checking which card reader this till uses\u2026"),
            PosStatusTone::info, busy);
        break;
    }
    case Load::failed:
        summary = new PosNotice(QStringLiteral("Could not load card readers: ") + m_readersFailure,
            PosStatusTone::negative);
        break;
    case Load::loaded:
        summary = new PosNotice(
            activeSummary(on, m_readers), on ? PosStatusTone::neutral : PosStatusTone::attention);
        break;
    }
    summary->setObjectName(QStringLiteral("readersNotice"));
    list->addWidget(summary);
    if (m_readersLoad == Load::loaded) {
        for (const TerminalReader &reader : m_readers) {
            list->addWidget(readerCard(reader, on));
        }
        if (m_readers.isEmpty()) {
            auto *none = dashedNotice(QStringLiteral(
                "No smart card readers registered for this store. Register a WisePOS E in Back "
                "Office \u203a Setup \u203a Integrations \u203a Stripe."));
            none->setObjectName(QStringLiteral("noReadersNotice"));
            list->addWidget(none);
        }
    }
    if (m_viva && m_viva->isViva()) {
        auto *overline
            = posStyledLabel(QStringLiteral("VIVA TERMINALS"), PosText::overline(), content);
        overline->setObjectName(QStringLiteral("vivaOverline"));
        list->addWidget(overline);
        if (m_viva->terminals.isEmpty()) {
            auto *none = dashedNotice(QStringLiteral(
                "No Viva terminals registered for this store. Add one in the Back Office."));
            none->setObjectName(QStringLiteral("noVivaNotice"));
            list->addWidget(none);
        }
        for (const VivaTerminal &terminal : m_viva->terminals) {
            list->addWidget(vivaCard(terminal, on));
        }
    }
    auto *caption = posStyledLabel(
        QStringLiteral("Card payments are presented on the active reader. Register readers in "
                       "Back Office \u203a Setup \u203a Integrations \u203a Stripe."),
        PosText::caption(), content);
    caption->setWordWrap(true);
    list->addWidget(caption);
    replaceContent(content);
}
