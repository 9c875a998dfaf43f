#pragma once

#include <QString>

#include <optional>

// A brand the store also trades under (an element of the brand list).
class VirtualBrand
{
public:
    QString id;
    QString name;
    bool isDefault = false;
    QString posStoreName;
    std::optional<QString> posWebAddress;
    std::optional<QString> posLogoUrl;
};
