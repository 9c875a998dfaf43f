/*
 * Declares two station records with the same fields, kept as separate types because their resource
 * types differ and one is stricter than the other when read.
 */
#pragma once

#include "server/json/json_write.h"

#include <QString>

class Included;
class Resource;

// A kitchen printer station.
class KitchenPrinter
{
public:
    QString id;
    QString name;
    bool duplicate = false;

    static KitchenPrinter fromJson(const Resource &resource, const Included &included);
    Json toJson() const;
};

// A label printer station.
class LabelPrinter
{
public:
    QString id;
    QString name;
    bool duplicate = false;

    static LabelPrinter fromJson(const Resource &resource, const Included &included);
    Json toJson() const;
};
