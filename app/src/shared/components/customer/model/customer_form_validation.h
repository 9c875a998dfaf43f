#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Field key to error text, as the customer form shows it under the field.
using CustomerFormErrors = QMap<QString, QString>;

// The first broken rule of the customer form, checked in a fixed order (name, mobile, then for
// every order but collection: postcode present, postcode valid, line 1 present, a house or
// building number); none when the form may be saved. Texts are trimmed first, absent ones count
// as empty. A line 1 without a digit passes when line 2 is filled (a house name and a street).
std::optional<CustomerFormErrors> validateCustomerForm(const std::optional<QString> &firstName,
    bool collection, const std::optional<QString> &line1, const std::optional<QString> &line2,
    const std::optional<QString> &mobile, const std::optional<QString> &postCode);
