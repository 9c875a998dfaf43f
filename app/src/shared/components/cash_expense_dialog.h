#pragma once

#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/shifts/pos_amount_entry.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class PosDialogRoute;
class PosFlowBox;
class QPlainTextEdit;

// Cash taken out of the drawer during the shift, as it is typed: the amount in minor units and
// what it was for.
class CashExpenseDialogState : public QObject
{
    Q_OBJECT
public:
    using Add = std::function<QCoro::Task<void>(MinorUnits, QString)>;
    static constexpr int kMaxDescription = 100;
    static const QStringList expenseCategories;

    explicit CashExpenseDialogState(Add onAddExpense, QObject *parent = nullptr);

    MinorUnits amountCents() const { return m_amountCents; }
    const QString &description() const { return m_description; }
    bool busy() const { return m_busy; }
    // The chip whose text is the description exactly; none after any other edit.
    QString selectedCategory() const;
    bool canAddExpense() const;

    void onDigit(const QString &key);
    void onBackspace();
    void setDescription(const QString &text);
    // Runs the screen's add with the amount and the trimmed description; true when it was
    // added. A failure is told ("Error adding expense: ...") and the entries stay.
    QCoro::Task<bool> onAddExpensePressed();

signals:
    void changed();
    void failed(const QString &text);

private:
    Add m_add;
    MinorUnits m_amountCents = 0;
    QString m_description;
    bool m_busy = false;
};

// One category of the expense dialog: a chip with a green border when chosen.
class CategoryChip : public PosPressable
{
    Q_OBJECT
public:
    CategoryChip(const QString &label, bool selected, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    void posAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_selected;
};

// The cash expense dialog (760 wide): amount on the keypad at the left; the category chips and
// the description at the right.
class CashExpenseDialog : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 760;
    static inline const QString kErrorLead = QStringLiteral("Error adding expense: ");

    CashExpenseDialog(QString symbol, CashExpenseDialogState::Add onAddExpense,
        PosDialogRoute *route, QWidget *parent = nullptr);

    CashExpenseDialogState &state() const { return *m_state; }
    QPlainTextEdit *descriptionField() const { return m_field; }

    // Opens the dialog over the context's window (a tap outside does not close it); true when an
    // expense was added.
    static QCoro::Task<bool> show(
        QWidget *context, QString symbol, CashExpenseDialogState::Add onAddExpense);

private:
    void refresh();

    CashExpenseDialogState *m_state;
    QString m_symbol;
    QPointer<PosDialogRoute> m_route;
    PosAmountReadout *m_readout = nullptr;
    PosKeypad *m_keypad = nullptr;
    PosFlowBox *m_chips = nullptr;
    QPlainTextEdit *m_field = nullptr;
    PosButton *m_cancel;
    PosButton *m_add;
};
