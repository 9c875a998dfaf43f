/*
 * Loads the store's readers and the Viva terminals side by side and keeps the chosen card reader
 * in AppConfig. startLoads clears the old state and starts runReaders and runViva under a common
 * generation number; each stores its own answer and emits changed. Whichever ends last also emits
 * loadsFinished. The choice itself is not cached here: select writes it to the config and
 * effectiveSelection reads it back from there.
 */
#include "pages/settings/model/card_readers_controller.h"

#include "config/app_config.h"
#include "pages/settings/model/settings_ui_port.h"
#include "server/error_texts.h"
#include "services/card_reader_resolver.h"
#include "services/stripe_terminal_reader_service.h"
#include "utils/log_categories.h"

#include <QPointer>

CardReadersController::CardReadersController(
    std::shared_ptr<AppConfig> config, CardReaderServices services, SettingsUi &ui, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_services(std::move(services))
    , m_ui(ui)
{ }

std::shared_ptr<CardReaderResolver> CardReadersController::resolver() const
{
    return m_services.resolver ? m_services.resolver() : nullptr;
}

// A stored Viva choice is hidden, not erased: it counts again once the resolver reports Viva as
// active. Other choices pass through unchecked against the loaded readers.
std::optional<CardReaderSelection> CardReadersController::effectiveSelection() const
{
    const std::optional<CardReaderSelection> &stored = m_config->cardReaderSelection();
    if (!stored) {
        return std::nullopt;
    }
    if (stored->isViva()) {
        const std::shared_ptr<CardReaderResolver> r = resolver();
        if (!r || !r->vivaActive()) {
            return std::nullopt;
        }
    }
    return stored;
}

QString CardReadersController::activeSummary(
    const std::optional<CardReaderSelection> &selection, const QList<TerminalReader> &readers)
{
    // Dereferences selection, so it may be called only in the branches that have tested it. With
    // an empty label and the id "r1", the reader branch yields "Active: reader r1".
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
    // A single reader is named only when nothing is chosen. No readers, several readers or a
    // choice whose mode matches none of the branches above end in the general text below.
    if (!selection && readers.size() == 1) {
        return QStringLiteral("Not set \u2014 the next card payment will use ")
            + card_reader_resolver::readerDisplayName(readers.first())
            + QStringLiteral(", the only reader registered for this store. Choose below to "
                             "override.");
    }
    return QStringLiteral("Not set \u2014 choose a reader below before taking a card payment.");
}

CardReaderSelection CardReadersController::vivaSelection(const VivaTerminal &terminal)
{
    CardReaderSelection s;
    s.mode = QStringLiteral("viva");
    s.readerId = terminal.id;
    s.readerLabel = terminal.displayName();
    return s;
}

// The label is stored as the reader has it; if it is empty, activeSummary falls back to the id.
CardReaderSelection CardReadersController::readerSelection(const TerminalReader &reader)
{
    CardReaderSelection s;
    s.mode = QStringLiteral("wisepos");
    s.readerId = reader.id;
    s.readerLabel = reader.label;
    return s;
}

void CardReadersController::startLoads()
{
    // The number marks the answers of this round. If a refresh raises it from 1 to 2 while the
    // first round is still waiting, that round's answers carry 1 and are dropped.
    const quint64 generation = ++m_generation;
    // The state is reset before the tasks start, because a QCoro task runs at once up to its first
    // suspension and could already store its answer.
    m_readersLoad = Load::loading;
    m_readers.clear();
    m_viva.reset();
    emit changed();
    QCoro::connect(runReaders(generation), this, [] {});
    QCoro::connect(runViva(generation), this, [] {});
}

// The resolver must drop its lists before the loads start, or runViva could be answered from the
// old ones.
void CardReadersController::refreshReaders()
{
    if (const std::shared_ptr<CardReaderResolver> r = resolver()) {
        r->invalidate();
    }
    startLoads();
}

QCoro::Task<QList<TerminalReader>> CardReadersController::loadReaders()
{
    if (!m_services.readers) {
        co_return QList<TerminalReader>();
    }
    const std::shared_ptr<StripeTerminalReaderService> readers = m_services.readers();
    try {
        // The synchronising call is tried first. Its failure is only logged, and the plain call
        // after the block decides; it stands outside the handler because co_await is not allowed
        // in a catch block. An error from that second call reaches runReaders.
        co_return co_await readers->getReaders(true);
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "[CardReaders] sync list failed, falling back:" << e.what();
    }
    co_return co_await readers->getReaders(false);
}

QCoro::Task<void> CardReadersController::runReaders(quint64 generation)
{
    const QPointer<CardReadersController> self(this);
    QList<TerminalReader> list;
    std::optional<QString> failure;
    try {
        list = co_await loadReaders();
    } catch (...) {
        failure = humanizeError(std::current_exception());
    }
    // The self test comes first, since m_generation can be read only while the controller exists.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_readersLoad = failure ? Load::failed : Load::loaded;
    // After a failure the list is empty, so old readers are never shown beside the error text.
    m_readers = list;
    m_readersFailure = failure.value_or(QString());
    emit changed();
    // m_viva is set only once runViva has answered. Together with the matching test there, this
    // makes the later of the two loads report the end of the round.
    if (m_viva) {
        emit loadsFinished();
    }
}

QCoro::Task<void> CardReadersController::runViva(quint64 generation)
{
    const QPointer<CardReadersController> self(this);
    const std::shared_ptr<CardReaderResolver> r = resolver();
    VivaTerminalList list;
    if (r) {
        // The resolver never fails: a list it cannot read is provider "stripe" without terminals.
        list = co_await r->vivaTerminals();
    }
    if (!self || generation != m_generation) {
        co_return;
    }
    // Set even when there is no resolver, as an empty optional means that the list is still
    // loading.
    m_viva = list;
    emit changed();
    if (m_readersLoad != Load::loading) {
        emit loadsFinished();
    }
}

QCoro::Task<void> CardReadersController::select(CardReaderSelection selection)
{
    const QPointer<CardReadersController> self(this);
    // The local copy keeps the config alive through the write if the controller is destroyed
    // meanwhile.
    const std::shared_ptr<AppConfig> config = m_config;
    std::exception_ptr failure;
    try {
        co_await config->setCardReaderSelection(std::move(selection));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_ui.toast(SettingsUi::failure(
            QStringLiteral("Could not save the card reader: ") + humanizeError(failure)));
        co_return;
    }
    // Reached only after a successful write, so a refused one leaves the resolver's lists alone
    // and emits no change.
    if (const std::shared_ptr<CardReaderResolver> r = resolver()) {
        r->invalidate();
    }
    emit changed();
}
