#pragma once

#include "pages/order_hub/model/driver_models.h"
#include "server/dto/user.h"
#include "theme/pos_layout.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CacheOrderService;
class QScrollArea;
class QVBoxLayout;

// What the drivers view draws; the hub rebuilds it from the loaded drivers.
struct PosDriversViewModel
{
    PosLayout layout { QSizeF() };
    QList<PosDriverCard> cards;
    std::optional<int> waitingCount;
    bool loading = false;
    std::optional<QString> error; // the drivers' load failed
    std::function<void()> onBack;
    std::function<void(QString)> onStartShift;
    std::function<void(QString)> onEndShift;
    std::function<void(QString)> onCollect;
};

// The hub's drivers tab: a header with the counts, one card per driver with its figures and
// shift actions, and a footer caption. Stateless: everything comes from the model.
class PosDriversView : public QWidget
{
    Q_OBJECT
public:
    explicit PosDriversView(QWidget *parent = nullptr);

    void setModel(PosDriversViewModel model);
    const PosDriversViewModel &model() const { return m_model; }

    // "3 drivers · 1 on shift", then " · 2 deliveries waiting" when the count is known.
    static QString summary(const QList<PosDriverCard> &cards, std::optional<int> waitingCount);
    // The first letters of the name's first two words, upper-cased.
    static QString initialsOf(const QString &name);

private:
    QWidget *card(const PosDriverCard &card);
    QWidget *liveRow(const PosDriverCard &card);

    PosDriversViewModel m_model;
    QWidget *m_header;
    QScrollArea *m_scroll;
};

// The drivers tab as the hub hands it over: the drivers as the server listed them, and the
// actions on a driver. Finds the driver behind a card's id.
struct DriverList
{
    std::function<void()> onBack;
    std::function<void(User)> onStartShift;
    std::function<void(User)> onEndShift;
    std::function<void(User)> onCollect;
    QList<User> drivers;
    QString currencySymbol;
    // Where the ready orders are read; none: the waiting count is not known.
    std::shared_ptr<const CacheOrderService> orderCache;

    PosDriversViewModel buildPosDrivers(const PosLayout &layout) const;
    // Runs the action with the first driver of that id; nothing when there is none.
    void withDriver(const QString &id, const std::function<void(User)> &action) const;
    // Ready delivery orders without a driver, from the ready tab's cached list; none before it
    // was cached.
    std::optional<int> waitingCount() const;
};
