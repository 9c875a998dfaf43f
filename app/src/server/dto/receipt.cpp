#include "server/dto/receipt.h"

#include "server/json/record_reader.h"

Receipt Receipt::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "reciept");
    in.requireAttributes();
    Receipt r;
    r.id = in.optionalId();
    if (const auto logo = in.optionalObject("customer_logo")) {
        r.customerLogo = ImageData::fromJson(*logo);
    }
    in.optionalBool("show_sales_receipt");
    in.optionalText("sales_receipt");
    r.showStoreName = in.optionalBool("show_store_name");
    r.storeName = in.optionalText("store_name");
    r.showAddress = in.optionalBool("show_address");
    r.address = in.optionalText("address");
    r.showCity = in.optionalBool("show_city");
    r.city = in.optionalText("city");
    r.showPostcode = in.optionalBool("show_postcode");
    r.postcode = in.optionalText("postcode");
    r.showTelephoneNo = in.optionalBool("show_telephone_no");
    r.telephoneNo = in.optionalText("telephone_no");
    r.showWebaddress = in.optionalBool("show_webaddress");
    r.webaddress = in.optionalText("webaddress");
    in.optionalBool("remove_cashier_name");
    r.showServiceCharges = in.optionalBool("show_service_charges");
    in.optionalText("service_charges");
    r.showTaxCalculations = in.optionalBool("show_tax_calculations");
    r.showVat = in.optionalBool("show_vat");
    r.message = in.optionalText("message");
    in.optionalBool("duplicate_kitchen");
    in.optionalBool("show_default_option_values");
    in.optionalBool("kitchen_sort_by_category");
    return r;
}
