#include "server/dto/terminal_details.h"

#include "server/json/record_reader.h"

TerminalDetails TerminalDetails::fromJson(const Resource &resource, const Included &included)
{
    RecordReader in(resource, "terminal");
    in.requireAttributes();
    in.requireRelationships();
    TerminalDetails t;
    t.kitchenPrinters = in.toMany<KitchenPrinter>("kitchen_printers", included);
    t.labelPrinters = in.toMany<LabelPrinter>("label_printers", included);
    t.store = in.toOne<Store>("store", included);
    t.id = in.optionalId();
    t.macAddress = in.optionalText("mac_address");
    t.name = in.optionalText("name");
    t.isPrimary = in.optionalBool("is_primary");
    t.ipAddress = in.optionalText("ip_address");
    t.lastSynced = in.lenientDateTime("last_synced");
    t.pushNotifications = in.optionalBool("push_notifications");
    t.customerReceipt = in.optionalBool("customer_receipt");
    t.kitchen = in.optionalBool("kitchen");
    t.kitchenAutoPrint = in.optionalBool("kitchen_auto_print");
    t.kitchenAutoSelect = in.optionalBool("kitchen_auto_select");
    t.labelPrinter = in.optionalBool("label_printer");
    t.dispatchPrinter = in.optionalBool("dispatch_printer");
    t.kickCashDrawer = in.optionalBool("kick_cash_drawer");
    t.customerDisplay = in.optionalBool("customer_display");
    t.fullScreenMode = in.optionalBool("full_screen_mode");
    t.quickOrderSource = in.optionalBool("quick_order_source");
    t.autoDiscount = in.optionalBool("auto_discount");
    t.callerId = in.optionalBool("caller_id");
    t.callerIdType = in.optionalText("caller_id_type");
    t.callerIdPopup = in.optionalBool("caller_id_popup");
    t.automaticallyLogout = in.optionalText("automatically_logout");
    t.trainingMode = in.optionalBool("training_mode");
    t.resetDevice = in.optionalBool("reset_device");
    t.apiKey = in.optionalText("api_key");
    t.autoFireWebOrders = in.optionalBool("auto_fire_web_orders");
    const JsonValue storeLink = in.linkage("store");
    if (!storeLink.isAbsent()) {
        const JsonValue storeId = storeLink["id"];
        if (!storeId.isAbsent() && !storeId.isText()) {
            in.fail("store", QStringLiteral("must name its store by a text id"));
        }
        if (storeId.isText()) {
            t.storeId = storeId.text();
        }
    }
    t.autoPrintWebOrdersInstantly = in.optionalBool("auto_print_web_orders_instantly");
    t.enableLogging = in.optionalBool("enable_logging");
    return t;
}

Json TerminalDetails::toJson() const
{
    Json a = Json::object();
    a["mac_address"] = jsonText(macAddress);
    a["name"] = jsonText(name);
    a["is_primary"] = jsonOptional(isPrimary);
    a["ip_address"] = jsonText(ipAddress);
    a["last_synced"] = jsonDateTime(lastSynced);
    a["push_notifications"] = jsonOptional(pushNotifications);
    a["customer_receipt"] = jsonOptional(customerReceipt);
    a["kitchen"] = jsonOptional(kitchen);
    a["kitchen_auto_print"] = jsonOptional(kitchenAutoPrint);
    a["kitchen_auto_select"] = jsonOptional(kitchenAutoSelect);
    a["label_printer"] = jsonOptional(labelPrinter);
    a["dispatch_printer"] = jsonOptional(dispatchPrinter);
    a["kick_cash_drawer"] = jsonOptional(kickCashDrawer);
    a["customer_display"] = jsonOptional(customerDisplay);
    a["full_screen_mode"] = jsonOptional(fullScreenMode);
    a["quick_order_source"] = jsonOptional(quickOrderSource);
    a["auto_discount"] = jsonOptional(autoDiscount);
    a["caller_id"] = jsonOptional(callerId);
    a["caller_id_type"] = jsonText(callerIdType);
    a["caller_id_popup"] = jsonOptional(callerIdPopup);
    a["automatically_logout"] = jsonText(automaticallyLogout);
    a["training_mode"] = jsonOptional(trainingMode);
    a["reset_device"] = jsonOptional(resetDevice);
    a["auto_fire_web_orders"] = jsonOptional(autoFireWebOrders);
    a["auto_print_web_orders_instantly"] = jsonOptional(autoPrintWebOrdersInstantly);
    a["enable_logging"] = jsonOptional(enableLogging);

    Json kitchenLinks = Json::array();
    for (const KitchenPrinter &p : kitchenPrinters.value_or(QList<KitchenPrinter>())) {
        kitchenLinks.push_back(Json { { "id", jsonText(p.id) }, { "type", "kitchen_printer" } });
    }
    Json labelLinks = Json::array();
    for (const LabelPrinter &p : labelPrinters.value_or(QList<LabelPrinter>())) {
        labelLinks.push_back(Json { { "id", jsonText(p.id) }, { "type", "label_printer" } });
    }

    Json out = Json::object();
    out["id"] = jsonText(id);
    out["type"] = "terminal";
    out["attributes"] = std::move(a);
    out["relationships"] = Json::object();
    out["relationships"]["kitchen_printers"] = Json { { "data", std::move(kitchenLinks) } };
    out["relationships"]["label_printers"] = Json { { "data", std::move(labelLinks) } };
    return out;
}
