/*
 * Lets staff pick a driver and a delivery group for some orders and returns what they chose. The
 * dialog loads the drivers and groups and holds the two picks; buildPos() turns them into plain
 * inputs, from which the view builds its whole shell anew. Taps come back through the callbacks in
 * those inputs: a pick changes the dialog's state and rebuilds the view, while the action buttons
 * end in an AssignDriverChoice. show() wraps this in a coroutine that waits for the answer.
 */
#include "pages/order_hub/drivers/assign_driver_dialog.h"

#include "pages/order_hub/drivers/driver_dialog_route.h"
#include "pages/order_hub/drivers/pos_check_pressable.h"
#include "pages/order_hub/model/pos_filter_popover_model.h"
#include "server/drivers_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_flow_box.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One driver of the list: tappable only while on shift.
class DriverRow : public PosCheckPressable
{
public:
    // The text starts at 56 to clear the circle that paintEvent() draws from 12 to 46, which
    // leaves a gap of 10. A change to either number needs the other checked.
    DriverRow(const PosAssignDriverRow &row, QWidget *parent)
        : PosCheckPressable(row.selected, parent)
        , m_row(row)
    {
        setObjectName(QStringLiteral("assignDriverRow_") + row.id);
        setAccessibleName(row.name + QStringLiteral(", ") + row.caption + QStringLiteral(", ")
            + QString::number(row.outCount) + QStringLiteral(" out"));
        setEnabled(row.state == PosDriverShiftState::onShift);
        setMinimumHeight(56);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(56, 8, 12, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = posStyledLabel(row.name, PosText::label(), this);
        // Ignored lets the layout shrink the name below its text width, so a long name is cut off
        // instead of pushing the pill out of the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(name);
        const QColor captionColour = row.state == PosDriverShiftState::onShift ? PosColors::primary
            : row.state == PosDriverShiftState::notStarted                     ? PosColors::danger
                                                                               : PosColors::muted;
        QLabel *caption
            = posStyledLabel(row.caption, PosText::meta().withColor(captionColour), this);
        caption->setObjectName(QStringLiteral("assignDriverCaption"));
        texts->addWidget(caption);
        line->addLayout(texts, 1);
        // A driver with nothing out gets a neutral "0"; with two out the pill reads "2 out" in the
        // attention tone.
        auto *pill = row.outCount < 1
            ? new PosStatusPill(
                QStringLiteral("0"), PosStatusTone::neutral, PillVariant::pill, this)
            : new PosStatusPill(QString::number(row.outCount) + QStringLiteral(" out"),
                PosStatusTone::attention, PillVariant::pill, this);
        line->addWidget(pill);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by 1 because the pen is centred on the path: the 2 wide border of a selected row
        // reaches 1 outward and would otherwise be clipped at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        p.setPen(
            QPen(m_row.selected ? PosColors::primary : PosColors::line, m_row.selected ? 2 : 1));
        p.setBrush(m_row.selected ? PosColors::primaryWash : PosColors::white);
        p.drawPath(shape);
        // Centred vertically: in a row 56 high the circle starts at (56 - 34) / 2 = 11.
        const QRectF circle(12, (height() - 34) / 2.0, 34, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(m_row.selected ? PosColors::primary : PosColors::surfaceAlt);
        p.drawEllipse(circle);
        p.setPen(m_row.selected ? PosColors::white : PosColors::muted);
        p.setFont(PosText::meta().withWeight(700).font());
        p.drawText(circle, Qt::AlignCenter, m_row.initials);
        // Painted last, over the background and the circle; the labels are child widgets and still
        // come out on top.
        paintPressFeedback(p, shape, PosColors::primary);
    }

private:
    PosAssignDriverRow m_row;
};

// One delivery group (or "New group") of the group row.
class GroupChip : public PosCheckPressable
{
public:
    GroupChip(QString label, std::optional<ArgbColor> color, bool selected, QWidget *parent)
        : PosCheckPressable(selected, parent)
        , m_label(std::move(label))
        , m_color(color)
        , m_selected(selected)
    {
        // Uses the member, as the label parameter has been moved from by now.
        setAccessibleName(m_label);
        // Must be the font paintEvent() uses, or the measured width will not fit the drawn text. A
        // label 60 wide gives a chip of 88 without a colour (14 each side) and 104 with one (32
        // before the text, 12 after).
        const QFontMetrics metrics(PosText::meta().withWeight(600).font());
        // As tall as a finger needs, whatever the label's height.
        setFixedSize(metrics.horizontalAdvance(m_label) + (m_color ? 44 : 28), kHeight);
    }
    // The flow box places its items by their size hints.
    QSize sizeHint() const override { return minimumSize(); }

