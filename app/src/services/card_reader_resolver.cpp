/*
 * Picks a card reader from the saved selection and two lazily fetched lists. A list request is
 * answered from its cache, or joins the load in its slot, or starts a new load raced against a
 * timer. Whichever of answer, failure or time-out comes first settles the load and wakes its
 * waiters, which then clear the slot and fill the cache. The generation counter, copied into each
 * load and raised by `invalidate`, keeps outdated answers out of the cache.
 */
#include "services/card_reader_resolver.h"

#include "config/app_config.h"
#include "server/error_texts.h"
#include "services/stripe_terminal_reader_service.h"
#include "services/viva_terminal_service.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"
#include "utils/timers.h"

#include <QCoroSignal>

// One list fetch that every caller asking while it runs shares. It ends once: with the list, or
// with the failure (the time-out included) after which callers get the fallback.
template<class T> struct CardReaderLoad
{
    CompletionSignal done;
    T value;
    bool ok = false;
    // The resolver's generation when the fetch began; it must still match when the answer arrives
    // for the list to be cached.
    quint64 generation = 0;
    const char *unavailable = ""; // the log line's start when the list could not be read
    Timers::Handle timer;

    // The first call wins. An answer arriving after the time-out finds the signal finished and is
    // discarded, so `value` and `ok` stay fixed once waiters have been woken.
    void settle(std::optional<T> fetched, const QString &failure)
    {
        if (done.finished()) {
            return;
        }
        timer.reset();
        if (fetched) {
            value = std::move(*fetched);
            ok = true;
        } else {
            qCWarning(lcCardReader).noquote() << unavailable + failure;
        }
        // This comes last because waiters read `value` and `ok` as soon as they resume.
        done.finish();
    }
};

