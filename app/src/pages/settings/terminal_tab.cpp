/*
 * Shows the terminal's identity and sync state, with buttons to refresh its settings or unpair it.
 * The section holds no progress state of its own: TerminalController does, and each changed signal
 * makes render() build a new content widget from the configuration and the controller, which
 * replaceContent() swaps in. The text helpers take the configuration and the time as arguments, so
 * one render uses a single moment throughout. The unpairing question is asked through
 * confirmUnpair(), which turns the dialog's result into a plain yes or no.
 */
#include "pages/settings/terminal_tab.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/settings/pos_danger_outline_button.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/components/pos_dialog.h"
#include "utils/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00b7 ");

// The unpairing question; true for "Unpair · manager PIN".
QCoro::Task<bool> askToUnpair(QPointer<QWidget> context, QString name)
{
    if (!context) {
        co_return false;
    }
    // The builder owns a copy of the name, so it does not depend on the coroutine's parameter.
    // Both buttons answer by closing the route with a boolean, which the code after the wait reads
    // back.
    const std::function<QWidget *(PosDialogRoute *)> build = [name](PosDialogRoute *route) {
        auto *keep
            = new PosButton(QStringLiteral("Keep"), PosButtonKind::outline, PosButtonSize::lg);
        keep->setObjectName(QStringLiteral("unpairKeep"));
        QObject::connect(keep, &PosPressable::clicked, route, [route] { route->close(false); });
        auto *unpair = new PosButton(
            QStringLiteral("Unpair \u00b7 manager PIN"), PosButtonKind::danger, PosButtonSize::lg);
        unpair->setObjectName(QStringLiteral("unpairConfirm"));
        QObject::connect(unpair, &PosPressable::clicked, route, [route] { route->close(true); });
        auto *text = posStyledLabel(name
                + QStringLiteral(" will forget its registration and return to the pairing screen. "
                                 "Orders already sent are unaffected. You'll need a new pairing "
                                 "PIN from Back Office to use it again."),
            PosText::body(), nullptr);
        text->setObjectName(QStringLiteral("unpairText"));
        text->setWordWrap(true);
        PosDialogShellInputs inputs;
        inputs.title = QStringLiteral("Unpair this terminal?");
        inputs.body = text;
        inputs.actions = { keep, unpair };
        inputs.width = 460;
        auto *shell = new PosDialogShell(std::move(inputs));
        shell->setObjectName(QStringLiteral("unpairDialog"));
        return shell;
    };
    auto shown = pos_dialog::show(context, build, true);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // A dialog closed without an answer yields an empty optional and counts as no, just like Keep,
    // so unpairing needs an explicit press of the confirming button.
    co_return answer && answer->toBool();
}

} // namespace

// The section hands itself to the controller twice, first as the reference it works with and then
// as its QObject parent, which ties the controller's lifetime to the section. render() comes last
// because it reads the controller's refreshing state.
Terminal::Terminal(Services services, QWidget *parent)
    : SettingsSection(QStringLiteral("terminalTab"), parent)
    , m_services(std::move(services))
    , m_shell(this, m_services.config, m_services.auth)
    , m_controller(new TerminalController(
          { m_services.config, m_services.bus, m_services.refreshTerminal, m_services.onUnpaired },
          *this, this))
{
    connect(m_controller, &TerminalController::changed, this, &Terminal::render);
    render();
}

QCoro::Task<bool> Terminal::confirmUnpair(QString tillName)
{
    return askToUnpair(QPointer<QWidget>(this), std::move(tillName));
}

QString Terminal::syncedText(const std::optional<QDateTime> &synced, const QDateTime &now)
{
    if (!synced) {
        return QStringLiteral("Not yet");
    }
    // Both times are converted to local time before their dates are compared, so "today" means the
    // till's own day. With a clock one hour ahead of UTC, a sync at 23:30 UTC on 3 March is 00:30
    // on 4 March, and on that day it reads "Today 00:30". From the next day it reads as day, month
    // and time, without a year.
    const QDateTime local = synced->toLocalTime();
    if (local.date() == now.toLocalTime().date()) {
        return QStringLiteral("Today ") + local.toString(QStringLiteral("HH:mm"));
    }
    return QLocale().toString(local, QStringLiteral("d MMM HH:mm"));
}