    static constexpr int kHeight = 48;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half the height of the inset shape, (48 - 2) / 2 = 23, which makes the ends full half
        // circles.
        const qreal radius = (kHeight - 2) / 2.0;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        p.setPen(QPen(m_selected ? PosColors::primary : PosColors::line, m_selected ? 2 : 1));
        p.setBrush(m_selected ? PosColors::primaryWash : PosColors::white);
        p.drawPath(shape);
        qreal x = 14;
        if (m_color) {
            p.setPen(Qt::NoPen);
            // fromRgba() takes the alpha from the value too, so a colour with a zero alpha byte
            // would draw nothing.
            p.setBrush(QColor::fromRgba(*m_color));
            p.drawRoundedRect(QRectF(x, (height() - 12) / 2.0, 12, 12), 3, 3);
            // The swatch's 12 plus a gap of 6.
            x += 18;
        }
        p.setPen(m_selected ? PosColors::primaryDark : PosColors::ink);
        p.setFont(PosText::meta().withWeight(600).font());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        paintPressFeedback(p, shape, PosColors::primary);
    }

private:
    QString m_label;
    std::optional<ArgbColor> m_color;
    bool m_selected;
};

} // namespace

// The first row marked selected wins. The result is a copy, so it does not depend on the model
// staying in place.
std::optional<PosAssignDriverRow> PosAssignDriverModel::selectedDriver() const
{
    for (const PosAssignDriverRow &row : drivers) {
        if (row.selected) {
            return row;
        }
    }
    return std::nullopt;
}

// --- View
// -----------------------------------------------------------------------------------------

PosAssignDriverView::PosAssignDriverView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("posAssignDriverView"));
    auto *box = new QVBoxLayout(this);
    // The layout stays empty until the first setInputs() adds a shell.
    box->setContentsMargins(0, 0, 0, 0);
}

// Decides what the primary button is for: grouping or assigning. A locked reason always means
// grouping, even with no onGroupOnly to call. Otherwise it means grouping only while no driver is
// selected and the owner offers it, so picking a driver turns the button into "Assign to" that
// driver.
bool PosAssignDriverView::primaryGroups(const PosAssignDriverViewInputs &in)
{
    return in.lockedReason || (!in.model.selectedDriver() && in.onGroupOnly);
}

QString PosAssignDriverView::primaryLabel(const PosAssignDriverViewInputs &in)
{
    // With no existing group chosen the orders would go into a new one, hence the different
    // wording.
    if (primaryGroups(in)) {
        return in.model.noGroupChosen ? QStringLiteral("Group without driver")
                                      : QStringLiteral("Add to group");
    }
    // The plain "Assign driver" appears when nobody is selected; setInputs() keeps the button off
    // in that case.
    const std::optional<PosAssignDriverRow> selected = in.model.selectedDriver();
    return selected ? QStringLiteral("Assign to ") + selected->name
                    : QStringLiteral("Assign driver");
}

