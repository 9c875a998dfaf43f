#pragma once

#include "pages/settings/model/card_readers_controller.h"
#include "pages/settings/settings_screen_ui.h"
#include "pages/settings/settings_section.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;

// The card terminals this till can present card payments on (the store's smart readers and,
// with the Viva provider, its Viva terminals), which one is active, and the choice among them:
// the view of a CardReadersController, which it renders and forwards taps to.
class CardReaders : public SettingsSection
{
    Q_OBJECT
public:
    CardReaders(
        std::shared_ptr<AppConfig> config, CardReaderServices services, QWidget *parent = nullptr);

    using Load = CardReadersController::Load;

    std::optional<CardReaderSelection> effectiveSelection() const
    {
        return m_controller->effectiveSelection();
    }
    static QString activeSummary(
        const std::optional<CardReaderSelection> &selection, const QList<TerminalReader> &readers)
    {
        return CardReadersController::activeSummary(selection, readers);
    }
    static CardReaderSelection vivaSelection(const VivaTerminal &terminal)
    {
        return CardReadersController::vivaSelection(terminal);
    }

    CardReadersController &controller() const { return *m_controller; }
    Load readersLoad() const { return m_controller->readersLoad(); }
    const QList<TerminalReader> &readers() const { return m_controller->readers(); }
    const std::optional<VivaTerminalList> &vivaList() const { return m_controller->vivaList(); }

    QCoro::Task<void> select(CardReaderSelection selection)
    {
        return m_controller->select(std::move(selection));
    }
    void refreshReaders() { m_controller->refreshReaders(); }

signals:
    void loadsFinished();

private:
    void render();
    QWidget *readerCard(const TerminalReader &reader, const std::optional<CardReaderSelection> &on);
    QWidget *vivaCard(const VivaTerminal &terminal, const std::optional<CardReaderSelection> &on);

    SettingsScreenUi m_ui;
    CardReadersController *m_controller;
};
