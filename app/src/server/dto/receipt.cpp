/*
 * Reads the receipt settings from a server resource into a Receipt. Values the class has no field
 * for are still checked for their kind, in place among the others, and then dropped.
 */
#include "server/dto/receipt.h"

#include "server/json/record_reader.h"

Receipt Receipt::fromJson(const Resource &resource)
{
    // The misspelling matches the type name the server uses, so correcting it here alone would
    // part the two.
    const RecordReader in(resource, "reciept");
    in.requireAttributes();
    Receipt r;
    r.id = in.optionalId();
    r.customerLogo = in.optionalObject<ImageData>("customer_logo");
    in.expectOptionalBoolean("show_sales_receipt");
    in.expectOptionalText("sales_receipt");
    // The switches stay optional so that a missing one differs from false. That matters for
    // showServiceCharges, where false hides the charges, while a text line such as the store name
    // needs a switch that is true.
    r.showStoreName = in.optionalBoolean("show_store_name");
    r.storeName = in.optionalText("store_name");
    r.showAddress = in.optionalBoolean("show_address");
    r.address = in.optionalText("address");
    r.showCity = in.optionalBoolean("show_city");
    r.city = in.optionalText("city");
    r.showPostcode = in.optionalBoolean("show_postcode");
    r.postcode = in.optionalText("postcode");
    r.showTelephoneNo = in.optionalBoolean("show_telephone_no");
    r.telephoneNo = in.optionalText("telephone_no");
    r.showWebaddress = in.optionalBoolean("show_webaddress");
    r.webaddress = in.optionalText("webaddress");
    in.expectOptionalBoolean("remove_cashier_name");
    r.showServiceCharges = in.optionalBoolean("show_service_charges");
    in.expectOptionalText("service_charges");
    r.showTaxCalculations = in.optionalBoolean("show_tax_calculations");
    r.showVat = in.optionalBoolean("show_vat");
    r.message = in.optionalText("message");
    in.expectOptionalBoolean("duplicate_kitchen");
    in.expectOptionalBoolean("show_default_option_values");
    in.expectOptionalBoolean("kitchen_sort_by_category");
    return r;
}
