#pragma once

#include "theme/pos_layout.h"

#include <QString>
#include <QWidget>

#include <optional>

// What the status bar shows; the caller prepares every text.
struct PosStatusBarModel
{
    std::optional<bool> online; // true online, false offline, none reconnecting
    std::optional<QString> waited; // how long the channel has been down, ready to show
    bool apiOk = true;
    QString apiText;
    QString placeText;
    QString placeTextCompact;
    QString userName; // may be empty
    QString orderText;
    std::optional<QString> versionText;
    QString clockText;
};

// The thin bar at the bottom of the order screens: the orders channel's state, the last server
// answer, where the terminal is, who is signed in, the current order, the version and the clock.
// A pure view: the caller sets the content again whenever something changes. Every text is one
// line, cut with an ellipsis when the bar runs short of width.
class PosStatusBarView : public QWidget
{
    Q_OBJECT
public:
    explicit PosStatusBarView(QWidget *parent = nullptr);

    void setContent(const PosLayout &layout, const PosStatusBarModel &model);

    // Compact texts: the compact tier or a window under 800 high.
    static bool isCompact(const PosLayout &layout);
    // "Online", "Reconnecting…", "Reconnecting · 44s", "Offline · 2m 05s · orders won't sync".
    static QString connectionText(const PosStatusBarModel &model, bool compact);

    bool isOffline() const { return m_model.online == std::optional<bool>(false); }
    const PosStatusBarModel &model() const { return m_model; }
    const PosLayout &posLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    PosLayout m_layout { QSizeF(1280, 800) };
    PosStatusBarModel m_model;
};
