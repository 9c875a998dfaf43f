/*
 * Shows one printer role as a card and turns taps into work for its controller. render() takes a
 * snapshot from model() and rebuilds the content from it: title row, picker with an action button,
 * beep setting, error texts and certificate part. Taps start coroutines through run(), and the
 * controller's changed signal leads back to render(), so widgets are not patched in place. The
 * frame and fill are not part of the content: paintEvent() draws them from the model's state.
 * m_entries ties picker rows to their values and must be refilled whenever the picker is.
 */
#include "pages/settings/printer_card.h"

#include "pages/settings/manual_ip_dialog.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_status_pill.h"
#include "shared/components/design/settings/pos_dashed_box.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/view_utils.h"
#include "theme/pos_layout.h"
#include "theme/pos_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace {

// The smallest height staff tap reliably.

// A check box that answers a tap anywhere on its row, not only on the box and the text's glyphs.
class TouchCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// There is no default case, so the compiler can point out a state added later without a tone; the
// last return serves values outside the enum.
PosStatusTone stateTone(PosPrinterState state)
{
    switch (state) {
    case PosPrinterState::configured:
        return PosStatusTone::positive;
    case PosPrinterState::notConfigured:
        return PosStatusTone::attention;
    case PosPrinterState::testing:
        return PosStatusTone::info;
    case PosPrinterState::unreachable:
    case PosPrinterState::certificateChanged:
        return PosStatusTone::negative;
    }
    return PosStatusTone::neutral;
}

} // namespace

// config and printers are used twice, so they are copied into m_ui and m_printers before the
// controller takes them by move. This depends on the order in which the members are declared,
// which the initialisers follow.
PrinterCard::PrinterCard(Printer printer, std::shared_ptr<AppConfig> config,
    std::function<std::shared_ptr<PrinterService>()> printers, std::shared_ptr<AuthService> auth,
    QWidget *parent)
    : QWidget(parent)
    , m_printers(printers)
    , m_ui(this, config, std::move(auth))
    , m_controller(new PrinterCardController(
          std::move(printer), std::move(config), std::move(printers), m_ui, this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("printerCard"));
    // Asked of the controller because the parameter has been moved from.
    setAccessibleName(m_controller->printer().name);
    m_layout->setContentsMargins(16, 14, 16, 14);
    connect(m_controller, &PrinterCardController::changed, this, &PrinterCard::render);
    render();
}

