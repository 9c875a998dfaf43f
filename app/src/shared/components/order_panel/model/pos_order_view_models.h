#pragma once

#include "server/dto/cart_item.h"
#include "shared/pos_icon.h"
#include "shared/pos_status_tone.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The plain values the order panel shows. They are made anew on every rebuild of the panel and
// never change afterwards; texts that carry money are already formatted.

enum class PosOrderPanelMode { create, readOnly };

enum class PosPayState { disabled, pay, paid, refunded, partiallyRefunded };

// One chosen option value under a line.
struct PosOrderOption
{
    QString name; // "" when the value has no name
    std::optional<QString> price; // "+£0.50" / "-£0.50"; none for a zero price
    bool removed = false; // a default the customer took off
    qint64 quantity = 1; // at least 1

    friend bool operator==(const PosOrderOption &, const PosOrderOption &) = default;
};

// One cart item as shown in one category block.
struct PosOrderLine
{
    QString key; // "<category id>:<cart item id>"; resolves through the caller's key map
    QString name;
    std::optional<QString> variant;
    qint64 quantity = 0;
    QString price;
    std::optional<QString> unitLine; // "3 × £3.00", only for a quantity of 2 or more
    bool isDeal = false;
    QList<QString> components;
    QList<PosOrderOption> options;
    std::optional<QString> note;
    std::optional<QString> splitChargeTag;
    bool editable = false;
    bool addedAfterSend = false;
    // `quantity` is what staff asked for and the server has not answered yet.
    bool quantityPending = false;

    friend bool operator==(const PosOrderLine &, const PosOrderLine &) = default;
};

// One category block.
struct PosOrderGroup
{
    QString categoryName;
    QList<PosOrderLine> lines;

    friend bool operator==(const PosOrderGroup &, const PosOrderGroup &) = default;
};

struct PosOrderTotals
{
    QString subtotal;
    QString discount;
    std::optional<QString> discountLabel;
    std::optional<QString> delivery;
    QString service;
    QString vat;
    QString total;
    std::optional<QString> payPill;
    PosStatusTone payPillTone = PosStatusTone::positive;

    friend bool operator==(const PosOrderTotals &, const PosOrderTotals &) = default;
};

struct PosOrderHeader
{
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> statusLabel;
    PosStatusTone statusTone = PosStatusTone::attention;
    bool priority = false;
    std::optional<QString> customerLine;
    std::optional<QString> placeLine;
    std::optional<QString> timeLine;

    friend bool operator==(const PosOrderHeader &, const PosOrderHeader &) = default;
};

// A chip under or beside the header; its label is also what assistive technology reads.
struct PosContextChip
{
    QString label;
    std::optional<PosIcon> icon;
    bool empty = false; // drawn with a dashed outline and no fill ("Add customer")
    bool chevron = false; // a drop-down chevron after the label
    std::function<void()> onTap;
};

// A discount template as the discounts dialog offers it.
struct PosDiscountTile
{
    QString templateId;
    QString name;
    QString valueLabel; // "10% off", "£2.50 off"
    bool pinRequired = false; // a manager's PIN is asked for first
};

// A discount applied to the order, with the way to take it off.
struct PosAppliedDiscount
{
    QString title; // shown after "Applied: "
    QString detail; // "10% off · −£2.35", "−£5.00"
    std::function<void()> onRemove;
};

// Line keys to the cart items they stand for. The caller makes a new one per rebuild; the mapper
// only adds entries.
using PosLineKeyMap = QHash<QString, CartItem>;