void PosAssignDriverView::setInputs(PosAssignDriverViewInputs inputs)
{
    m_inputs = std::move(inputs);
    // The call often comes from a click on a row or chip inside the old shell. Deleting it at once
    // would destroy the sender while its signal is still running, so it goes when the event loop
    // is reached again, and is hidden until then so that two shells don't show together.
    if (m_shell) {
        m_shell->deleteLater();
        m_shell->hide();
    }
    PosDialogShellInputs in;
    in.title = m_inputs.lockedReason ? QStringLiteral("Group deliveries")
                                     : QStringLiteral("Assign a driver");
    in.subtitle = m_inputs.model.subtitle;
    in.width = kWidth;
    // The handlers hold a guarded pointer, which turns null when the view is destroyed, and look
    // up the callback in m_inputs at the time of the tap.
    const QPointer<PosAssignDriverView> self(this);
    in.onClose = [self] {
        if (self && self->m_inputs.onClose) {
            // The callback may lead to another setInputs(), which replaces the m_inputs that holds
            // it; hence callCopy here and in the handlers below.
            view_rebuild::callCopy(self->m_inputs.onClose);
        }
    };
    in.body = body();
    auto *cancel
        = new PosButton(QStringLiteral("Cancel"), PosButtonKind::outline, PosButtonSize::lg);
    cancel->setObjectName(QStringLiteral("assignCancel"));
    connect(cancel, &PosButton::clicked, this, [self] {
        if (self && self->m_inputs.onCancel) {
            view_rebuild::callCopy(self->m_inputs.onCancel);
        }
    });
    auto *primary
        = new PosButton(primaryLabel(m_inputs), PosButtonKind::primary, PosButtonSize::lg);
    primary->setObjectName(QStringLiteral("assignPrimary"));
    // The label, the enabled state and the handler all rest on primaryGroups(), so the button
    // cannot say one thing and do another. Keep the three together.
    if (primaryGroups(m_inputs)) {
        // A locked dialog without onGroupOnly still shows the button, but switched off.
        primary->setEnabled(!m_inputs.model.loading && bool(m_inputs.onGroupOnly));
        connect(primary, &PosButton::clicked, this, [self] {
            if (self && self->m_inputs.onGroupOnly) {
                view_rebuild::callCopy(self->m_inputs.onGroupOnly);
            }
        });
    } else {
        primary->setEnabled(m_inputs.model.selectedDriver() && !m_inputs.model.loading);
        connect(primary, &PosButton::clicked, this, [self] {
            if (self && self->m_inputs.onAssign) {
                view_rebuild::callCopy(self->m_inputs.onAssign);
            }
        });
    }
    in.actions = { cancel, primary };
    m_shell = new PosDialogShell(std::move(in), this);
    layout()->addWidget(m_shell);
}

// Builds the middle of the dialog from m_inputs. The bar for leaving a group is independent of the
// rest; below it exactly one of five states is shown: loading, error, locked, the driver list, or
// no drivers.
QWidget *PosAssignDriverView::body()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QPointer<PosAssignDriverView> self(this);
    // The presence of the callback doubles as the sign that the bar is wanted.
    if (m_inputs.onRemoveFromGroup) {
        auto *bar = new QWidget(body);
        bar->setObjectName(QStringLiteral("assignGroupBar"));
        auto *line = new QHBoxLayout(bar);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(posStyledLabel(QStringLiteral("Already in a delivery group"),
            PosText::meta().withColor(PosColors::muted), bar));
        line->addStretch();
        auto *remove = new PosButton(
            QStringLiteral("Remove from group"), PosButtonKind::ghost, PosButtonSize::sm, bar);
        remove->setObjectName(QStringLiteral("assignRemoveFromGroup"));
        connect(remove, &PosButton::clicked, this, [self] {
            if (self && self->m_inputs.onRemoveFromGroup) {
                view_rebuild::callCopy(self->m_inputs.onRemoveFromGroup);
            }
        });
        line->addWidget(remove);
        column->addWidget(bar);
    }
    const PosAssignDriverModel &m = m_inputs.model;
    // Loading and error come first because the driver list may be empty in both, and the last
    // branch would then claim that the store has no drivers.
    if (m.loading) {
        column->addWidget(new PosSpinner(28, body), 0, Qt::AlignCenter);
    } else if (m.error) {
        QLabel *error
            = posStyledLabel(*m.error, PosText::body().withColor(PosColors::danger), body);
        error->setObjectName(QStringLiteral("assignError"));
        error->setWordWrap(true);
        column->addWidget(error);
    } else if (m_inputs.lockedReason) {
        auto *notice = new PosNotice(*m_inputs.lockedReason, PosStatusTone::info,
            PosNoticeOptions { PosNotice::defaultIcon(PosStatusTone::info), {}, false, false, {} },
            body);
        notice->setObjectName(QStringLiteral("assignLocked"));
        column->addWidget(notice);
        // The groups stay available under the notice, since a locked dialog can still group the
        // orders.
        if (!m.groups.isEmpty()) {
            column->addWidget(groupRow(body));
        }
    } else if (!m.drivers.isEmpty()) {
        auto *scroll = new QScrollArea(body);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *rows = new QWidget;
        auto *list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(8);
        for (const PosAssignDriverRow &row : m.drivers) {
            auto *r = new DriverRow(row, rows);
            // Copied for the handler: row refers into m_inputs, which the next setInputs()
            // replaces.
            const QString id = row.id;
            connect(r, &PosPressable::clicked, this, [self, id] {
                if (self && self->m_inputs.onSelectDriver) {
                    view_rebuild::callCopy(self->m_inputs.onSelectDriver, id);
                }
            });
            list->addWidget(r);
        }
        // Takes up the spare height, so a short list stays at the top instead of being spread out.
        list->addStretch();
        scroll->setWidget(rows);
        // Room for up to four rows, each counted as its minimum height of 56 plus the spacing of
        // 8. Two drivers give 128; ten give 256 and the rest is reached by scrolling.
        scroll->setMinimumHeight(qMin<int>(m.drivers.size(), 4) * 64);
        column->addWidget(scroll, 1);
        if (!m.groups.isEmpty()) {
            column->addWidget(groupRow(body));
        }
    } else {
        QLabel *none = posStyledLabel(QStringLiteral("No drivers registered for this store"),
            PosText::body().withColor(PosColors::muted), body);
        none->setObjectName(QStringLiteral("assignNoDrivers"));
        column->addWidget(none);
    }
    return body;
}

