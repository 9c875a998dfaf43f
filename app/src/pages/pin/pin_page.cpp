/*
 * Shows the PIN card and ties it to PinPageState. The setters pass the root's values into the
 * state, the state's changed() signal runs rebuild(), and rebuild() gives the view a new model
 * plus callbacks that lead back to the state. The page is also the state's PinUi: when a flow
 * there needs an answer from staff, it awaits a dialog opened here. The state belongs to the page,
 * is started by the first show event and is disposed in the page's destructor.
 */
#include "pages/pin/pin_page.h"

#include "config/app_config.h"
#include "pages/pin/pos_sign_in_view.h"
#include "pages/pin/terminal_info_rows.h"
#include "shared/components/manager_guard.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/screen_shell.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"
#include "utils/clock.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr qreal kClockOutAllDialogWidth = 460;
constexpr qreal kTerminalInfoDialogWidth = 360;

QColor terminalInfoColour(TerminalInfoRow::Colour colour)
{
    switch (colour) {
    case TerminalInfoRow::Colour::muted:
        return PosColors::muted;
    case TerminalInfoRow::Colour::positive:
        return posToneColors(PosStatusTone::positive).text;
    // Leaves the switch for the ink colour below, which also serves a value outside the enum.
    case TerminalInfoRow::Colour::normal:
        break;
    }
    return PosColors::ink;
}
} // namespace

PinPage::PinPage(PinPageServices services, QWidget *parent, PinPageOptions options)
    : QWidget(parent)
    , m_config(services.config)
    , m_auth(std::move(services.auth))
    , m_keyStillAccepted(std::move(services.keyStillAccepted))
    , m_state(new PinPageState(
          std::move(services.config), std::move(services.clockService), options, this))
    , m_view(new PosSignInView(this))
{
    setObjectName(QStringLiteral("pinPage"));
    // Focus given to the page goes to the view.
    setFocusProxy(m_view);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_state->setUi(this);
    connect(m_state, &PinPageState::changed, this, &PinPage::rebuild);
    // The constructor of the state emits nothing the page could hear, so the first picture is
    // drawn by hand.
    rebuild();
}

PinPage::~PinPage()
{
    // The state is a child object and would be deleted only in the base class destructor, after
    // this class's members are gone. Disposing it now stops the timers and makes late clock and
    // staff answers end without a changed() signal to a half-destroyed page.
    m_state->dispose();
}

void PinPage::setPairing(bool pairing)
{
    m_state->setPairing(pairing);
}

void PinPage::setPin(const QString &pin)
{
    m_state->setRootPin(pin);
}

void PinPage::setError(const QString &error)
{
    m_state->setRootError(error);
}

void PinPage::setOnPinChanged(std::function<void(const QString &)> onPinChanged)
{
    m_state->setOnRootPinChanged(std::move(onPinChanged));
}

void PinPage::setKeyRefused(bool refused)
{
    m_state->setKeyRefused(refused);
}

void PinPage::toast(const ScreenNotice &notice)
{
    screen_shell::toast(this, notice);
}

QCoro::Task<bool> PinPage::confirm(ScreenQuestion question)
{
    return screen_shell::confirm(this, std::move(question));
}

QCoro::Task<bool> PinPage::requireManagerAuth(QString reason)
{
    // Nobody is signed in on this page: the manager always types their PIN.
    return manager_guard::requireManagerAuth(
        QPointer<QWidget>(this), nullptr, m_auth, std::move(reason));
}

QCoro::Task<bool> PinPage::requireOpenShift(QString)
{
    // Nothing is sold from this page.
    co_return true;
}

QCoro::Task<bool> PinPage::approvePairAgain(QString reason)
{
    // Without an auth service no manager can be checked, so the request counts as refused and the
    // terminal keeps its pairing.
    if (!m_auth) {
        co_return false;
    }
    QCoro::Task<ManagerPinDialog::PairingApproval> approval
        = ManagerPinDialog::showForPairing(this, std::move(reason), m_auth, m_keyStillAccepted);
    const ManagerPinDialog::PairingApproval granted = co_await std::move(approval);
    // Every outcome but a cancelled dialog lets pairing go ahead, including the one where the key
    // turned out to be refused.
    co_return granted != ManagerPinDialog::PairingApproval::cancelled;
}

void PinPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Whether staff are listed is decided when the page is first shown, once the root has said
    // which mode it is in.
    m_state->initState();
}

