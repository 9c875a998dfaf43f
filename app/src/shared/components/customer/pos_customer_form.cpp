// The customer panel's body: the form with its address lookup, and the last-order history.
#include "shared/components/customer/pos_customer_view.h"

#include "shared/components/customer/pos_customer_view_parts.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_spinner.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace pos_customer_parts;

namespace {

// Label line and gap add up to 22. buildField splits them as 18 and 4, which gives the same sum,
// and placeLookup counts on it.
constexpr int kLabelLine = 16;
constexpr int kLabelGap = 6;
// Used to place the lookup popover. buildField sets no height on the inputs, so this must agree
// with the height they really have.
constexpr int kInputHeight = 44;
constexpr int kPopoverGap = 8;
// 44 for the button plus the 8 of spacing that buildField puts between input and button.
constexpr int kFindButtonRoom = 52; // the find-address button and its gap

// Border and padding add up to 2px in both states (1 + 1, or 2 + 0 with focus), so the text
// doesn't shift when the input gains focus. A field in error keeps the error colour in focus too.
QString inputLook(bool inError)
{
    const QString border = (inError ? kErrorBorder : kInputBorder).name();
    const QString focus = (inError ? kErrorBorder : kAccent).name();
    return QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 8px;"
                          " padding: 1px; color: %3; }"
                          " QLineEdit:focus { border: 2px solid %2; padding: 0px; }")
        .arg(border, focus, PosColors::ink.name());
}

bool hasPaste(PosCustomerField field)
{
    return field == PosCustomerField::mobile || field == PosCustomerField::home
        || field == PosCustomerField::other;
}

} // namespace

// Lays the fields out in two equal columns from m_model, with a running row number because the
// error banner and the extra fields come and go. The inputs are not made here: buildField takes
// them from m_inputs, which must be filled beforehand.
QWidget *PosCustomerView::buildForm(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("posCustomerFormScroll"));
    m_formScroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("posCustomerForm"));
    content->setAutoFillBackground(true);
    QPalette look = content->palette();
    look.setColor(QPalette::Window, PosColors::white);
    content->setPalette(look);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(pad(), pad(), pad(), pad());
    grid->setHorizontalSpacing(gapX());
    grid->setVerticalSpacing(gapY());
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // The banner spans both columns and pushes every field down one row; without it the fields
    // start at row 0.
    if (m_model.formError) {
        grid->addWidget(banner(PosIcon::errorCircle, *m_model.formError, kErrorText, kErrorWash,
                            QStringLiteral("posCustomerFormError"), content),
            row++, 0, 1, 2);
    }
    // Either side may be null: its cell stays empty but the row still advances, so City keeps the
    // right column when there is no zone text. Top alignment keeps a cell in place when its
    // neighbour grows by an error text.
    const auto pair = [&](QWidget *left, QWidget *right) {
        if (left) {
            grid->addWidget(left, row, 0, Qt::AlignTop);
        }
        if (right) {
            grid->addWidget(right, row, 1, Qt::AlignTop);
        }
        ++row;
    };
    pair(buildField(PosCustomerField::fullName, content),
        buildField(PosCustomerField::postCode, content));
    pair(buildField(PosCustomerField::mobile, content),
        buildField(PosCustomerField::line1, content));
    QWidget *more = buildMoreButton(content);
    // Left alignment keeps the button at its own width instead of filling the column. Line2 shares
    // this row, so the row number advances only with the next call.
    grid->addWidget(more, row, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(buildField(PosCustomerField::line2, content), row++, 1, Qt::AlignTop);
    pair(m_model.zoneText ? banner(PosIcon::place, *m_model.zoneText, kZoneText, kZoneWash,
             QStringLiteral("posCustomerZone"), content)
                          : nullptr,
        buildField(PosCustomerField::city, content));
    // While folded, no cells are built for these five fields, so their inputs are not placed in
    // the form.
    if (m_model.showMoreFields) {
        pair(buildField(PosCustomerField::home, content),
            buildField(PosCustomerField::other, content));
        pair(buildField(PosCustomerField::email, content),
            buildField(PosCustomerField::company, content));
        pair(buildField(PosCustomerField::instructions, content), nullptr);
    }
    // The first unused row takes the spare height and keeps the fields packed at the top. Folded
    // and without a banner, rows 0 to 3 are in use and this is row 4; unfolded it is row 7.
    grid->setRowStretch(row, 1);
    scroll->setWidget(content);
    // Must be set before buildLookup, because placeLookup returns at once without it and the
    // popover would stay unplaced.
    m_formContent = content;
    content->installEventFilter(this);
    // The popover is a child of the content but not in its grid, so it floats over the fields and
    // scrolls along with them.
    if (m_model.lookup) {
        buildLookup(content);
    }
    return scroll;
}

