#pragma once

#include "shared/components/customer/model/pos_customer_model.h"

#include <QString>

#include <optional>

class Address;
class Customer;
class Order;
class ZipDeliveryCharge;

// Server records to the customer panel's texts. Pure functions; none throws for anything the
// server sends. Money is the symbol followed by the amount with two decimals, no grouping.

// Whether a search may not be sent yet: a blank term, or one without an ASCII letter that has
// fewer than six digits.
bool posCustomerSearchTermTooShort(const QString &searchText);
// "1 match", "49 matches", "50+ matches · keep typing to narrow".
QString posCustomerResultsTitle(int count);
// The name, and the first phone number and first address as one contact line.
PosCustomerMatch posCustomerMatch(const Customer &customer);
// "Showing <name>".
QString posCustomerSearchSummary(const Customer &customer);
PosCustomerStats posCustomerStats(const Customer &customer, const QString &currencySymbol);
// The last order's day in local time ("7 Mar"); none without a last order.
std::optional<QString> posCustomerLastOrderTag(const Customer &customer);
PosCustomerHistoryRow posCustomerHistoryRow(const Order &order, const QString &currencySymbol);
// The address's non-blank parts joined with ", ".
QString posCustomerAddressLine(const Address &address);
// "Delivery zone B · £2.50 delivery charge", "Delivery Zone B", "Delivery available".
QString posCustomerZoneText(const ZipDeliveryCharge &zone, const QString &currencySymbol);