void PinPage::rebuild()
{
    // Built anew each time together with the model, so an action can be present or absent
    // according to the state of that moment.
    PosSignInActions actions;
    actions.onModeChanged = [this](PosSignInMode mode) { m_state->modeChanged(mode); };
    actions.onDigit = [this](QString digit) { m_state->digit(digit); };
    actions.onBackspace = [this] { m_state->backspace(); };
    actions.onClear = [this] { m_state->clear(); };
    // The returned task is dropped on purpose: it keeps running, and a failed read ends as an
    // empty list.
    actions.onRefreshStaff = [this] { m_state->loadStaff(); };
    // Left unset during a clock call, which disables the button until the answer has come and
    // changed() brings the next rebuild.
    if (!m_state->busy()) {
        actions.onClockOutAll = [this] { QCoro::connect(confirmClockOutAll(), this, [] {}); };
    }
    actions.onTerminalInfo = [this] { QCoro::connect(showTerminalInfo(), this, [] {}); };
    actions.onPairAgain = [this] { QCoro::connect(pairAgain(), this, [] {}); };
    // Durations are worked out against this moment, so "1h 30m so far" moves on only with the next
    // rebuild, not with each minute.
    m_view->render(m_state->buildModel(Clock::instance().now()), std::move(actions));
}

QCoro::Task<bool> PinPage::confirmClockOutAll(QString title, QString body)
{
    // The builder is named before the await: a lambda written inside a co_await operand is
    // destroyed twice by g++ 12.
    std::function<QWidget *(PosDialogRoute *)> builder = [title, body](PosDialogRoute *route) {
        auto *text = posStyledLabel(body, PosText::body().withColor(PosColors::muted), nullptr);
        text->setObjectName(QStringLiteral("clockOutAllBody"));
        text->setWordWrap(true);
        auto *cancel
            = new PosButton(QObject::tr("Cancel"), PosButtonKind::outline, PosButtonSize::lg);
        cancel->setObjectName(QStringLiteral("clockOutAllCancel"));
        QObject::connect(
            cancel, &PosPressable::clicked, route, [route] { route->close(QVariant(false)); });
        auto *confirm = new PosButton(
            QObject::tr("Clock out everyone"), PosButtonKind::danger, PosButtonSize::lg);
        confirm->setObjectName(QStringLiteral("clockOutAllConfirm"));
        QObject::connect(
            confirm, &PosPressable::clicked, route, [route] { route->close(QVariant(true)); });
        PosDialogShellInputs inputs;
        inputs.title = title;
        inputs.body = text;
        inputs.actions = { cancel, confirm };
        inputs.width = kClockOutAllDialogWidth;
        auto *shell = new PosDialogShell(std::move(inputs));
        shell->setObjectName(QStringLiteral("clockOutAllDialog"));
        return shell;
    };
    QCoro::Task<std::optional<QVariant>> dialog = pos_dialog::show(this, std::move(builder), true);
    const std::optional<QVariant> answer = co_await std::move(dialog);
    // A dialog that closed without a value counts as no, so only the confirm button can lead to
    // everyone being clocked out.
    co_return answer && answer->toBool();
}

QCoro::Task<void> PinPage::showTerminalInfo()
{
    // Read once and copied into the builder: an open dialog keeps these rows even if the
    // configuration changes meanwhile.
    const QList<TerminalInfoRow> rows = terminalInfoRows(*m_config);
    std::function<QWidget *(PosDialogRoute *)> builder = [rows](PosDialogRoute *route) {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("terminalInfoRows"));
        auto *grid = new QGridLayout(body);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(10);
        // Counts rows from 0 and serves twice, as the grid row and as the suffix of the value's
        // object name, so the first value is "terminalInfoValue_0".
        int at = 0;
        for (const TerminalInfoRow &row : rows) {
            auto *label
                = posStyledLabel(row.label, PosText::body().withColor(PosColors::muted), body);
            auto *value = posStyledLabel(row.value,
                PosText::body().withWeight(600).withColor(terminalInfoColour(row.colour)), body);
            value->setObjectName(QStringLiteral("terminalInfoValue_%1").arg(at));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setWordWrap(true);
            grid->addWidget(label, at, 0, Qt::AlignLeft | Qt::AlignVCenter);
            grid->addWidget(value, at, 1);
            ++at;
        }
        // The value column takes the spare width, so labels keep their natural size while long
        // values wrap at the right edge.
        grid->setColumnStretch(1, 1);
        PosDialogShellInputs inputs;
        inputs.title = QObject::tr("Terminal info");
        inputs.body = body;
        inputs.width = kTerminalInfoDialogWidth;
        // Closes without a value, as there is no answer to give; the await below only waits for
        // the end.
        inputs.onClose = [route] { route->close(); };
        auto *shell = new PosDialogShell(std::move(inputs));
        shell->setObjectName(QStringLiteral("terminalInfoDialog"));
        return shell;
    };
    QCoro::Task<std::optional<QVariant>> dialog = pos_dialog::show(this, std::move(builder), true);
    co_await std::move(dialog);
}
