/*
 * Lays out read-only settings in two forms, a column of ruled rows and a grid of cells. Both make
 * their child widgets once, in the constructor, from a list of PosSettingRowData, and have no way
 * to change them later. They share rowValue, which chooses between a pill and a plain label. The
 * column paints its rules itself at the places held by thin spacer widgets, while each filled grid
 * cell paints its own.
 */
#include "shared/components/design/settings/pos_setting_rows.h"

#include "theme/pos_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kRowRule(0xEE, 0xF0, 0xF3);
const QColor kRowGrey(0x5B, 0x64, 0x70);
const QColor kRowInk(0x14, 0x17, 0x1A);
// Serves as the space above and below a row and also as the gap between label and value, in the
// grid cells too, so a change here moves both.
constexpr int kRowPad = 12;
constexpr int kCellPad = 8;
constexpr int kCellGap = 16;
constexpr int kGridRowGap = 8;
constexpr qreal kSettingPillHeight = 22;

// A cell with a thin rule along its bottom edge.
class RuledCell : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), kRowRule);
    }
};

// A tone turns the value into a pill, and plain and lines then go unused. Otherwise lines acts as
// a switch for word wrap: the rows pass 2 and wrap, the grid passes 1 and stays on one line.
QWidget *rowValue(const PosSettingRowData &row, const PosTextStyle &plain, int lines, QWidget *in)
{
    if (row.tone) {
        return posSettingPill(row.value, *row.tone, in);
    }
    auto *value = posStyledLabel(row.value, plain, in);
    value->setObjectName(QStringLiteral("settingValue"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setWordWrap(lines > 1);
    return value;
}

} // namespace

PosSettingRowData PosSettingRowData::flag(
    const QString &label, std::optional<bool> setting, const QString &detail)
{
    if (setting.value_or(false)) {
        return { label, QStringLiteral("On"), PosStatusTone::positive, detail };
    }
    return { label, QStringLiteral("Off"), PosStatusTone::neutral, detail };
}

PosStatusPill *posSettingPill(const QString &value, PosStatusTone tone, QWidget *parent)
{
    auto *pill = new PosStatusPill(value, tone, PillVariant::tag, parent);
    pill->setObjectName(QStringLiteral("settingPill"));
    pill->setUpperCase(true);
    pill->setPillHeight(kSettingPillHeight);
    pill->setDot(tone == PosStatusTone::positive);
    return pill;
}

PosManagedTag::PosManagedTag(QWidget *parent)
    : PosStatusPill(QStringLiteral("Back Office"), PosStatusTone::neutral, PillVariant::tag, parent)
{
    setObjectName(QStringLiteral("posManagedTag"));
    setUpperCase(true);
    // Same height as posSettingPill, so both kinds of tag match when shown together.
    setPillHeight(kSettingPillHeight);
}

PosSettingRows::PosSettingRows(QList<PosSettingRowData> rows, QWidget *parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("posSettingRows"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const PosSettingRowData &data = m_rows.at(i);
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("settingRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, kRowPad, 0, kRowPad);
        line->setSpacing(kRowPad);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = posStyledLabel(data.label, PosText::label().withWeight(600), row);
        label->setObjectName(QStringLiteral("settingLabel"));
        texts->addWidget(label);
        if (data.detail) {
            auto *detail = posStyledLabel(*data.detail, PosText::caption(), row);
            detail->setObjectName(QStringLiteral("settingDetail"));
            detail->setWordWrap(true);
            texts->addWidget(detail);
        }
        // The stretch gives the spare width to the texts, which pushes the value to the right
        // edge.
        line->addLayout(texts, 1);
        line->addWidget(
            rowValue(data, PosText::label().withWeight(400).withColor(kRowGrey), 2, row), 0,
            Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(row);
        // A rule follows each row except the last: three rows get two rules, one row or an empty
        // list gets none. The widget only reserves 1 px in the layout; paintEvent draws the line
        // at its geometry.
        if (i + 1 < m_rows.size()) {
            auto *rule = new QWidget(this);
            rule->setFixedHeight(1);
            m_lines.append(rule);
            column->addWidget(rule);
        }
    }
}

void PosSettingRows::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (const QWidget *line : m_lines) {
        // The spacers are direct children, so their geometry is already in this widget's
        // coordinates and follows the layout when rows change height.
        p.fillRect(line->geometry(), kRowRule);
    }
}

PosDefinitionGrid::PosDefinitionGrid(QList<PosSettingRowData> rows, int columns, QWidget *parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
    , m_columns(std::max(1, columns))
{
    setObjectName(QStringLiteral("posDefinitionGrid"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kCellGap);
    grid->setVerticalSpacing(kGridRowGap);
    for (int c = 0; c < m_columns; ++c) {
        grid->setColumnStretch(c, 1);
    }
    // Counts the cells of full grid rows, so the last row may run past the data. Five settings in
    // 2 columns give 3 rows and 6 cells, the sixth one empty. Index 3 lands in row 1, column 1,
    // both counted from zero.
    const int cells = gridRows() * m_columns;
    for (int i = 0; i < cells; ++i) {
        if (i >= m_rows.size()) {
            // A plain widget rather than a RuledCell, so no rule is drawn under an empty place.
            auto *empty = new QWidget(this);
            empty->setObjectName(QStringLiteral("definitionEmptyCell"));
            grid->addWidget(empty, i / m_columns, i % m_columns);
            continue;
        }
        auto *cell = new RuledCell(this);
        grid->addWidget(cell, i / m_columns, i % m_columns);
        const PosSettingRowData &data = m_rows.at(i);
        cell->setObjectName(QStringLiteral("definitionCell"));
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(0, kCellPad, 0, kCellPad);
        line->setSpacing(kRowPad);
        auto *label = posStyledLabel(data.label, PosText::body().withColor(kRowGrey), cell);
        label->setObjectName(QStringLiteral("settingLabel"));
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(
            rowValue(data, PosText::body().withWeight(600).withColor(kRowInk), 1, cell));
    }
}

int PosDefinitionGrid::gridRows() const
{
    // Division rounded up: 5 settings in 2 columns give (5 + 2 - 1) / 2 = 3. An empty list gives
    // (0 + 2 - 1) / 2 = 0, and the constructor then makes no cells.
    return static_cast<int>((m_rows.size() + m_columns - 1) / m_columns);
}