// Builds a new cell around the field's existing input: label, then input with its button if it has
// one, then the error text.
QWidget *PosCustomerView::buildField(PosCustomerField field, QWidget *parent)
{
    const QString name = posCustomerFieldName(field);
    // The entry's presence decides, not its text: an empty message still colours the field as in
    // error.
    const std::optional<QString> error = m_model.fieldErrors.contains(field)
        ? std::optional<QString>(m_model.fieldErrors.value(field))
        : std::nullopt;
    auto *cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("posCustomerCell-") + name);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const PosTextStyle labelStyle
        = PosText::body().withWeight(QFont::Medium).withColor(error ? kErrorText : kLabelGrey);
    QLabel *label = text(posCustomerFieldLabel(field), labelStyle,
        QStringLiteral("posCustomerLabel-") + name, cell, true);
    label->setFixedHeight(kLabelLine + 2);
    if (field == PosCustomerField::mobile) {
        // The mark of the one field every customer needs, in every state.
        auto *labelLine = new QHBoxLayout();
        labelLine->setSpacing(0);
        labelLine->addWidget(label);
        QLabel *mark = text(QStringLiteral(" *"), labelStyle.withColor(kErrorBorder),
            QStringLiteral("posCustomerRequiredMark"), cell);
        mark->setFixedHeight(kLabelLine + 2);
        labelLine->addWidget(mark);
        labelLine->addStretch(1);
        // Keeps the label no wider than its text, so the mark stands right behind it and the
        // stretch takes the rest.
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        column->addLayout(labelLine);
    } else {
        column->addWidget(label);
    }
    // Gives back the 2 added to the label's height: 18 + 4 is again kLabelLine + kLabelGap.
    column->addSpacing(kLabelGap - 2);

    auto *line = new QHBoxLayout();
    line->setSpacing(8);
    // Every field that gets a cell needs an entry in m_inputs; value() returns null for a missing
    // one, and the next line uses it unchecked.
    QLineEdit *input = m_inputs.value(field);
    input->setStyleSheet(inputLook(error.has_value()));
    line->addWidget(input, 1);
    // A widget that was hidden explicitly stays hidden when its new parent is shown, so the reused
    // input is shown explicitly.
    input->show();
    if (hasPaste(field)) {
        auto *paste = new PosButton(
            QStringLiteral("Paste"), PosButtonKind::outline, PosButtonSize::md, cell);
        paste->setObjectName(QStringLiteral("posCustomerPaste-") + name);
        paste->setLeadingIcon(PosIcon::note);
        paste->setAccessibleName(QStringLiteral("Paste into ") + posCustomerFieldLabel(field));
        connect(
            paste, &PosButton::clicked, this, [this, field] { call(m_callbacks.onPaste, field); });
        line->addWidget(paste);
    } else if (field == PosCustomerField::postCode) {
        auto *find
            = new PosIconButton(PosIcon::search, QStringLiteral("Find address"), 44, 20, cell);
        find->setObjectName(QStringLiteral("pos-customer-find-address"));
        find->setBordered(true);
        connect(find, &PosIconButton::clicked, this, [this] { call(m_callbacks.onFindAddress); });
        line->addWidget(find);
    }
    // Attaching the line makes the cell the parent of its widgets, the reused input included.
    // Deleting the cell therefore deletes the input too, unless it has been moved out first.
    column->addLayout(line);
    if (error) {
        column->addSpacing(4);
        column->addWidget(text(*error, PosText::caption().withColor(kErrorText),
            QStringLiteral("posCustomerError-") + name, cell));
    }
    return cell;
}

