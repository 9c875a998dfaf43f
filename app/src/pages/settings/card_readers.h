#pragma once

#include "config/card_reader_selection.h"
#include "pages/settings/settings_section.h"
#include "server/dto/terminal_reader.h"
#include "server/dto/viva_terminal.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class CardReaderResolver;
class StripeTerminalReaderService;

// What the card readers view works with; none of them: the view shows nothing.
struct CardReaderServices
{
    std::function<std::shared_ptr<StripeTerminalReaderService>()> readers;
    std::function<std::shared_ptr<CardReaderResolver>()> resolver;
};

// The card terminals this till can present card payments on (the store's smart readers and,
// with the Viva provider, its Viva terminals), which one is active, and the choice among them.
class CardReaders : public SettingsSection
{
    Q_OBJECT
public:
    CardReaders(
        std::shared_ptr<AppConfig> config, CardReaderServices services, QWidget *parent = nullptr);

    enum class Load { loading, failed, loaded };

    // The stored choice, unless it is a Viva terminal while no Viva list is active.
    std::optional<CardReaderSelection> effectiveSelection() const;
    // What the next card payment will use, in words.
    static QString activeSummary(
        const std::optional<CardReaderSelection> &selection, const QList<TerminalReader> &readers);
    static CardReaderSelection vivaSelection(const VivaTerminal &terminal);

    Load readersLoad() const { return m_readersLoad; }
    const QList<TerminalReader> &readers() const { return m_readers; }
    const std::optional<VivaTerminalList> &vivaList() const { return m_viva; }

    // Stores the choice and drops the resolver's lists; a refused write is shown and changes
    // nothing.
    QCoro::Task<void> select(CardReaderSelection selection);
    // Drops the resolver's lists and loads both lists again.
    void refreshReaders();

signals:
    void loadsFinished();

private:
    QCoro::Task<QList<TerminalReader>> loadReaders();
    QCoro::Task<void> runReaders(quint64 generation);
    QCoro::Task<void> runViva(quint64 generation);
    void startLoads();
    void render();
    QWidget *readerCard(const TerminalReader &reader, const std::optional<CardReaderSelection> &on);
    QWidget *vivaCard(const VivaTerminal &terminal, const std::optional<CardReaderSelection> &on);

    std::shared_ptr<AppConfig> m_config;
    CardReaderServices m_services;
    quint64 m_generation = 0;
    Load m_readersLoad = Load::loading;
    QList<TerminalReader> m_readers;
    QString m_readersFailure;
    std::optional<VivaTerminalList> m_viva; // none while loading
};
