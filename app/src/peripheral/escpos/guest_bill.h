#pragma once

#include "utils/money.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One of a guest's own items on their bill: the units of one order line they had.
struct GuestBillLine
{
    int quantity = 1;
    QString name;
    std::optional<QString> detail; // the options or the note
    MinorUnits amount = 0;
};

// One row of what the order adds to or takes off a guest's items: "Service charge" +2.08,
// "Discount" -1.33.
struct GuestBillExtra
{
    QString label;
    MinorUnits amount = 0;

    bool operator==(const GuestBillExtra &) const = default;
};

// One guest's bill when a table splits by item. The payment screen decides every figure and
// caption; printing shows them as they are.
struct GuestBill
{
    int guestIndex = 0; // 0-based
    int guestCount = 1;
    QList<GuestBillLine> lines;
    MinorUnits sharedAmount = 0; // the guest's share of the shared items
    QStringList sharedLabels; // "3 x Chips", or the name alone for one unit
    // The guest's share of what the order adds to or takes off its items, one row each: its
    // charges, its discount (negative), what was paid earlier (negative). Rows of 0 print nothing.
    QList<GuestBillExtra> extras;
    MinorUnits guestTotal = 0;
    MinorUnits tableTotal = 0;
    std::optional<QString> paidWith; // "Cash", "Card", ...
    bool paid = false;
};