// The click only reports through onToggleMoreFields; caption and arrow change when the form is
// built again with the new showMoreFields.
QWidget *PosCustomerView::buildMoreButton(QWidget *parent)
{
    const bool more = m_model.showMoreFields;
    auto *button
        = new PosButton(more ? QStringLiteral("Fewer fields") : QStringLiteral("More fields"),
            PosButtonKind::outline, PosButtonSize::md, parent);
    button->setObjectName(QStringLiteral("posCustomerMoreFields"));
    button->setTrailingIcon(more ? PosIcon::arrowUp : PosIcon::chevronDown);
    // Names what is hidden for assistive tools, and only while it is hidden.
    if (!more) {
        button->setAccessibleDescription(
            QStringLiteral("home, other, email, company, instructions"));
    }
    connect(button, &PosButton::clicked, this, [this] { call(m_callbacks.onToggleMoreFields); });
    return button;
}

// Builds two siblings over the form: a layer that dismisses the lookup when tapped, and the card
// above it. Requires m_model.lookup to be set, which buildForm checks before calling.
QWidget *PosCustomerView::buildLookup(QWidget *parent)
{
    const PosCustomerLookup &lookup = *m_model.lookup;
    m_lookupLayer = new Tappable([this] { call(m_callbacks.onLookupDismiss); }, parent);
    m_lookupLayer->setObjectName(QStringLiteral("posCustomerLookupLayer"));
    auto *card = new PopoverCard(lookup.title, QStringLiteral("posCustomerLookup"), parent);
    m_lookup = card;
    // Loading takes precedence over an error, and an error over the addresses. An empty address
    // list adds no row here, leaving just the manual entry below.
    if (lookup.loading) {
        Tappable *r = row({}, QStringLiteral("posCustomerLookupLoading"), card->rowsHost());
        r->setAccessibleName(QStringLiteral("Looking up addresses"));
        r->layout()->addWidget(new PosSpinner(16, r));
        r->layout()->addWidget(text(QStringLiteral("Looking up\u2026"), PosText::body(),
            QStringLiteral("posCustomerLookupLoadingText"), r));
        card->addRow(r);
    } else if (lookup.error) {
        Tappable *r = row({}, QStringLiteral("posCustomerLookupError"), card->rowsHost());
        r->layout()->addWidget(text(*lookup.error, PosText::body().withColor(kErrorText),
            QStringLiteral("posCustomerLookupErrorText"), r));
        card->addRow(r);
    } else {
        for (int i = 0; i < lookup.addresses.size(); ++i) {
            // The callback gets the position in lookup.addresses, not the text, so the receiver
            // must still hold the same list in the same order.
            Tappable *r = row([this, i] { call(m_callbacks.onLookupPick, i); },
                QStringLiteral("pos-customer-address-%1").arg(i), card->rowsHost());
            r->setAccessibleName(lookup.addresses[i]);
            QLabel *line = text(
                lookup.addresses[i], PosText::body(), QStringLiteral("posCustomerAddressText"), r);
            // Limits a long address to two lines, with 2 to spare: a line height of 20 gives 42.
            line->setMaximumHeight(int(PosText::body().lineHeight() * 2) + 2);
            r->layout()->addWidget(line);
            card->addRow(r);
        }
    }
    // Added outside the branches so that staff can go on by hand while the search runs, after an
    // error or when nothing suits.
    Tappable *manual = row([this] { call(m_callbacks.onEnterManually); },
        QStringLiteral("posCustomerEnterManually"), card->rowsHost());
    manual->layout()->addWidget(
        text(QStringLiteral("Enter address manually"), PosText::body().withColor(PosColors::muted),
            QStringLiteral("posCustomerEnterManuallyText"), manual));
    card->addRow(manual);
    // Neither widget is in a layout, and a child added to an already visible parent stays hidden
    // until it is shown.
    m_lookupLayer->show();
    card->show();
    placeLookup();
    return card;
}

// Works from the content's current width, so it has to run again whenever that changes. It does
// nothing until the content, the layer and the card all exist.
void PosCustomerView::placeLookup()
{
    if (!m_lookup || !m_lookupLayer || !m_formContent) {
        return;
    }
    m_lookupLayer->setGeometry(m_formContent->rect());
    m_lookupLayer->raise();
    // Repeats the grid's own sum for one column. With pad and gapX both 16 and a width of 816, a
    // column is 384, the card is 332 wide and starts at x = 416, y = 90.
    const int column = (m_formContent->width() - 2 * pad() - gapX()) / 2;
    // A content narrower than its margins would give a negative width, which Qt does not accept.
    m_lookup->setFixedWidth(std::max(0, column - kFindButtonRoom));
    // Comes after the width is fixed, so that the height fits the text as wrapped at that width.
    m_lookup->adjustSize();
    // Under the Postcode input whatever stands above the first row.
    m_lookup->move(
        pad() + column + gapX(), pad() + kLabelLine + kLabelGap + kInputHeight + kPopoverGap);
    // Raised after the layer; in the other order the layer would cover the card and take its taps.
    m_lookup->raise();
}

