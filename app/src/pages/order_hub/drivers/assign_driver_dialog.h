#pragma once

#include "pages/order_hub/drivers/driver_dialog_route.h"
#include "pages/order_hub/model/driver_models.h"
#include "server/dto/delivery_group.h"
#include "server/dto/order.h"
#include "server/dto/user.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DriversService;
class PosDialogShell;

// What the assign dialog shows at one moment.
struct PosAssignDriverModel
{
    QString subtitle;
    QList<PosAssignDriverRow> drivers;
    QList<PosDeliveryGroupChip> groups;
    bool noGroupChosen = true;
    bool loading = false;
    std::optional<QString> error;

    std::optional<PosAssignDriverRow> selectedDriver() const;
};

struct PosAssignDriverViewInputs
{
    PosAssignDriverModel model;
    std::function<void(QString)> onSelectDriver;
    std::function<void(std::optional<QString>)> onSelectGroup;
    std::function<void()> onCancel;
    std::function<void()> onAssign;
    std::function<void()> onClose;
    std::function<void()> onRemoveFromGroup; // none: no "Remove from group" bar
    std::function<void()> onGroupOnly; // none: grouping without a driver is not offered
    std::optional<QString> lockedReason;
};

// The assign dialog's face: drivers on shift to pick, the groups in the restaurant, and the one
// primary action the choice allows. Stateless; rebuilt on every change.
class PosAssignDriverView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 520;

    explicit PosAssignDriverView(QWidget *parent = nullptr);
    void setInputs(PosAssignDriverViewInputs inputs);
    const PosAssignDriverViewInputs &inputs() const { return m_inputs; }
    PosDialogShell *shell() const { return m_shell; }
    // The primary button's label: the group action or the assign action.
    static QString primaryLabel(const PosAssignDriverViewInputs &inputs);
    static bool primaryGroups(const PosAssignDriverViewInputs &inputs);

private:
    QWidget *body();
    QWidget *groupRow(QWidget *parent);

    PosAssignDriverViewInputs m_inputs;
    QPointer<PosDialogShell> m_shell;
};

// Picks a driver and a delivery group (or only a group) for some orders. Loads the drivers and
// the groups in the restaurant once, side by side; changes nothing on the server.
class AssignDriverDialog : public driver_dialogs::LoadingDialog
{
    Q_OBJECT
public:
    AssignDriverDialog(std::shared_ptr<DriversService> drivers, AssignDriverRequest request,
        std::function<void(AssignDriverChoice)> onChoice, QWidget *parent = nullptr);

    PosAssignDriverView *view() const { return m_view; }
    PosAssignDriverViewInputs buildPos() const;

    static QCoro::Task<AssignDriverChoice> show(
        QWidget *context, std::shared_ptr<DriversService> drivers, AssignDriverRequest request);

private:
    void rebuild() override;
    std::optional<QString> chosenGroupId() const;

    AssignDriverRequest m_request;
    std::function<void(AssignDriverChoice)> m_onChoice;
    PosAssignDriverView *m_view;
    QList<User> m_drivers;
    QList<DeliveryGroup> m_groups;
    std::optional<User> m_pickedDriver;
    std::optional<QString> m_pickedGroupId;
};
