#pragma once

#include <QString>

// A menu category. Filled in by the domain model; start-up only needs the id.
class Category
{
public:
    QString id;
};
