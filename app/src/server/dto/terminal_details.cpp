/*
 * Maps a terminal resource to a flat set of optional settings and writes most of them back in
 * resource form. Reading resolves the printers and the store through the included index, then
 * copies the attributes one by one, and takes the store id from the relationship itself. Writing
 * is deliberately narrower: printers shrink to id and type links, and the API key, the store and
 * its id are left out. Reading the written form back therefore does not restore the full object.
 */
#include "server/dto/terminal_details.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// Builds the relationship object for one printer list. A printer with id "7" gives {"data":
// [{"id": "7", "type": "kitchen_printer"}]}. A list that is none and a list that is empty both
// give an empty array, so the difference between them is lost in writing.
template<class Printer>
Json printerLinks(const std::optional<QList<Printer>> &printers, const char *type)
{
    // Created as an array up front so that a terminal without printers still gets [] and not null.
    Json data = Json::array();
    for (const Printer &printer : printers.value_or(QList<Printer>())) {
        Json link = Json::object();
        link["id"] = jsonText(printer.id);
        link["type"] = type;
        data.push_back(std::move(link));
    }
    Json out = Json::object();
    out["data"] = std::move(data);
    return out;
}

// Reads the id from the reference alone and never looks in the included index, so the id can be
// known even when the store record did not come along.
std::optional<QString> readStoreId(const RecordReader &in)
{
    const JsonValue data = in.linkage("store");
    if (data.isAbsent()) {
        return std::nullopt;
    }
    const JsonValue id = data["id"];
    if (id.isAbsent()) {
        return std::nullopt;
    }
    // An absent id simply means no store id, but an id of another kind, such as the number 12, is
    // a reading error.
    if (!id.isText()) {
        in.fail("store", QStringLiteral("reference \"id\" must be text"));
    }
    return id.text();
}

} // namespace

TerminalDetails TerminalDetails::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "terminal");
    in.requireAttributes();
    in.requireRelationships();
    TerminalDetails t;
    // The relationships are read before the attributes. When a resource has several faults, this
    // order decides which one is reported.
    t.kitchenPrinters = in.toMany<KitchenPrinter>("kitchen_printers", included);
    t.labelPrinters = in.toMany<LabelPrinter>("label_printers", included);
    t.store = in.toOne<Store>("store", included);
    // The id is optional for a terminal, unlike the required id of users or tables.
    t.id = in.optionalId();
    t.macAddress = in.optionalText("mac_address");
    t.name = in.optionalText("name");
    t.isPrimary = in.optionalBoolean("is_primary");
    t.ipAddress = in.optionalText("ip_address");
    t.lastSynced = in.lenientDateTime("last_synced");
    t.pushNotifications = in.optionalBoolean("push_notifications");
    t.customerReceipt = in.optionalBoolean("customer_receipt");
    t.kitchen = in.optionalBoolean("kitchen");
    t.kitchenAutoPrint = in.optionalBoolean("kitchen_auto_print");
    t.kitchenAutoSelect = in.optionalBoolean("kitchen_auto_select");
    t.labelPrinter = in.optionalBoolean("label_printer");
    t.dispatchPrinter = in.optionalBoolean("dispatch_printer");
    t.kickCashDrawer = in.optionalBoolean("kick_cash_drawer");
    t.customerDisplay = in.optionalBoolean("customer_display");
    t.fullScreenMode = in.optionalBoolean("full_screen_mode");
    t.quickOrderSource = in.optionalBoolean("quick_order_source");
    t.autoDiscount = in.optionalBoolean("auto_discount");
    t.callerId = in.optionalBoolean("caller_id");
    t.callerIdType = in.optionalText("caller_id_type");
    t.callerIdPopup = in.optionalBoolean("caller_id_popup");
    t.automaticallyLogout = in.optionalText("automatically_logout");
    t.trainingMode = in.optionalBoolean("training_mode");
    t.resetDevice = in.optionalBoolean("reset_device");
    t.apiKey = in.optionalText("api_key");
    t.autoFireWebOrders = in.optionalBoolean("auto_fire_web_orders");
    // Kept separately from the store field, which depends on the included index.
    t.storeId = readStoreId(in);
    t.autoPrintWebOrdersInstantly = in.optionalBoolean("auto_print_web_orders_instantly");
    t.enableLogging = in.optionalBoolean("enable_logging");
    return t;
}

// The JSON type keeps insertion order, so the order of these assignments is the order of the keys
// in the output. A new setting needs a line both here and in fromJson, or it is dropped on a round
// trip. The API key must stay out of this list.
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

    // Only the two printer relationships are written. Reading this form back gives no store id,
    // and the printers' own data has to come from an included index again.
    Json relationships = Json::object();
    relationships["kitchen_printers"] = printerLinks(kitchenPrinters, "kitchen_printer");
    relationships["label_printers"] = printerLinks(labelPrinters, "label_printer");

    Json out = Json::object();
    out["id"] = jsonText(id);
    out["type"] = "terminal";
    out["attributes"] = std::move(a);
    out["relationships"] = std::move(relationships);
    return out;
}