// Lays out one chip for each group, then "New group". A tap passes on the chip's id, and the
// selected look comes from the inputs, so it changes only when the owner sends new ones.
QWidget *PosAssignDriverView::groupRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("assignGroupRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(
        posStyledLabel(QStringLiteral("Add to"), PosText::meta().withColor(PosColors::muted), row),
        0, Qt::AlignTop);
    auto *chips = new PosFlowBox(6, row);
    const QPointer<PosAssignDriverView> self(this);
    // Captures by reference because it is used only inside this function. The click handler within
    // it outlives the call and therefore takes self and id by value.
    const auto add = [&](const QString &label, std::optional<ArgbColor> color, bool selected,
                         std::optional<QString> id) {
        auto *chip = new GroupChip(label, color, selected, chips);
        chip->setObjectName(QStringLiteral("assignGroupChip"));
        connect(chip, &PosPressable::clicked, this, [self, id] {
            if (self && self->m_inputs.onSelectGroup) {
                view_rebuild::callCopy(self->m_inputs.onSelectGroup, id);
            }
        });
        chips->add(chip);
    };
    for (const PosDeliveryGroupChip &g : m_inputs.model.groups) {
        add(g.label, g.color, g.selected, g.id);
    }
    // Carries no id, so tapping it clears the picked group. It is drawn selected whenever no
    // listed group is chosen.
    add(QStringLiteral("New group"), std::nullopt, m_inputs.model.noGroupChosen, std::nullopt);
    // The chips wrap within the dialog's body, beside the label.
    chips->setMinimumHeight(chips->heightForWidth(qRound(kWidth) - 120));
    line->addWidget(chips, 1);
    return row;
}

// --- Dialog
// ---------------------------------------------------------------------------------------

AssignDriverDialog::AssignDriverDialog(std::shared_ptr<DriversService> drivers,
    AssignDriverRequest request, std::function<void(AssignDriverChoice)> onChoice, QWidget *parent)
    : LoadingDialog(parent)
    , m_request(std::move(request))
    , m_onChoice(std::move(onChoice))
    , m_view(new PosAssignDriverView(this))
    , m_pickedGroupId(m_request.initialGroupId)
{
    // The picked group starts from m_request, since the request parameter has been moved from.
    // Members are initialised in the order they are declared, so m_request has to stay declared
    // ahead of m_pickedGroupId.
    setObjectName(QStringLiteral("assignDriverDialog"));
    fill(m_view);
    const auto keep = [this](QList<User> loadedDrivers, QList<DeliveryGroup> loadedGroups) {
        m_drivers = std::move(loadedDrivers);
        m_groups = std::move(loadedGroups);
    };
    // Both requests are made as arguments, before loadBoth() itself runs, so neither has to wait
    // for the other to be started. The results are stored by keep, which leaves nothing for the
    // final callback to do.
    QCoro::connect(
        loadBoth(drivers->getDrivers(), drivers->getDeliveryGroups(), keep, drivers), this, [] {});
}

// The picked group counts only if it is among the loaded ones. If the request names a group that
// is not in the list, the result is empty and the dialog behaves as if "New group" were picked;
// the same holds until the groups have arrived.
std::optional<QString> AssignDriverDialog::chosenGroupId() const
{
    if (!m_pickedGroupId) {
        return std::nullopt;
    }
    for (const DeliveryGroup &g : m_groups) {
        if (g.id == m_pickedGroupId) {
            return m_pickedGroupId;
        }
    }
    return std::nullopt;
}