// A QCoro task starts running when it is created, so this only ties its end to the card's
// lifetime. The callback is empty because the card redraws through the changed signal.
void PrinterCard::run(QCoro::Task<void> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

void PrinterCard::render()
{
    const PosPrinterCardModel m = model();
    // The widgets below are children of m_content, so retiring that one widget removes the whole
    // previous view.
    if (m_content) {
        view_rebuild::retire(m_content);
    }
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = posStyledLabel(m.title, PosText::title(), m_content);
    title->setObjectName(QStringLiteral("printerCardTitle"));
    titleRow->addWidget(title);
    if (m.subtitle) {
        titleRow->addWidget(posStyledLabel(*m.subtitle, PosText::caption(), m_content));
    }
    auto *pill = new PosStatusPill(
        printer_card::stateLabel(m.state), stateTone(m.state), PillVariant::tag, m_content);
    pill->setObjectName(QStringLiteral("printerCardState"));
    pill->setUpperCase(true);
    pill->setDot(m.state == PosPrinterState::configured);
    titleRow->addWidget(pill);
    titleRow->addStretch(1);
    if (m.hint) {
        auto *hint = posStyledLabel(*m.hint,
            PosText::caption().withColor(m.state == PosPrinterState::notConfigured
                    ? posToneColors(PosStatusTone::attention).text
                    : PosColors::muted),
            m_content);
        hint->setObjectName(QStringLiteral("printerCardHint"));
        titleRow->addWidget(hint);
    }
    column->addLayout(titleRow);

    auto *pickRow = new QHBoxLayout;
    pickRow->setSpacing(10);
    m_picker = new QComboBox(m_content);
    m_picker->setObjectName(QStringLiteral("printerCardPicker"));
    m_picker->setMinimumHeight(40);
    m_picker->setFont(PosText::body().font());
    m_entries = printer_card::pickerEntries(m);
    // Stays at -1 when nothing is selected or the selection is not listed, and the placeholder
    // shows. If the second of three entries matches, it becomes 1.
    int current = -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        const PosPrinterPickerEntry &e = m_entries.at(i);
        m_picker->addItem(
            e.tag ? e.label + QStringLiteral("   [") + *e.tag + QLatin1Char(']') : e.label);
        if (m.selected && e.value == m.selected) {
            current = i;
        }
    }
    m_picker->setPlaceholderText(
        m.scanning ? QStringLiteral("Scanning\u2026") : QStringLiteral("Choose a printer\u2026"));
    m_picker->setCurrentIndex(current);
    // Locked only while a scan runs with nothing selected; a printer already chosen can be changed
    // during a scan.
    m_picker->setEnabled(m.selected.has_value() || !m.scanning);
    // activated comes only from the user's choice, so the setCurrentIndex() above is not taken for
    // a pick. It also comes when the current entry is picked again.
    connect(m_picker, &QComboBox::activated, this, &PrinterCard::onPicked);
    pickRow->addWidget(m_picker, 1);

    // The starting values are a test that needs a selected printer; the states below override what
    // differs. An unreachable printer keeps the test and only renames it Retry, while a role
    // without a printer asks for an address and so is enabled without a selection.
    QString actionLabel = m.testLabel;
    bool actionEnabled = m.selected.has_value();
    std::function<void()> press = [this] { run(test()); };
    switch (m.state) {
    case PosPrinterState::testing:
        actionLabel = QStringLiteral("Sending\u2026");
        actionEnabled = false;
        press = {};
        break;
    case PosPrinterState::unreachable:
        actionLabel = QStringLiteral("Retry");
        break;
    case PosPrinterState::notConfigured:
        actionLabel = QStringLiteral("Enter IP");
        actionEnabled = true;
        press = [this] { run(enterIp()); };
        break;
    case PosPrinterState::configured:
    case PosPrinterState::certificateChanged:
        break;
    }
    auto *action = new PosButton(actionLabel, PosButtonKind::outline, PosButtonSize::md, m_content);
    action->setObjectName(QStringLiteral("printerCardAction"));
    action->setEnabled(actionEnabled);
    // Empty while testing; an empty function connected all the same would throw when called.
    if (press) {
        connect(action, &PosPressable::clicked, this, press);
    }
    pickRow->addWidget(action);
    column->addLayout(pickRow);

    if (m.beeps) {
        auto *beep = new TouchCheckBox(QStringLiteral("Beep when printing"), m_content);
        beep->setObjectName(QStringLiteral("printerCardBeep"));
        beep->setFont(PosText::body().font());
        beep->setMinimumHeight(PosLayout::kMinTouchTarget);
        beep->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 22px; height: 22px; }"));
        // Set before the connection below, or showing the stored value would itself call
        // setBeeps().
        beep->setChecked(*m.beeps);
        connect(beep, &QCheckBox::toggled, this, [this](bool on) { run(setBeeps(on)); });
        column->addWidget(beep);
    }
    const QColor red = posToneColors(PosStatusTone::negative).text;
    if (m.state == PosPrinterState::unreachable && !m.stateDetail.isEmpty()) {
        auto *detail = posStyledLabel(m.stateDetail, PosText::caption().withColor(red), m_content);
        detail->setObjectName(QStringLiteral("printerCardDetail"));
        detail->setWordWrap(true);
        column->addWidget(detail);
    }
    if (m.error) {
        auto *error = posStyledLabel(*m.error, PosText::caption().withColor(red), m_content);
        error->setObjectName(QStringLiteral("printerCardError"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    renderCertificate(m, column);
    // The card's own background depends on the state too, and replacing child widgets does not
    // promise a repaint of it.
    update();
}

// Adds nothing without a pinned certificate, even if one is offered. With only the pinned one, its
// fingerprint appears as a quiet line; with both, a warning, the two fingerprints to compare and
// the button that accepts the new one.
void PrinterCard::renderCertificate(const PosPrinterCardModel &m, QVBoxLayout *column)
{
    if (!m.pinnedCertificate) {
        return;
    }
    const auto fingerprintRow = [this, column](const QString &caption, const QByteArray &hex,
                                    const char *name, const QColor &colour) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *label = posStyledLabel(caption, PosText::caption().withColor(colour), m_content);
        // A shared least width lines up the digits of the rows under each other when the captions
        // are narrower.
        label->setMinimumWidth(64);
        row->addWidget(label, 0, Qt::AlignTop);
        auto *digits = posStyledLabel(
            PrinterCertificatePins::grouped(hex), PosText::caption().withColor(colour), m_content);
        digits->setObjectName(QLatin1String(name));
        digits->setWordWrap(true);
        digits->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(digits, 1);
        column->addLayout(row);
    };
    if (!m.offeredCertificate) {
        fingerprintRow(QStringLiteral("Certificate"), *m.pinnedCertificate, "printerCardPinned",
            PosColors::muted);
        return;
    }
    auto *notice = new PosNotice(QStringLiteral("This printer now presents a different "
                                                "certificate, so nothing is sent to it. If its "
                                                "firmware was updated or it was reset, check that "
                                                "the new fingerprint matches the one on the "
                                                "printer's configuration page, then trust it."),
        PosStatusTone::negative, {}, m_content);
    notice->setObjectName(QStringLiteral("printerCardCertificateNotice"));
    column->addWidget(notice);
    fingerprintRow(
        QStringLiteral("Trusted"), *m.pinnedCertificate, "printerCardPinned", PosColors::muted);
    fingerprintRow(QStringLiteral("New"), *m.offeredCertificate, "printerCardOffered",
        posToneColors(PosStatusTone::negative).text);
    auto *trust = new PosButton(QStringLiteral("Trust new certificate"), PosButtonKind::danger,
        PosButtonSize::md, m_content);
    trust->setObjectName(QStringLiteral("printerCardTrust"));
    connect(trust, &PosPressable::clicked, this, [this] { run(trustNewCertificate()); });
    auto *trustRow = new QHBoxLayout;
    trustRow->addStretch(1);
    trustRow->addWidget(trust);
    column->addLayout(trustRow);
}

void PrinterCard::paintEvent(QPaintEvent *)
{
    const PosPrinterState state = model().state;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keeps the outline inside the widget: half of the widest pen is 0.75 pixels, less than the
    // margin of 1. A card of 300 by 120 gets a box of 298 by 118.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (state == PosPrinterState::notConfigured) {
        // A role still waiting for its printer: a pale fill inside the kit's dashed outline.
        p.setPen(Qt::NoPen);
        p.setBrush(PosColors::warningSoft);
        p.drawRoundedRect(box, 12, 12);
        // The outline is given only a size, not a position, so the painter's origin is moved to
        // the box's corner first.
        p.translate(box.topLeft());
        PosDashedOutline(PosColors::warningLine, 12, 1.5).paint(p, box.size());
        return;
    }
    QPen pen(PosColors::line, 1);
    QColor fill = PosColors::white;
    if (state == PosPrinterState::unreachable || state == PosPrinterState::certificateChanged) {
        fill = PosColors::dangerSoft;
        pen = QPen(PosColors::dangerLine, 1.5);
    }
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
}

void PrinterCard::onPicked(int index)
{
    if (index < 0 || index >= m_entries.size()) {
        return;
    }
    // A copy, because the work started below can lead to render(), which replaces m_entries.
    const std::optional<QString> value = m_entries.at(index).value;
    if (value == printer_card::kEnterIpValue) {
        render(); // the entry is never shown as the current value
        run(enterIp());
        return;
    }
    run(select(value));
}

QCoro::Task<void> PrinterCard::enterIp()
{
    // The card may be destroyed while the dialog is open; an address saved after that is dropped.
    const QPointer<PrinterCard> self(this);
    ManualIpDialog::OnSaved onSaved = [self](std::optional<QString> address) -> QCoro::Task<void> {
        if (self) {
            co_await self->select(std::move(address));
        }
    };
    // The printer service is fetched when the dialog opens instead of being kept, so the dialog
    // gets whichever one the provider returns at that moment.
    co_await ManualIpDialog::show(
        this, m_controller->printer().name, std::move(onSaved), m_printers());
}
