#pragma once

#include "server/dto/kitchen_printer.h"
#include "server/dto/store.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Included;
class Resource;

// This terminal's settings as the back office defines them (a "terminal" resource). No field has a
// default: each reader decides what none means.
class TerminalDetails
{
public:
    std::optional<QString> id;
    std::optional<QString> macAddress;
    std::optional<QString> name;
    std::optional<bool> isPrimary;
    std::optional<QString> ipAddress;
    std::optional<QDateTime> lastSynced;
    std::optional<bool> pushNotifications;
    std::optional<bool> customerReceipt;
    std::optional<bool> autoPrintWebOrdersInstantly;
    std::optional<bool> kitchen;
    std::optional<bool> kitchenAutoPrint;
    std::optional<bool> kitchenAutoSelect;
    std::optional<bool> labelPrinter;
    std::optional<bool> dispatchPrinter;
    std::optional<bool> kickCashDrawer;
    std::optional<bool> customerDisplay;
    std::optional<bool> fullScreenMode;
    std::optional<bool> quickOrderSource;
    std::optional<bool> autoDiscount;
    std::optional<bool> callerId;
    std::optional<QString> callerIdType;
    std::optional<bool> callerIdPopup;
    std::optional<QString> automaticallyLogout;
    std::optional<bool> trainingMode;
    std::optional<bool> resetDevice;
    // A secret: never written by toJson.
    std::optional<QString> apiKey;
    std::optional<bool> autoFireWebOrders;
    std::optional<QList<KitchenPrinter>> kitchenPrinters;
    std::optional<QList<LabelPrinter>> labelPrinters;
    std::optional<QString> storeId;
    std::optional<Store> store;
    std::optional<bool> enableLogging;

    static TerminalDetails fromJson(const Resource &resource, const Included &included);
    // The resource form, without the API key and without the store.
    Json toJson() const;
};
