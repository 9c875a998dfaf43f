#pragma once

#include "shared/pos_icon.h"
#include "shared/pos_status_tone.h"

#include <QList>
#include <QString>

#include <optional>

class AppConfig;

// The sections of the settings screen, in rail order.
enum class SettingsTab { peripherals, printers, kitchen, terminal, menu };

// One rail entry.
struct PosSettingsSection
{
    QString id; // the tab's name
    QString label;
    PosIcon icon = PosIcon::settings;
    std::optional<PosStatusTone> tone;
    std::optional<int> count;
};

// What the settings screen reads from the configuration on every build; nothing of it is kept.
namespace settings_page {

QString tabId(SettingsTab tab);
std::optional<SettingsTab> tabFromId(const QString &id);

// The tab shown when a settings page opens: the last one chosen in this process, Peripherals
// until the first choice. Never stored.
SettingsTab lastTab();
void setLastTab(SettingsTab tab);

// Role addresses the terminal needs and this till has not chosen yet.
int printersToSetUp(const AppConfig &config);
QList<PosSettingsSection> sections(const AppConfig &config);

struct TabTexts
{
    QString title;
    QString subtitle;
};
TabTexts tabTexts(SettingsTab tab);

// The foot of the rail: when the terminal's settings last came from the back office.
struct SyncLine
{
    QString text;
    std::optional<PosStatusTone> tone;
};
SyncLine syncLine(const AppConfig &config);
inline const QString kManagedNote = QStringLiteral("Managed in Back Office \u203a Terminals");

} // namespace settings_page