QList<PosSettingRowData> Terminal::rows(
    const AppConfig &config, const QString &osName, const QDateTime &now)
{
    const std::shared_ptr<TerminalDetails> &terminal = config.terminalDetails();
    QString store = kDash;
    if (terminal && terminal->store) {
        store = terminal->store->name + kDot + terminal->store->id;
    }
    // Name and id are each optional, and an empty text counts as missing. A terminal named "Till
    // 2" with id "17" reads "Till 2 · #17", one with only the id reads "#17", and with neither the
    // row falls back to the dash.
    QStringList names;
    if (terminal && terminal->name && !terminal->name->isEmpty()) {
        names.append(*terminal->name);
    }
    if (terminal && terminal->id && !terminal->id->isEmpty()) {
        names.append(QLatin1Char('#') + *terminal->id);
    }
    QString app = kDash;
    if (const std::optional<PackageInfo> &package = config.packageInfo()) {
        app = package->version + QStringLiteral(" (") + package->buildNumber + QStringLiteral(")")
            + kDot + osName;
    }
    const QUrl api(config.apiUrl());
    // Only the host is shown, without scheme, port or path. A text from which no host can be
    // parsed, such as a bare name, is shown whole so that a wrong setting stays visible.
    const QString host = api.isValid() && !api.host().isEmpty() ? api.host() : config.apiUrl();
    // A missing terminal record and a missing flag both count as training mode being off.
    const bool training = terminal && terminal->trainingMode.value_or(false);
    return {
        { QStringLiteral("Store"), store, std::nullopt, std::nullopt },
        { QStringLiteral("Terminal"), names.isEmpty() ? kDash : names.join(kDot), std::nullopt,
            std::nullopt },
        { QStringLiteral("App"), app, std::nullopt, std::nullopt },
        { QStringLiteral("API"), host, std::nullopt, std::nullopt },
        { QStringLiteral("Settings synced"),
            syncedText(terminal ? terminal->lastSynced : std::nullopt, now), std::nullopt,
            std::nullopt },
        { QStringLiteral("Training mode"),
            training ? QStringLiteral("On \u00b7 Back Office")
                     : QStringLiteral("Off \u00b7 Back Office"),
            training ? PosStatusTone::attention : PosStatusTone::neutral, std::nullopt },
    };
}

void Terminal::render()
{
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    // The time is taken once per render, so the "Today" wording stays as drawn until the next
    // render.
    list->addWidget(new PosDefinitionGrid(
        rows(*m_services.config, m_services.osName, Clock::instance().now()), 2, content));

    auto *buttons = new QHBoxLayout;
    auto *refreshButton = new PosButton(
        QStringLiteral("Refresh from Back Office"), PosButtonKind::outline, PosButtonSize::md);
    refreshButton->setObjectName(QStringLiteral("refreshTerminalButton"));
    refreshButton->setLeadingIcon(PosIcon::refresh);
    // Both buttons are disabled during a refresh, so neither a second refresh nor an unpairing can
    // be started from here while settings are being applied. They become usable again through the
    // render that follows the controller's next change.
    refreshButton->setEnabled(!m_controller->refreshing());
    refreshButton->setLoading(m_controller->refreshing());
    connect(refreshButton, &PosPressable::clicked, this,
        [this] { QCoro::connect(refresh(), this, [] {}); });
    buttons->addWidget(refreshButton);
    buttons->addStretch(1);
    auto *unpairButton
        = new PosDangerOutlineButton(QStringLiteral("Unpair this terminal\u2026"), 44, content);
    unpairButton->setObjectName(QStringLiteral("unpairButton"));
    unpairButton->setEnabled(!m_controller->refreshing());
    connect(unpairButton, &PosPressable::clicked, this,
        [this] { QCoro::connect(unpair(), this, [] {}); });
    buttons->addWidget(unpairButton);
    // The refresh button was created without a parent; adding its row to the content's layout is
    // what makes the content its owner.
    list->addLayout(buttons);

    if (m_controller->refreshing()) {
        PosNotice::Options busy;
        busy.busy = true;
        auto *notice = new PosNotice(QStringLiteral("Applying settings from Back Office\u2026 the "
                                                    "till is paused for a moment"),
            PosStatusTone::info, busy, content);
        notice->setObjectName(QStringLiteral("terminalApplyingNotice"));
        list->addWidget(notice);
    }

    // The swap comes last, so the new content is complete before it takes the old one's place.
    replaceContent(content);
}
