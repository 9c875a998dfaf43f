#pragma once

#include "shared/components/design/pos_pressable.h"
#include "shared/components/pos_dialog.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;

// When a phone order is wanted.
enum class PosOrderWhen { asap, today, anotherDay };

// One order source as the dialog lists it.
struct PosTimingSource
{
    QString code;
    QString label;
};

// What the "When and how" dialog shows; the dialog that owns the timing rules fills it and
// builds the view again at every change.
struct PosTimingModel
{
    bool collection = false;
    bool deliveryEnabled = true;
    std::optional<QString> deliveryNote; // why delivery cannot be chosen
    PosOrderWhen when = PosOrderWhen::asap;
    std::optional<QString> asapEstimate; // "~20 min"
    QString dateLabel;
    QString timeLabel;
    QList<PosTimingSource> sources; // in display order
    std::optional<QString> selectedSource; // a source's code
    bool loadingSources = false;
};

// Every press of the dialog; an absent action makes its control do nothing.
struct PosTimingActions
{
    std::function<void(bool)> onOrderType; // true: collection
    std::function<void(PosOrderWhen)> onWhen;
    std::function<void()> onPickDate;
    std::function<void()> onPickTime;
    std::function<void(QString)> onSource; // the source's code
    std::function<void()> onCancel;
    std::function<void()> onSubmit;
    std::function<void()> onClose;
};

// A choice of the timing dialog: a rounded box with its label (and a grey suffix), green-edged
// on a green wash when selected, greyed and not pressable when disabled.
class PosTimingChoice : public PosPressable
{
    Q_OBJECT
public:
    struct Look
    {
        qreal height = 40;
        qreal fontSize = 14;
        int weight = 500; // 600 when selected
    };

    PosTimingChoice(const QString &label, const std::optional<QString> &suffix, Look look,
        bool selected, bool enabled, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }
    // The label and the suffix as one text.
    QString announcedName() const;
    int textWeight() const { return m_selected ? 600 : m_look.weight; }

    bool canPress() const override { return m_enabled; }
    void posAccessibleState(QAccessible::State &state) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::optional<QString> m_suffix;
    Look m_look;
    bool m_selected;
    bool m_enabled;
};

// A white outlined button showing a chosen date or time with a drop-down arrow.
class PosTimingPickerButton : public PosPressable
{
    Q_OBJECT
public:
    PosTimingPickerButton(const QString &label, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

// The "When and how" dialog of a phone order: its type (delivery or collection), when it is
// wanted and where it came from. A pure view: it shows the model and reports every press.
class PosTimingDialogView : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 560;

    PosTimingDialogView(
        const PosTimingModel &model, PosTimingActions actions, QWidget *parent = nullptr);

    // Shows the model in place of the one shown.
    void setModel(const PosTimingModel &model);
    const PosTimingModel &model() const { return m_model; }

private:
    void rebuild();

    PosTimingModel m_model;
    PosTimingActions m_actions;
    QWidget *m_content;
};
