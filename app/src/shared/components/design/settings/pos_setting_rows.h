#pragma once

#include "shared/components/design/pos_status_pill.h"
#include "theme/pos_colors.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// One read-only setting: its label, its value and, for a status, the value's tone.
struct PosSettingRowData
{
    QString label;
    QString value;
    std::optional<PosStatusTone> tone;
    std::optional<QString> detail;

    // "On" in the positive tone when the setting is true; "Off" in the neutral tone otherwise
    // (false and unset alike).
    static PosSettingRowData flag(
        const QString &label, std::optional<bool> setting, const QString &detail);
};

// A setting's status as a tag: upper case, 22 px high, with a dot when positive.
PosStatusPill *posSettingPill(const QString &value, PosStatusTone tone, QWidget *parent = nullptr);

// Marks a setting managed in the back office: the neutral tag "Back Office".
class PosManagedTag : public PosStatusPill
{
    Q_OBJECT
public:
    explicit PosManagedTag(QWidget *parent = nullptr);
};

// Settings one under the other, parted by thin lines: the label (and its detail) on the left, the
// value on the right, as a tag when it has a tone.
class PosSettingRows : public QWidget
{
    Q_OBJECT
public:
    explicit PosSettingRows(QList<PosSettingRowData> rows, QWidget *parent = nullptr);

    const QList<PosSettingRowData> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PosSettingRowData> m_rows;
    QList<QWidget *> m_lines;
};

// Definitions laid out a number of cells to a grid row, in order; a short last row is filled with
// empty cells.
class PosDefinitionGrid : public QWidget
{
    Q_OBJECT
public:
    PosDefinitionGrid(QList<PosSettingRowData> rows, int columns, QWidget *parent = nullptr);

    const QList<PosSettingRowData> &rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int gridRows() const;

private:
    QList<PosSettingRowData> m_rows;
    int m_columns;
};
