#pragma once

#include <QString>

// The signed-in staff member. Filled in by the domain model.
class User
{
public:
    QString id;
};
