#pragma once

#include <QString>

// A discount template of the store. Filled in by the domain model.
class DiscountTemplate
{
public:
    QString id;
};
