/*
 * Draws the card reader section of the settings from the state of its controller. Whenever the
 * controller reports a change, render() builds a new widget tree and swaps it in, so no widget is
 * updated in place. A tap on a card goes back to the controller as a selection, and the cards
 * themselves hold no choice of their own.
 */
#include "pages/settings/card_readers.h"

#include "services/card_reader_resolver.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/design/settings/pos_setting_row_card.h"
#include "shared/components/design/settings/pos_setting_rows.h"
#include "theme/pos_text.h"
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

// Members initialise in the order the header declares them: m_ui receives config before the
// controller's initialiser moves it away, and the controller is given m_ui. Swapping the two
// fields would break both.
CardReaders::CardReaders(
    std::shared_ptr<AppConfig> config, CardReaderServices services, QWidget *parent)
    : SettingsSection(QStringLiteral("cardReaders"), parent)
    , m_ui(this, config, nullptr)
    , m_controller(new CardReadersController(std::move(config), std::move(services), m_ui, this))
{
    connect(m_controller, &CardReadersController::changed, this, &CardReaders::render);
    connect(m_controller, &CardReadersController::loadsFinished, this, &CardReaders::loadsFinished);
    // Started after both connections, so that a signal emitted during the call itself still
    // reaches this section.
    m_controller->startLoads();
}

QWidget *CardReaders::readerCard(
    const TerminalReader &reader, const std::optional<CardReaderSelection> &on)
{
    // The mode is compared as well as the id, so a Viva selection that happens to carry the same
    // id does not mark this reader active.
    const bool active = on && on->isWisepos() && on->readerId == reader.id;
    // A reader without a status shows "unknown", and everything other than exactly "online" gets
    // the negative tone.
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
    // The tap comes long after this call, so the handler captures a copy of the choice and not the
    // reader reference.
    const CardReaderSelection choice = CardReadersController::readerSelection(reader);
    options.onTap = [this, choice] { QCoro::connect(m_controller->select(choice), this, [] {}); };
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
    options.onTap = [this, choice] { QCoro::connect(m_controller->select(choice), this, [] {}); };
    // A terminal with terminalId 42 reads "Viva · 42"; without one the separator is dropped too.
    const QString detail = terminal.terminalId.isEmpty()
        ? QStringLiteral("Viva")
        : QStringLiteral("Viva \u00b7 ") + terminal.terminalId;
    auto *card = new PosSettingRowCard(terminal.displayName(), detail, std::move(options));
    card->setObjectName(QStringLiteral("vivaCard_") + terminal.id);
    return card;
}

void CardReaders::render()
{
    // Without services there is nothing to list or refresh, so an empty widget replaces whatever
    // was shown.
    if (!m_controller->hasServices()) {
        replaceContent(new QWidget);
        return;
    }
    const CardReadersController &c = *m_controller;
    // Read once for the whole pass, so the summary and the cards agree on which reader is active.
    const std::optional<CardReaderSelection> on = c.effectiveSelection();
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
    connect(refresh, &PosPressable::clicked, m_controller, &CardReadersController::refreshReaders);
    header->addWidget(refresh);
    list->addLayout(header);

    // Each case below must set summary, because it is dereferenced straight after the switch. A
    // new Load value needs a case of its own.
    PosNotice *summary = nullptr;
    switch (c.readersLoad()) {
    case Load::loading: {
        PosNotice::Options busy;
        busy.busy = true;
        summary = new PosNotice(QStringLiteral("Checking which card reader this till uses\u2026"),
            PosStatusTone::info, busy);
        break;
    }
    case Load::failed:
        summary
            = new PosNotice(QStringLiteral("Could not load card readers: ") + c.readersFailure(),
                PosStatusTone::negative);
        break;
    case Load::loaded:
        // With readers loaded but none selected, the tone changes to attention to prompt a choice.
        summary = new PosNotice(CardReadersController::activeSummary(on, c.readers()),
            on ? PosStatusTone::neutral : PosStatusTone::attention);
        break;
    }
    summary->setObjectName(QStringLiteral("readersNotice"));
    list->addWidget(summary);
    // While loading or after a failure neither cards nor the empty notice appear: an empty list
    // means "none registered" only once the load has succeeded.
    if (c.readersLoad() == Load::loaded) {
        for (const TerminalReader &reader : c.readers()) {
            list->addWidget(readerCard(reader, on));
        }
        if (c.readers().isEmpty()) {
            auto *none = dashedNotice(QStringLiteral(
                "No smart card readers registered for this store. Register a WisePOS E in Back "
                "Office \u203a Setup \u203a Integrations \u203a Stripe."));
            none->setObjectName(QStringLiteral("noReadersNotice"));
            list->addWidget(none);
        }
    }
    // This part does not depend on readersLoad(), so Viva terminals can be listed and chosen even
    // when the Stripe readers failed to load. For another provider the heading is left out as
    // well.
    if (c.vivaList() && c.vivaList()->isViva()) {
        auto *overline
            = posStyledLabel(QStringLiteral("VIVA TERMINALS"), PosText::overline(), content);
        overline->setObjectName(QStringLiteral("vivaOverline"));
        list->addWidget(overline);
        if (c.vivaList()->terminals.isEmpty()) {
            auto *none = dashedNotice(QStringLiteral(
                "No Viva terminals registered for this store. Add one in the Back Office."));
            none->setObjectName(QStringLiteral("noVivaNotice"));
            list->addWidget(none);
        }
        for (const VivaTerminal &terminal : c.vivaList()->terminals) {
            list->addWidget(vivaCard(terminal, on));
        }
    }
    auto *caption = posStyledLabel(
        QStringLiteral("Card payments are presented on the active reader. Register readers in "
                       "Back Office \u203a Setup \u203a Integrations \u203a Stripe."),
        PosText::caption(), content);
    caption->setWordWrap(true);
    list->addWidget(caption);
    // The tree goes in only when complete, so the old content stays in place until then.
    replaceContent(content);
}
