#pragma once

#include "config/card_reader_selection.h"
#include "server/dto/terminal_reader.h"
#include "server/dto/viva_terminal.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppConfig;
class StripeTerminalReaderService;
class Timers;
class VivaTerminalService;
template<class T> struct CardReaderLoad;

namespace card_reader_resolver {
// The reader's label when not empty (as given), else its serial number, else its id.
QString readerDisplayName(const TerminalReader &reader);
} // namespace card_reader_resolver

// Decides which card reader takes the next card payment when the operator picked none, and keeps
// the store's two reader lists (Viva terminals with the card-terminal provider, server-driven
// Stripe readers) for every screen; one per process. Each list is fetched once and shared by the
// callers that ask while it is on its way; a successful list is kept until `invalidate`, a failed
// or slow one (past the time-out) gives a fallback that is never kept.
class CardReaderResolver
{
public:
    CardReaderResolver(std::shared_ptr<AppConfig> config,
        std::shared_ptr<StripeTerminalReaderService> wisepos,
        std::shared_ptr<VivaTerminalService> viva, std::chrono::milliseconds timeout,
        std::shared_ptr<Timers> timers = {});
    ~CardReaderResolver();

    std::chrono::milliseconds timeout() const { return m_timeout; }
    // The timers that cut off the list fetches started from now on (tests fire them by hand).
    void useTimers(std::shared_ptr<Timers> timers);

    // The reader for the next card payment, or none. Saves a choice only when none was saved.
    // A saved Viva choice is kept while the Viva list cannot be read.
    QCoro::Task<std::optional<CardReaderSelection>> resolve();
    QCoro::Task<VivaTerminalList> vivaTerminals();
    QCoro::Task<QList<TerminalReader>> readers();
    // Forgets both lists; a fetch already on its way answers its own callers but is not kept.
    void invalidate();
    // A Viva list is kept and its provider is "viva"; never fetches.
    bool vivaActive() const;
    // The Viva terminal with that record id takes payments through the Viva app.
    QCoro::Task<bool> vivaAppRoute(QString readerId);

private:
    // A list and whether it was fetched (false: the fallback after a failure).
    template<class T> struct Fetched
    {
        T value;
        bool ok = false;
    };
    template<class T>
    QCoro::Task<Fetched<T>> shared(std::shared_ptr<CardReaderLoad<T>> &slot,
        std::optional<T> &cache, std::shared_ptr<CardReaderLoad<T>> started);

    QCoro::Task<Fetched<VivaTerminalList>> fetchViva();
    QCoro::Task<Fetched<QList<TerminalReader>>> fetchReaders();
    QCoro::Task<std::optional<CardReaderSelection>> resolveStripe(bool persist);

    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<StripeTerminalReaderService> m_wisepos;
    std::shared_ptr<VivaTerminalService> m_viva;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Timers> m_timers;
    std::optional<VivaTerminalList> m_vivaList;
    std::shared_ptr<CardReaderLoad<VivaTerminalList>> m_vivaLoad;
    std::optional<QList<TerminalReader>> m_readerList;
    std::shared_ptr<CardReaderLoad<QList<TerminalReader>>> m_readerLoad;
    quint64 m_generation = 0;
};
