#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The customer form's fields, in the order the panel lays them out.
enum class PosCustomerField {
    fullName,
    postCode,
    mobile,
    line1,
    line2,
    city,
    home,
    other,
    email,
    company,
    instructions,
};

// What staff read above a field: "Full name", "Postcode", ...
QString posCustomerFieldLabel(PosCustomerField field);
// The field's name as written in code ("fullName", "postCode", ...); part of its input's key.
QString posCustomerFieldName(PosCustomerField field);

enum class PosCustomerTab {
    information, // the form
    lastOrder, // the order history
};

// One row of the last-order tab, a text per column.
struct PosCustomerHistoryRow
{
    QString date;
    QString type;
    QString status;
    QString total;

    bool operator==(const PosCustomerHistoryRow &) const = default;
};

// One customer in the search results.
struct PosCustomerMatch
{
    QString title; // the customer's name
    QString subtitle; // the contact line; may be empty

    bool operator==(const PosCustomerMatch &) const = default;
};

// The search results popover: a running search (loading), a message instead of a list, or the
// server's answer.
struct PosCustomerResults
{
    QString title;
    QList<PosCustomerMatch> matches;
    bool loading = false;
    std::optional<QString> message;

    bool operator==(const PosCustomerResults &) const = default;
};

// The postcode lookup popover.
struct PosCustomerLookup
{
    QString title; // names the postcode searched for
    QList<QString> addresses; // one address line each
    bool loading = false;
    std::optional<QString> error; // shown instead of the list

    bool operator==(const PosCustomerLookup &) const = default;
};

// The loaded customer's figures.
struct PosCustomerStats
{
    QString orders;
    QString lifetime; // money
    QString average; // money
    std::optional<QString> loyaltyPoints;

    bool operator==(const PosCustomerStats &) const = default;
};

// Everything the customer panel shows; made afresh by its owner on every rebuild and only read by
// the panel.
struct PosCustomerModel
{
    QString searchText; // as last typed, untrimmed
    std::optional<QString> searchSummary; // after a customer was picked from the results
    std::optional<PosCustomerResults> results; // present: the results popover is open
    std::optional<PosCustomerStats> stats; // absent while no customer is loaded
    PosCustomerTab tab = PosCustomerTab::information;
    std::optional<QString> lastOrderTag;
    QMap<PosCustomerField, QString> fieldValues; // a missing entry counts as ""
    QMap<PosCustomerField, QString> fieldErrors; // an entry shows the field in error
    bool showMoreFields = false; // home, other, email, company and instructions are shown
    std::optional<PosCustomerLookup> lookup; // present: the lookup popover is open
    std::optional<QString> zoneText;
    std::optional<QString> formError; // several messages separated by line breaks
    QList<PosCustomerHistoryRow> history; // in display order
    bool saving = false; // the footer's actions are disabled

    QString fieldValue(PosCustomerField field) const { return fieldValues.value(field); }

    bool operator==(const PosCustomerModel &) const = default;
};
