#pragma once

#include "server/dto/image_data.h"

#include <QString>

#include <optional>

class Resource;

// What the customer receipt shows (a resource of type "reciept", spelled so by the server). A line
// is printed only when its show switch is true and its text is there; the closing message has no
// switch.
class Receipt
{
public:
    std::optional<QString> id;
    std::optional<ImageData> customerLogo;
    std::optional<bool> showStoreName;
    std::optional<QString> storeName;
    std::optional<bool> showAddress;
    std::optional<QString> address;
    std::optional<bool> showCity;
    std::optional<QString> city;
    std::optional<bool> showPostcode;
    std::optional<QString> postcode;
    std::optional<bool> showTelephoneNo;
    std::optional<QString> telephoneNo;
    std::optional<bool> showWebaddress;
    std::optional<QString> webaddress;
    std::optional<bool> showServiceCharges; // false hides service charges
    std::optional<bool> showTaxCalculations; // false hides the tax lines
    std::optional<bool> showVat; // true prints the store's VAT number
    std::optional<QString> message;

    static Receipt fromJson(const Resource &resource);
};
