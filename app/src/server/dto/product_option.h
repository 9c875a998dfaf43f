#pragma once

#include "server/dto/button_colours.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Included;
class Resource;

// A choosable option value with its price.
class ProductOptionValue
{
public:
    QString name;
    QString id;
    ArgbColor bgBtnColour = defaultButtonBlue;
    ArgbColor frBtnColour = defaultButtonBlack;
    double price = 0;
    bool snoozed = false;
    std::optional<QDateTime> snoozedUntil; // local time

    // A "product_option_value" resource. "price" must be a text holding a decimal; the
    // "product_option" relationship must carry a text id; "image" is checked but not kept.
    static ProductOptionValue fromJson(const Resource &resource);
};

// The definition of an option group.
class ProductOption
{
public:
    std::optional<QString> id;
    std::optional<QString> name;
    // The most values the operator may choose.
    std::optional<qint64> maxValPerOpt;
    // The fewest values the operator must choose.
    std::optional<qint64> minValPerOpt;

    // A "product_option" resource. Its "product_option_values" are not kept (a side carries the
    // values offered for a product); the relationship's data must still be a list when present.
    static ProductOption fromJson(const Resource &resource, const Included &included);
};
