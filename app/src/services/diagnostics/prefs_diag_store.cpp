#include "services/diagnostics/prefs_diag_store.h"

#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "server/json/reading_thread.h"
#include "utils/clock.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"

#include "platform/process_teardown.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

const QString PrefsDiagStore::kSessionOpenKey = QStringLiteral("diag.sessionOpen");
const QString PrefsDiagStore::kHistoryKey = QStringLiteral("diag.snapshotHistory.v1");
const QString PrefsDiagStore::kLastSnapshotKey = QStringLiteral("diag.lastSnapshot");

namespace {

// The end of the process-wide chain of diagnostic writes: the link of the write queued last.
std::shared_ptr<CompletionSignal> &diagChainTail()
{
    static std::shared_ptr<CompletionSignal> *tail = [] {
        auto *made = new std::shared_ptr<CompletionSignal>;
        platform::releaseAtQuit([made] { made->reset(); });
        return made;
    }();
    return *tail;
}

QCoro::Task<void> diagChainWait(std::shared_ptr<CompletionSignal> link)
{
    if (link && !link->finished()) {
        co_await qCoro(link.get(), &CompletionSignal::done);
    }
}

// One write's place in the chain: taken when the write is called, given up however it ends.
class DiagChainLink
{
public:
    DiagChainLink()
        : m_previous(std::exchange(diagChainTail(), std::make_shared<CompletionSignal>()))
        , m_mine(diagChainTail())
    { }
    ~DiagChainLink() { m_mine->finish(); }
    DiagChainLink(const DiagChainLink &) = delete;
    DiagChainLink &operator=(const DiagChainLink &) = delete;

    QCoro::Task<void> turn() const { return diagChainWait(m_previous); }

private:
    std::shared_ptr<CompletionSignal> m_previous;
    std::shared_ptr<CompletionSignal> m_mine;
};

QCoro::Task<void> diagWrite(std::shared_ptr<DiagPreferences> prefs, QString key, QVariant value)
{
    if (!prefs) {
        co_return;
    }
    const bool kept = co_await prefs->write(key, value);
    if (!kept) {
        throw PreferenceWriteError(key);
    }
}

// The history as it stands, without waiting for the chain.
QList<DiagHistoryEntry> diagHistoryNow(const DiagPreferences *prefs)
{
    QList<DiagHistoryEntry> entries;
    const PreferencesStore *store = prefs ? prefs->store() : nullptr;
    if (!store) {
        return entries;
    }
    QStringList texts;
    try {
        texts = store->textList(PrefsDiagStore::kHistoryKey).value_or(QStringList());
    } catch (const PreferenceFormatError &e) {
        // A damaged history is dropped; the next beacon writes a new one.
        qCWarning(lcConfig).noquote() << QString::fromUtf8(e.what());
    }
    for (const QString &text : texts) {
        if (auto entry = DiagHistoryEntry::fromJsonText(text)) {
            entries.append(std::move(*entry));
        }
    }
    if (entries.isEmpty()) {
        std::optional<QString> last;
        try {
            last = store->text(PrefsDiagStore::kLastSnapshotKey);
        } catch (const PreferenceFormatError &) { }
        if (last) {
            entries.append(DiagHistoryEntry { *last, std::nullopt });
        }
    }
    if (entries.size() > DiagStore::kHistoryLimit) {
        entries = entries.mid(entries.size() - DiagStore::kHistoryLimit);
    }
    return entries;
}

// Appends the entry to the history, keeping the last kHistoryLimit. Runs in its caller's place in
// the chain: the history read here is the one the write replaces.
QCoro::Task<void> diagAppend(std::shared_ptr<DiagPreferences> prefs, DiagHistoryEntry entry)
{
    QList<DiagHistoryEntry> history = diagHistoryNow(prefs.get());
    history.append(std::move(entry));
    QStringList texts;
    for (qsizetype i = std::max<qsizetype>(0, history.size() - DiagStore::kHistoryLimit);
         i < history.size(); ++i) {
        texts.append(QString::fromUtf8(history.at(i).toJsonText()));
    }
    co_await diagWrite(std::move(prefs), PrefsDiagStore::kHistoryKey, texts);
}

// The heartbeat's records go to a small file of their own beside the preferences file: each beacon
// then rewrites (and flushes, off the UI thread) a few hundred bytes, not the whole preferences.
// Preferences that are not a file (tests, a store in memory) keep them themselves.
std::shared_ptr<DiagPreferences> diagFileBeside(std::shared_ptr<PreferencesStore> preferences)
{
    const auto *file = dynamic_cast<const SettingsPreferencesStore *>(preferences.get());
    if (!file) {
        return std::make_shared<DiagPreferences>(std::move(preferences));
    }
    return std::make_shared<DiagPreferences>(
        std::make_shared<SettingsPreferencesStore>(
            QFileInfo(file->filePath()).dir().filePath(PrefsDiagStore::kFileName)),
        true);
}

} // namespace

