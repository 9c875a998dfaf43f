#pragma once

#include <QList>
#include <QString>

#include <optional>

class Included;
class Resource;
class Table;

// A room or area of the restaurant with its tables (a "table_area" resource).
class TableArea
{
public:
    QString id;
    QString name;
    QList<Table> tables; // the included tables in relationship order; never none

    static TableArea fromJson(const Resource &resource, const Included &included);
};

// One table (a "table" resource), with the area it stands in. The area is read without the
// included index, so it carries id and name but never tables of its own.
class Table
{
public:
    QString id;
    QString name;
    std::optional<TableArea> tableArea;

    static Table fromJson(const Resource &resource, const Included &included);
};
