#pragma once

#include "shared/components/design/pos_pressable.h"
#include "theme/pos_icons.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PosIconButton;

struct PosSheetFrameInputs
{
    QString title;
    QString subtitle;
    QWidget *body = nullptr;
    std::function<void()> onClose;
    QStringList tabs;
    int selectedTab = 0;
    std::function<void(int)> onTab; // absent: the tabs cannot be pressed
    QString footerHint;
    bool compact = false;
};

// One tab of a sheet: its label in green with an underline when selected.
class PosSheetTab : public PosPressable
{
    Q_OBJECT
public:
    PosSheetTab(const QString &label, bool selected, QWidget *parent);
    bool isSelected() const { return m_selected; }
    void posAccessibleState(QAccessible::State &state) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_selected;
};

// The frame of the kit's bottom sheets: grab handle, header with close, tabs or divider, body,
// footer hint.
class PosSheetFrame : public QWidget
{
    Q_OBJECT
public:
    explicit PosSheetFrame(PosSheetFrameInputs inputs, QWidget *parent = nullptr);

    PosIconButton *closeButton() const { return m_close; }
    PosSheetTab *tab(int index) const;
    bool isCompact() const { return m_inputs.compact; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosSheetFrameInputs m_inputs;
    PosIconButton *m_close;
    QList<PosSheetTab *> m_tabs;
};

struct PosSheetAction
{
    QString label;
    std::optional<PosIcon> icon;
    std::function<void()> onTap;
    bool destructive = false;
    QString subtitle;
    QString detail;
};

// A row, card or tile of an action sheet.
class PosSheetActionTile : public PosPressable
{
    Q_OBJECT
public:
    enum class Form { row, card, gridTile };
    PosSheetActionTile(PosSheetAction action, Form form, QWidget *parent);
    Form form() const { return m_form; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosSheetAction m_action;
    Form m_form;
};

// Actions as a list, or as cards when any action has a subtitle or a detail.
class PosActionSheetView : public PosSheetFrame
{
    Q_OBJECT
public:
    PosActionSheetView(const QString &title, const QString &subtitle,
        const QList<PosSheetAction> &actions, std::function<void()> onClose,
        QWidget *parent = nullptr);
    static bool usesCards(const QList<PosSheetAction> &actions);
    QList<PosSheetActionTile *> tiles() const;
};

// Ordinary actions two to a row, then each destructive one across the full width.
class PosActionGridSheetView : public PosSheetFrame
{
    Q_OBJECT
public:
    PosActionGridSheetView(const QString &title, const QList<PosSheetAction> &actions,
        std::function<void()> onClose, QWidget *parent = nullptr);
    QList<PosSheetActionTile *> tiles() const;
};

struct PosSheetLink
{
    QString label;
    PosIcon icon;
    std::function<void()> onTap;
};

// "Quick links": tiles of an icon above a label, four to a row.
class PosLinkGridSheetView : public PosSheetFrame
{
    Q_OBJECT
public:
    PosLinkGridSheetView(const QList<PosSheetLink> &links, std::function<void()> onClose,
        int columns = 4, QWidget *parent = nullptr);
};
