#pragma once

#include "config/card_reader_selection.h"
#include "server/dto/terminal_reader.h"
#include "server/dto/viva_terminal.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class CardReaderResolver;
class SettingsUi;
class StripeTerminalReaderService;

// What the card readers work with; none of them: there is nothing to show.
struct CardReaderServices
{
    std::function<std::shared_ptr<StripeTerminalReaderService>()> readers;
    std::function<std::shared_ptr<CardReaderResolver>()> resolver;
};

// The card terminals this till can present card payments on (the store's smart readers and,
// with the Viva provider, its Viva terminals) without their widgets: both lists, loaded side by
// side (a later load drops the answers of an earlier one), which one is active, and the choice.
class CardReadersController : public QObject
{
    Q_OBJECT
public:
    enum class Load { loading, failed, loaded };

    // `ui` outlives the controller (the view that shows it owns both).
    CardReadersController(std::shared_ptr<AppConfig> config, CardReaderServices services,
        SettingsUi &ui, QObject *parent = nullptr);

    bool hasServices() const { return m_services.readers || m_services.resolver; }
    // The stored choice, unless it is a Viva terminal while no Viva list is active.
    std::optional<CardReaderSelection> effectiveSelection() const;
    // What the next card payment will use, in words.
    static QString activeSummary(
        const std::optional<CardReaderSelection> &selection, const QList<TerminalReader> &readers);
    static CardReaderSelection vivaSelection(const VivaTerminal &terminal);
    static CardReaderSelection readerSelection(const TerminalReader &reader);

    Load readersLoad() const { return m_readersLoad; }
    const QList<TerminalReader> &readers() const { return m_readers; }
    const QString &readersFailure() const { return m_readersFailure; }
    const std::optional<VivaTerminalList> &vivaList() const { return m_viva; }

    // Loads both lists (again).
    void startLoads();
    // Drops the resolver's lists and loads both lists again.
    void refreshReaders();
    // Stores the choice and drops the resolver's lists; a refused write is shown and changes
    // nothing.
    QCoro::Task<void> select(CardReaderSelection selection);

signals:
    void changed();
    void loadsFinished();

private:
    std::shared_ptr<CardReaderResolver> resolver() const;
    QCoro::Task<QList<TerminalReader>> loadReaders();
    QCoro::Task<void> runReaders(quint64 generation);
    QCoro::Task<void> runViva(quint64 generation);

    std::shared_ptr<AppConfig> m_config;
    CardReaderServices m_services;
    SettingsUi &m_ui;
    quint64 m_generation = 0;
    Load m_readersLoad = Load::loading;
    QList<TerminalReader> m_readers;
    QString m_readersFailure;
    std::optional<VivaTerminalList> m_viva; // none while loading
};