// Shows a head line and one line per past order, or a single centred text when there are none.
QWidget *PosCustomerView::buildHistory(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("posCustomerHistory"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget();
    content->setAutoFillBackground(true);
    QPalette look = content->palette();
    look.setColor(QPalette::Window, PosColors::white);
    content->setPalette(look);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The column layout is already installed at this point, as QScrollArea expects; rows added to
    // it later still resize the content.
    scroll->setWidget(content);
    if (m_model.history.isEmpty()) {
        QLabel *none = text(QStringLiteral("No previous orders"),
            PosText::body().withColor(PosColors::muted), QStringLiteral("posCustomerNoHistory"),
            content);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return scroll;
    }
    // Each line has a grid of its own, so the columns line up only because every line gets the
    // same margins, spacing, stretches and minimum width. The head has nothing in column 4 but
    // reserves its 120 all the same.
    const auto gridRow = [&](const QString &name) {
        auto *line = new QWidget(content);
        line->setObjectName(name);
        auto *grid = new QGridLayout(line);
        grid->setContentsMargins(pad(), 10, pad(), 10);
        grid->setHorizontalSpacing(12);
        for (int c = 0; c < 4; ++c) {
            grid->setColumnStretch(c, 1);
        }
        grid->setColumnMinimumWidth(4, 120);
        column->addWidget(line);
        return grid;
    };
    QGridLayout *heads = gridRow(QStringLiteral("posCustomerHistoryHead"));
    const PosTextStyle overline = PosText::overline().withColor(PosColors::muted);
    int c = 0;
    for (const char *caption : { "DATE", "TYPE", "STATUS", "TOTAL" }) {
        heads->addWidget(text(QString::fromLatin1(caption), overline,
                             QStringLiteral("posCustomerHistoryHead%1").arg(c), content, true),
            0, c);
        ++c;
    }
    for (int i = 0; i < m_model.history.size(); ++i) {
        const PosCustomerHistoryRow &entry = m_model.history[i];
        column->addWidget(divider(content));
        QGridLayout *grid = gridRow(QStringLiteral("posCustomerHistoryRow-%1").arg(i));
        // The line widget that gridRow made, reached through its layout, becomes the parent of the
        // row's texts and button.
        QWidget *line = grid->parentWidget();
        grid->addWidget(text(entry.date, PosText::body().withWeight(QFont::Medium),
                            QStringLiteral("posCustomerHistoryDate"), line, true),
            0, 0);
        grid->addWidget(text(entry.type, PosText::body().withColor(PosColors::muted),
                            QStringLiteral("posCustomerHistoryType"), line, true),
            0, 1);
        grid->addWidget(text(entry.status, PosText::body().withColor(PosColors::muted),
                            QStringLiteral("posCustomerHistoryStatus"), line, true),
            0, 2);
        grid->addWidget(text(entry.total, PosText::body().withWeight(QFont::DemiBold),
                            QStringLiteral("posCustomerHistoryTotal"), line, true),
            0, 3);
        auto *repeat = new PosButton(
            QStringLiteral("Repeat order"), PosButtonKind::outline, PosButtonSize::md, line);
        repeat->setObjectName(QStringLiteral("posCustomerRepeatOrder-%1").arg(i));
        // Decided while building: a callback set later leaves the button disabled until the
        // history is built again.
        repeat->setEnabled(bool(m_callbacks.onRepeatOrder));
        // Passes the row's index in m_model.history, so the receiver's orders must be in the same
        // order as the rows.
        connect(
            repeat, &PosButton::clicked, this, [this, i] { call(m_callbacks.onRepeatOrder, i); });
        grid->addWidget(repeat, 0, 4, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Takes the remaining height, so a short history stays at the top instead of spreading out.
    column->addStretch(1);
    return scroll;
}
