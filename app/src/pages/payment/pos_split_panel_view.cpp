#include "pages/payment/pos_split_panel_view.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QColor guestPalette(int index)
{
    static const QList<QColor> palette { QColor(0x2563EB), QColor(0xD97706), QColor(0x059669),
        QColor(0xDB2777), QColor(0x7C3AED), QColor(0x0891B2) };
    return palette.at(((index % palette.size()) + palette.size()) % palette.size());
}

namespace {

QWidget *legRow(
    const PosSplitLeg &leg, int index, const std::function<void(int)> &onEdit, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("splitLeg_%1").arg(index));
    row->setAttribute(Qt::WA_StyledBackground);
    const bool current = leg.state == PosSplitLegState::current;
    row->setStyleSheet(QStringLiteral("#splitLeg_%1{background:%2;border:%3px solid %4;"
                                      "border-radius:10px;}")
                           .arg(index)
                           .arg((current ? PosColors::primaryWash : PosColors::white).name())
                           .arg(current ? 2 : 1)
                           .arg((current ? PosColors::primary : PosColors::line).name()));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(posStyledLabel(QStringLiteral("Split %1").arg(index + 1),
        PosText::label().withWeight(QFont::DemiBold), row));
    auto *state = posStyledLabel(leg.stateText(),
        PosText::tag().withColor(leg.state == PosSplitLegState::paid ? PosColors::primary
                : current                                            ? PosColors::info
                                                                     : PosColors::muted),
        row);
    state->setObjectName(QStringLiteral("splitLegState_%1").arg(index));
    texts->addWidget(state);
    line->addLayout(texts, 1);
    auto *amount = posStyledLabel(leg.amountText, PosText::title(), row);
    amount->setObjectName(QStringLiteral("splitLegAmount_%1").arg(index));
    line->addWidget(amount);
    if (onEdit && leg.state != PosSplitLegState::paid && !leg.guestIndex) {
        auto *edit = new PosIconButton(PosIcon::edit, QStringLiteral("Edit amount"), 32, 16, row);
        edit->setObjectName(QStringLiteral("splitLegEdit_%1").arg(index));
        edit->setBordered(true);
        QObject::connect(edit, &PosPressable::clicked, edit, [onEdit, index] { onEdit(index); });
        line->addWidget(edit);
    }
    return row;
}

} // namespace

PosSplitPanelView::PosSplitPanelView(PosSplitPanelModel model, std::function<void()> onMore,
    std::function<void()> onFewer, std::function<void(int index)> onEditLeg, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splitPanel"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(posStyledLabel(
        QStringLiteral("SPLIT BILL"), PosText::overline().withColor(PosColors::muted), this));
    auto *stepper = new QHBoxLayout;
    auto *fewer = new PosButton(QString(), PosButtonKind::outline, PosButtonSize::md, this);
    fewer->setObjectName(QStringLiteral("splitFewer"));
    fewer->setLeadingIcon(PosIcon::remove);
    fewer->setAccessibleName(QStringLiteral("Fewer splits"));
    fewer->setEnabled(model.canDecrease && model.count > 1 && bool(onFewer));
    connect(fewer, &PosButton::clicked, fewer, [onFewer] {
        if (onFewer) {
            onFewer();
        }
    });
    auto *count = posStyledLabel(
        model.count == 1 ? QStringLiteral("1 payment") : QStringLiteral("%1 ways").arg(model.count),
        PosText::title(), this);
    count->setObjectName(QStringLiteral("splitCount"));
    count->setAlignment(Qt::AlignCenter);
    auto *more = new PosButton(QString(), PosButtonKind::outline, PosButtonSize::md, this);
    more->setObjectName(QStringLiteral("splitMore"));
    more->setLeadingIcon(PosIcon::add);
    more->setAccessibleName(QStringLiteral("More splits"));
    more->setEnabled(model.canIncrease && bool(onMore));
    connect(more, &PosButton::clicked, more, [onMore] {
        if (onMore) {
            onMore();
        }
    });
    stepper->addWidget(fewer);
    stepper->addWidget(count, 1);
    stepper->addWidget(more);
    box->addLayout(stepper);
    for (int i = 0; i < model.legs.size(); ++i) {
        box->addWidget(legRow(model.legs.at(i), i, onEditLeg, this));
    }
    box->addStretch(1);
}