// Turns the dialog's state into a full set of inputs. It changes nothing itself; the callbacks it
// hands out do that later.
PosAssignDriverViewInputs AssignDriverDialog::buildPos() const
{
    PosAssignDriverViewInputs in;
    in.model.loading = loading();
    in.model.error = loadError();
    in.model.subtitle = PosTrackDialogMapper::assignSubtitle(m_request.orders);
    for (const User &d : m_drivers) {
        in.model.drivers.append(
            PosTrackDialogMapper::driverRow(d, m_pickedDriver && m_pickedDriver->id == d.id));
    }
    for (int i = 0; i < m_groups.size(); ++i) {
        in.model.groups.append(PosTrackDialogMapper::groupChip(
            m_groups.at(i), i, m_pickedGroupId && m_groups.at(i).id == m_pickedGroupId));
    }
    // Taken from chosenGroupId() and not from the raw pick, so "New group" is marked in just the
    // cases where the answer would carry no group.
    const std::optional<QString> chosen = chosenGroupId();
    in.model.noGroupChosen = !chosen;
    in.lockedReason = m_request.lockedReason;

    // The cast is needed because this method is const while the callbacks change the picks. The
    // guarded pointer covers a callback that outlives the dialog.
    const QPointer<AssignDriverDialog> self(const_cast<AssignDriverDialog *>(this));
    const auto choose = [self](AssignDriverChoice choice) {
        if (self && self->m_onChoice) {
            self->m_onChoice(std::move(choice));
        }
    };
    in.onSelectDriver = [self](QString id) {
        if (!self) {
            return;
        }
        // Cleared first, so an id that matches no loaded driver leaves nobody picked rather than
        // the previous driver.
        self->m_pickedDriver.reset();
        for (const User &d : self->m_drivers) {
            if (d.id == id) {
                // The whole driver is kept, not just the id, because the answer carries it.
                self->m_pickedDriver = d;
                break;
            }
        }
        self->rebuild();
    };
    in.onSelectGroup = [self](std::optional<QString> id) {
        if (self) {
            self->m_pickedGroupId = std::move(id);
            self->rebuild();
        }
    };
    // A default choice is the answer for leaving without a decision; show() returns the same when
    // no answer comes.
    in.onCancel = [choose] { choose({}); };
    in.onClose = in.onCancel;
    // Does nothing without a picked driver, even if the button is pressed.
    in.onAssign = [self, choose] {
        if (self && self->m_pickedDriver) {
            choose(
                { AssignDriverChoice::Kind::assign, self->m_pickedDriver, self->chosenGroupId() });
        }
    };
    // Set only when the request offers it: the view reads a missing callback as "not available"
    // and leaves the bar out.
    if (m_request.offerRemoveFromGroup) {
        in.onRemoveFromGroup = [choose] {
            choose({ AssignDriverChoice::Kind::removeFromGroup, {}, {} });
        };
    }
    // This one works the same way: without it the primary button can group nothing and, unless the
    // dialog is locked, waits for a driver to be picked.
    if (m_request.offerGroupOnly) {
        in.onGroupOnly = [self, choose] {
            if (self) {
                choose({ AssignDriverChoice::Kind::groupOnly, {}, self->chosenGroupId() });
            }
        };
    }
    return in;
}

void AssignDriverDialog::rebuild()
{
    m_view->setInputs(buildPos());
}

// The service and the request are taken by value, so they live in the coroutine's frame while it
// is suspended, whatever the caller does with its own copies.
QCoro::Task<AssignDriverChoice> AssignDriverDialog::show(
    QWidget *context, std::shared_ptr<DriversService> drivers, AssignDriverRequest request)
{
    // The second callback is left unnamed because this dialog reports everything, Cancel included,
    // through answer.
    std::function<QWidget *(std::function<void(AssignDriverChoice)>, std::function<void()>)> make =
        [drivers, request](std::function<void(AssignDriverChoice)> answer, std::function<void()>) {
            return new AssignDriverDialog(drivers, request, std::move(answer));
        };
    QCoro::Task<std::optional<AssignDriverChoice>> shown
        = driver_dialogs::showForAnswer(context, std::move(make));
    const std::optional<AssignDriverChoice> chosen = co_await std::move(shown);
    // No answer at all is treated like Cancel, so callers have a single case to handle.
    co_return chosen.value_or(AssignDriverChoice {});
}
