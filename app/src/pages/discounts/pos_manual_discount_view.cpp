/*
 * Builds the manual discount dialog once, then brings its widgets in line with the owner's model
 * each time setModel() hands over a new one. Taps and typing leave through the callbacks of the
 * model held at that moment. The view alters no model field itself, so a keyed digit reaches the
 * readout only when the owner answers with a new amountText. refresh() is the one place where
 * model state is written to the widgets, and the constructor ends with it.
 */
#include "pages/discounts/pos_manual_discount_view.h"

#include "pages/discounts/pos_discounts_view.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/shifts/pos_amount_entry.h"
#include "shared/components/view_utils.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kManualPartGap = 12;
constexpr qreal kManualKindHeight = 40;

PosDialogShellInputs manualInputs()
{
    PosDialogShellInputs in;
    in.title = QStringLiteral("Manual discount");
    in.subtitle = QStringLiteral("Taken off the order total");
    in.width = PosManualDiscountView::kWidth;
    in.body = new QWidget;
    return in;
}

} // namespace

PosManualDiscountView::PosManualDiscountView(PosManualDiscountModel model, QWidget *parent)
    : PosManualDiscountView(std::move(model), manualInputs(), parent)
{ }

// The close callback captures this before m_model is constructed, so it may read the model only
// when it is run later, not while the shell is being built. The two buttons belong to the shell
// and are looked up by name once the base is complete.
PosManualDiscountView::PosManualDiscountView(
    PosManualDiscountModel model, PosDialogShellInputs inputs, QWidget *parent)
    : PosDialogShell(posAmountDialogInputs(std::move(inputs),
                         [this] {
                             if (!m_model.busy && m_model.onCancel) {
                                 // The owner may answer with setModel(), which overwrites the
                                 // std::function being run; hence callCopy.
                                 view_rebuild::callCopy(m_model.onCancel);
                             }
                         }),
        parent)
    , m_model(std::move(model))
    , m_cancel(findChild<PosButton *>(kAmountDialogCancel))
    , m_apply(findChild<PosButton *>(kAmountDialogConfirm))
{
    setObjectName(QStringLiteral("manualDiscountView"));
    connect(m_cancel, &PosPressable::clicked, this, [this] {
        if (!m_model.busy && m_model.onCancel) {
            view_rebuild::callCopy(m_model.onCancel);
        }
    });
    connect(m_apply, &PosPressable::clicked, this, [this] {
        // canApply is tested at the tap as well, so an amount the owner has not accepted is not
        // passed on whatever the button's state.
        if (!m_model.busy && m_model.canApply && m_model.onApply) {
            view_rebuild::callCopy(m_model.onApply);
        }
    });

    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kManualPartGap);
    m_kind = new PosSegmented<bool>(kManualKindHeight, body());
    m_kind->setObjectName(QStringLiteral("manualDiscountKind"));
    m_kind->setSegments({ { false, QStringLiteral("Amount off"), std::nullopt },
        { true, QStringLiteral("Percent off"), std::nullopt } });
    // No busy test here: refresh() disables the switch while busy.
    m_kind->setOnChanged([this](bool percent) {
        if (m_model.onKindChanged) {
            view_rebuild::callCopy(m_model.onKindChanged, percent);
        }
    });
    column->addWidget(m_kind, 0, Qt::AlignHCenter);
    m_readout = new PosAmountReadout(QStringLiteral("Discount"), m_model.amountText, body());
    column->addWidget(m_readout);
    m_keypad = pos_shift_dialog_views::posAmountKeypad(
        m_model.busy, m_model.layout,
        [this] {
            if (!m_model.busy && m_model.onBackspace) {
                view_rebuild::callCopy(m_model.onBackspace);
            }
        },
        [this](QString key) {
            if (!m_model.busy && m_model.onDigit) {
                view_rebuild::callCopy(m_model.onDigit, key);
            }
        },
        body());
    column->addWidget(m_keypad);
    m_reason = posDiscountTextField(
        QStringLiteral("Reason (optional)"), QStringLiteral("manualDiscountReason"), body());
    // textEdited fires for typing but not for setText(), so the text refresh() writes is not
    // reported back as an edit.
    connect(m_reason, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model.onReasonEdited) {
            view_rebuild::callCopy(m_model.onReasonEdited, text);
        }
    });
    column->addWidget(m_reason);
    refresh();
}

void PosManualDiscountView::setModel(PosManualDiscountModel model)
{
    m_model = std::move(model);
    refresh();
}

void PosManualDiscountView::refresh()
{
    m_kind->setSelected(m_model.percent);
    m_kind->setEnabled(!m_model.busy);
    m_readout->setValue(m_model.amountText);
    m_keypad->setPadDisabled(m_model.busy);
    // Written only when it differs, because setText() moves the cursor to the end. With "t" typed
    // into "Lae" after "La", the field already reads "Late" when the model returns it, and the
    // cursor stays where staff are typing.
    if (m_reason->text() != m_model.reasonText) {
        m_reason->setText(m_model.reasonText);
        m_reason->setCursorPosition(int(m_model.reasonText.size()));
    }
    m_reason->setEnabled(!m_model.busy);
    // An amountText of "£5.00" gives "Apply £5.00 off".
    m_apply->setLabel(QStringLiteral("Apply ") + m_model.amountText + QStringLiteral(" off"));
    posSyncAmountDialogActions(this, m_cancel, m_apply, true, m_model.canApply, m_model.busy);
}