DiagPreferences::DiagPreferences(std::shared_ptr<PreferencesStore> store, bool ownStore)
    : m_store(std::move(store))
    , m_ownStore(ownStore)
{ }

DiagPreferences::~DiagPreferences() = default;

QCoro::Task<bool> DiagPreferences::write(QString key, QVariant value)
{
    // Held for the write: the owner may let go of the store meanwhile.
    const std::shared_ptr<PreferencesStore> store = m_store;
    if (!store) {
        co_return true;
    }
    auto write = [store, key, value] {
        return value.isValid() ? store->setValue(key, value) : store->remove(key);
    };
    if (!m_ownStore) {
        co_return write();
    }
    // A flush to a busy disk takes longer than a frame.
    co_return co_await reading_thread::run(std::move(write));
}

PrefsDiagStore::PrefsDiagStore(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(preferences ? diagFileBeside(std::move(preferences)) : nullptr)
{ }

PrefsDiagStore::PrefsDiagStore(std::shared_ptr<DiagPreferences> preferences)
    : m_preferences(std::move(preferences))
{ }

QCoro::Task<void> PrefsDiagStore::markSessionOpen(QString firstLine)
{
    const std::shared_ptr<DiagPreferences> prefs = m_preferences;
    const DiagHistoryEntry entry { std::move(firstLine), Clock::instance().now().toUTC() };
    const DiagChainLink link;
    co_await link.turn();
    co_await diagWrite(prefs, kHistoryKey, QVariant());
    co_await diagWrite(prefs, kLastSnapshotKey, QVariant());
    co_await diagWrite(prefs, kSessionOpenKey, true);
    co_await diagAppend(prefs, entry);
}

QCoro::Task<void> PrefsDiagStore::markCleanShutdown()
{
    const std::shared_ptr<DiagPreferences> prefs = m_preferences;
    const DiagChainLink link;
    co_await link.turn();
    co_await diagWrite(prefs, kSessionOpenKey, false);
}

QCoro::Task<void> PrefsDiagStore::writeSnapshot(QString line)
{
    const std::shared_ptr<DiagPreferences> prefs = m_preferences;
    const DiagHistoryEntry entry { std::move(line), Clock::instance().now().toUTC() };
    const DiagChainLink link;
    co_await link.turn();
    co_await diagAppend(prefs, entry);
}

QCoro::Task<bool> PrefsDiagStore::wasSessionOpen()
{
    const std::shared_ptr<DiagPreferences> prefs = m_preferences;
    // A place in the chain: no write (which may run on another thread) changes what is read.
    const DiagChainLink link;
    co_await link.turn();
    const PreferencesStore *store = prefs ? prefs->store() : nullptr;
    co_return store && store->flag(kSessionOpenKey).value_or(false);
}

QCoro::Task<QList<DiagHistoryEntry>> PrefsDiagStore::readHistory()
{
    const std::shared_ptr<DiagPreferences> prefs = m_preferences;
    const DiagChainLink link;
    co_await link.turn();
    co_return diagHistoryNow(prefs.get());
}

QCoro::Task<std::optional<QString>> PrefsDiagStore::readSnapshot()
{
    const QList<DiagHistoryEntry> history = co_await readHistory();
    if (history.isEmpty()) {
        co_return std::nullopt;
    }
    co_return history.last().snapshot;
}
