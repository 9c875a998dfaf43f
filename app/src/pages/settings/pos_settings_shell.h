#pragma once

#include "pages/settings/model/settings_page_state.h"
#include "theme/pos_layout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The settings screen's frame: a rail of sections with the sync line at its foot, and a panel
// with the chosen section's title, subtitle, header actions and scrolling body.
class PosSettingsShell : public QWidget
{
    Q_OBJECT

public:
    explicit PosSettingsShell(QWidget *parent = nullptr);

    static int railWidthFor(PosTier tier) { return tier == PosTier::compact ? 200 : 240; }
    int railWidth() const;

    void setRail(const QList<PosSettingsSection> &sections, const QString &selectedId,
        const QString &syncText, const QString &managedNote, std::optional<PosStatusTone> syncTone);
    void setPanelHeader(
        const QString &title, const QString &subtitle, const QList<QWidget *> &actions);
    // Shows the body; the previous one is deleted unless it is the same widget.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }

    std::function<void(const QString &id)> onSelect;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_rail;
    QVBoxLayout *m_railItems;
    QWidget *m_railFoot;
    QWidget *m_header;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_body;
};
