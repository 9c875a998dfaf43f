/*
 * Sets up the settings page for the tests of this folder: a window with a toast host, a registered
 * terminal and a printer service whose addresses lead to fake printers. A test calls
 * registerTerminal(), stores any addresses in config, adds routes and then calls openPrinters().
 * After that, the helpers find cards, buttons and labels by object name. They search the live
 * widgets each time, because cards redraw themselves and a kept pointer to a child may go stale.
 */
#pragma once

#include "transport_fixture.h"

#include "pages/settings/manual_ip_dialog.h"
#include "pages/settings/printer_card.h"
#include "pages/settings/printers_tab.h"
#include "pages/settings/settings_page.h"
#include "server/dto/terminal_details.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/design/settings/pos_notice.h"
#include "shared/services/broadcast_service.h"

#include "settled_picture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace settings_test {

using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::spin;
using testing_support::waitUntil;

// Kitchen stations k1, k2, ... with the names given.
inline QList<KitchenPrinter> kitchenStations(QStringList names)
{
    QList<KitchenPrinter> list;
    for (qsizetype i = 0; i < names.size(); ++i) {
        KitchenPrinter k;
        // Ids count from 1 while the index counts from 0: { "Grill", "Pizza" } gives k1 and k2.
        k.id = QStringLiteral("k%1").arg(i + 1);
        k.name = names.at(i);
        list.append(k);
    }
    return list;
}

// The settings page of a registered terminal in a window with a toast host, its printer service
// reaching fake printers on 127.0.0.1 through the routes; discovery sweeps 127.0.0.1-254.
class SettingsScreenTest : public TransportTest
{
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        // The last tab is remembered outside the page, so it would carry over from one test to the
        // next. It is set to the same value here and in TearDown().
        settings_page::setLastTab(SettingsTab::peripherals);
        window.resize(1280, 800);
        // A layout built with a widget as its parent installs itself there, so window.layout() is
        // valid from the next line on.
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        toasts = new PosToastHost(&window);
    }

    void TearDown() override
    {
        // The page goes before the base is torn down, while the config and bus it was given still
        // exist. Deleting null is harmless if a test never opened one.
        delete page;
        spin();
        settings_page::setLastTab(SettingsTab::peripherals);
        TransportTest::TearDown();
    }

    void registerTerminal(std::function<void(TerminalDetails &)> settings = {})
    {
        testing_support::registerTestTerminal(*config, settings);
    }

    SettingsPage *openPage()
    {
        // Opening again replaces the page, so pointers to widgets of the earlier one must not be
        // used afterwards.
        delete page;
        // The inner lambda reads subnets when it is called, not when the service is made, so a
        // test can change what is swept while the page is open.
        SettingsPageServices services { config,
            [this] { return makeService([this] { return subnets(); }); } };
        page = new SettingsPage({ config, bus, nullptr, nullptr }, services, &window);
        window.layout()->addWidget(page);
        window.show();
        spin();
        return page;
    }

    SettingsPage *openPrinters()
    {
        openPage()->select(QStringLiteral("printers"));
        spin();
        return page;
    }

    // Needs an open page; the result is null unless the printers tab is showing, and card() does
    // not check for that.
    PrintersTab *tab() const { return page->findChild<PrintersTab *>(); }
    PrinterCard *card(const QString &name) const { return tab()->card(name); }

    static QString text(const QWidget *root, const char *name)
    {
        const auto *label = root->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QStringList pickerTexts(const PrinterCard *c)
    {
        QStringList texts;
        const auto *picker = c->findChild<QComboBox *>(QStringLiteral("printerCardPicker"));
        for (int i = 0; i < picker->count(); ++i) {
            texts.append(picker->itemText(i));
        }
        return texts;
    }
    static PosButton *action(const PrinterCard *c)
    {
        return c->findChild<PosButton *>(QStringLiteral("printerCardAction"));
    }
    QString toast() const { return toasts->current() ? toasts->current()->message() : QString(); }

    // Saves the picture for people to look at; nothing here compares it with an earlier one.
    QImage picture(const QString &name, QWidget *widget)
    {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/settings_screen");
        QDir().mkpath(dir);
        const QImage image = testing_support::settledPicture(widget);
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

    // What discovery sweeps; one loopback subnet unless a test says otherwise.
    std::function<QStringList()> subnets = [] { return QStringList { QStringLiteral("127.0.0") }; };
    std::shared_ptr<BroadcastService> bus = std::make_shared<BroadcastService>();
    QWidget window;
    PosToastHost *toasts = nullptr;
    QPointer<SettingsPage> page;
};

} // namespace settings_test