namespace {

// Runs one fetch into its load; holds the service until the answer is read.
template<class T, class Service>
QCoro::Task<void> runCardReaderFetch(
    std::shared_ptr<CardReaderLoad<T>> load, std::shared_ptr<Service> keep, QCoro::Task<T> fetch)
{
    std::optional<T> fetched;
    QString failure;
    try {
        fetched = co_await std::move(fetch);
    } catch (const std::exception &e) {
        failure = humanizeError(e);
        // An exception with no staff text still needs a reason in the log, so its raw message is
        // used.
        if (failure.isEmpty()) {
            failure = QString::fromUtf8(e.what());
        }
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    (void)keep;
    // Each path ends here, since a load that is never settled by its fetch would leave callers
    // waiting for the time-out.
    load->settle(std::move(fetched), failure);
}

template<class T>
std::shared_ptr<CardReaderLoad<T>> newCardReaderLoad(
    const char *unavailable, quint64 generation, Timers &timers, std::chrono::milliseconds timeout)
{
    auto load = std::make_shared<CardReaderLoad<T>>();
    load->unavailable = unavailable;
    load->generation = generation;
    // The load owns its timer handle, so a strong pointer in the callback could make the load keep
    // itself alive. With a weak one the callback does nothing once the load is gone.
    const std::weak_ptr<CardReaderLoad<T>> weak = load;
    load->timer = timers.after(timeout, [weak, timeout] {
        if (const auto l = weak.lock()) {
            l->settle(std::nullopt,
                QStringLiteral("no answer within %1 ms").arg(qint64(timeout.count())));
        }
    });
    return load;
}

} // namespace

QString card_reader_resolver::readerDisplayName(const TerminalReader &reader)
{
    if (!reader.label.isEmpty()) {
        return reader.label;
    }
    if (reader.serialNumber && !reader.serialNumber->isEmpty()) {
        return *reader.serialNumber;
    }
    return reader.id;
}

CardReaderResolver::CardReaderResolver(std::shared_ptr<AppConfig> config,
    std::shared_ptr<StripeTerminalReaderService> wisepos, std::shared_ptr<VivaTerminalService> viva,
    std::chrono::milliseconds timeout, std::shared_ptr<Timers> timers)
    : m_config(std::move(config))
    , m_wisepos(std::move(wisepos))
    , m_viva(std::move(viva))
    , m_timeout(timeout)
    , m_timers(timers ? std::move(timers) : Timers::eventLoop())
{ }

CardReaderResolver::~CardReaderResolver() = default;

void CardReaderResolver::useTimers(std::shared_ptr<Timers> timers)
{
    if (timers) {
        m_timers = std::move(timers);
    }
}

// Waits for a load and moves its result into the cache. `load` is taken by value because
// `invalidate` or another waiter may empty the slot during the wait, and this copy keeps the
// result alive.
template<class T>
QCoro::Task<CardReaderResolver::Fetched<T>> CardReaderResolver::shared(
    std::shared_ptr<CardReaderLoad<T>> &slot, std::optional<T> &cache,
    std::shared_ptr<CardReaderLoad<T>> load)
{
    // A fetch that completed without suspending has already finished the signal; waiting for it
    // then would never resume.
    if (!load->done.finished()) {
        co_await qCoro(&load->done, &CompletionSignal::done);
    }
    // After `invalidate` the slot may hold a newer load, which a waiter of the old one must not
    // clear. Of several waiters on the same load, the first clears the slot and the rest find it
    // empty.
    if (slot == load) {
        slot.reset();
    }
    // A fetch begun before `invalidate` answers its callers but is not kept.
    if (load->ok && load->generation == m_generation) {
        cache = load->value;
    }
    // After a failure `value` is still the default-built T, which serves as the fallback, and `ok`
    // is false.
    co_return Fetched<T> { load->value, load->ok };
}

QCoro::Task<CardReaderResolver::Fetched<VivaTerminalList>> CardReaderResolver::fetchViva()
{
    if (m_vivaList) {
        co_return Fetched<VivaTerminalList> { *m_vivaList, true };
    }
    if (!m_vivaLoad) {
        m_vivaLoad = newCardReaderLoad<VivaTerminalList>(
            "[CardReaderResolver] Viva provider unavailable: ", m_generation, *m_timers, m_timeout);
        // The task is not awaited here: it runs on by itself, holding its own references to the
        // load and the service, while callers wait on the load's signal.
        runCardReaderFetch(m_vivaLoad, m_viva, m_viva->getTerminals());
    }
    co_return co_await shared(m_vivaLoad, m_vivaList, m_vivaLoad);
}

QCoro::Task<CardReaderResolver::Fetched<QList<TerminalReader>>> CardReaderResolver::fetchReaders()
{
    if (m_readerList) {
        co_return Fetched<QList<TerminalReader>> { *m_readerList, true };
    }
    if (!m_readerLoad) {
        m_readerLoad = newCardReaderLoad<QList<TerminalReader>>(
            "[CardReaderResolver] reader list unavailable: ", m_generation, *m_timers, m_timeout);
        runCardReaderFetch(m_readerLoad, m_wisepos, m_wisepos->getReaders(false));
    }
    co_return co_await shared(m_readerLoad, m_readerList, m_readerLoad);
}

QCoro::Task<VivaTerminalList> CardReaderResolver::vivaTerminals()
{
    co_return (co_await fetchViva()).value;
}

QCoro::Task<QList<TerminalReader>> CardReaderResolver::readers()
{
    co_return (co_await fetchReaders()).value;
}

// Raising the generation is what shuts out running fetches: a load begun at 0 no longer matches
// once the counter is 1. Emptying the slots makes the next caller start a new fetch instead of
// joining the old one.
void CardReaderResolver::invalidate()
{
    ++m_generation;
    m_vivaList.reset();
    m_vivaLoad.reset();
    m_readerList.reset();
    m_readerLoad.reset();
}

bool CardReaderResolver::vivaActive() const
{
    return m_vivaList && m_vivaList->isViva();
}

QCoro::Task<bool> CardReaderResolver::vivaAppRoute(QString readerId)
{
    const Fetched<VivaTerminalList> list = co_await fetchViva();
    // A failed fetch, another provider and an unknown id all give false.
    if (!list.ok || !list.value.isViva()) {
        co_return false;
    }
    for (const VivaTerminal &terminal : list.value.terminals) {
        if (terminal.id == readerId) {
            co_return terminal.appRoute;
        }
    }
    co_return false;
}

QCoro::Task<std::optional<CardReaderSelection>> CardReaderResolver::resolve()
{
    const std::optional<CardReaderSelection> saved = m_config->cardReaderSelection();
    if (saved && saved->mode == QLatin1String("viva")) {
        const Fetched<VivaTerminalList> viva = co_await fetchViva();
        // A list that could not be read says nothing against the saved terminal.
        if (!viva.ok || viva.value.isViva()) {
            co_return saved;
        }
        // The list was read and the provider is no longer Viva, so a Stripe reader is offered for
        // this call while the saved Viva choice stays as it is.
        co_return co_await resolveStripe(false);
    }
    if (saved) {
        co_return saved;
    }
    const Fetched<VivaTerminalList> viva = co_await fetchViva();
    // With no terminal or with two or more there is no single answer, so the choice passes to the
    // Stripe list.
    if (viva.ok && viva.value.isViva() && viva.value.terminals.size() == 1) {
        const VivaTerminal &only = viva.value.terminals.first();
        CardReaderSelection chosen;
        chosen.mode = QStringLiteral("viva");
        chosen.readerId = only.id;
        chosen.readerLabel = only.displayName();
        co_await m_config->setCardReaderSelection(chosen);
        co_return chosen;
    }
    co_return co_await resolveStripe(true);
}

QCoro::Task<std::optional<CardReaderSelection>> CardReaderResolver::resolveStripe(bool persist)
{
    const Fetched<QList<TerminalReader>> list = co_await fetchReaders();
    // A failed fetch needs no check of `ok`: its fallback list is empty, so it ends here like a
    // store with zero or several readers.
    if (list.value.size() != 1) {
        co_return std::nullopt;
    }
    const TerminalReader &only = list.value.first();
    CardReaderSelection chosen;
    chosen.mode = QStringLiteral("wisepos");
    chosen.readerId = only.id;
    chosen.readerLabel = only.label;
    if (persist) {
        co_await m_config->setCardReaderSelection(chosen);
    }
    co_return chosen;
}
