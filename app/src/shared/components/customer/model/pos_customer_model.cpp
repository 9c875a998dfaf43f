/*
 * Gives each customer form field two texts: the label staff read and the name used to build widget
 * names. Both are plain switches over the same enum without a default case, so a compiler with
 * switch warnings on can point out a field that was added without its texts.
 */
#include "shared/components/customer/model/pos_customer_model.h"

// The form also puts this text into the Paste buttons' accessible names, as in "Paste into
// Mobile".
QString posCustomerFieldLabel(PosCustomerField field)
{
    switch (field) {
    case PosCustomerField::fullName:
        return QStringLiteral("Full name");
    case PosCustomerField::postCode:
        return QStringLiteral("Postcode");
    case PosCustomerField::mobile:
        return QStringLiteral("Mobile");
    case PosCustomerField::line1:
        return QStringLiteral("Street address 1");
    case PosCustomerField::line2:
        return QStringLiteral("Street address 2");
    case PosCustomerField::city:
        return QStringLiteral("City");
    case PosCustomerField::home:
        return QStringLiteral("Home");
    case PosCustomerField::other:
        return QStringLiteral("Other");
    case PosCustomerField::email:
        return QStringLiteral("Email");
    case PosCustomerField::company:
        return QStringLiteral("Company");
    case PosCustomerField::instructions:
        return QStringLiteral("Special instructions");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

// Ends up in object names such as "posCustomerCell-mobile", so names must stay distinct, and a
// change here renames those widgets.
QString posCustomerFieldName(PosCustomerField field)
{
    switch (field) {
    case PosCustomerField::fullName:
        return QStringLiteral("fullName");
    case PosCustomerField::postCode:
        return QStringLiteral("postCode");
    case PosCustomerField::mobile:
        return QStringLiteral("mobile");
    case PosCustomerField::line1:
        return QStringLiteral("line1");
    case PosCustomerField::line2:
        return QStringLiteral("line2");
    case PosCustomerField::city:
        return QStringLiteral("city");
    case PosCustomerField::home:
        return QStringLiteral("home");
    case PosCustomerField::other:
        return QStringLiteral("other");
    case PosCustomerField::email:
        return QStringLiteral("email");
    case PosCustomerField::company:
        return QStringLiteral("company");
    case PosCustomerField::instructions:
        return QStringLiteral("instructions");
    }
    return QString();
}
