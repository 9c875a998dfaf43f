#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class Resource;

// The typed records of the offline menu store. Each is built from one server resource (fromJson,
// which reads the resource's attributes and relationships but never its "type") and, for the
// records a menu screen lists, turned back into a resource of the server's form (toApiFormat) so
// that the server records' own readers parse a cached answer exactly like a fresh one.
//
// A record's stored layout is fixed by menu_record_codec.h: the type ids and field indexes below
// are a stored format, so a field is never renumbered, only added at the end.

// Type ids of the stored record and enumeration types.
enum class MenuRecordType : quint8 {
    category = 0,
    product = 1,
    productAttribute = 2,
    tag = 3,
    productOption = 4,
    productOptionValue = 5,
    navigationStep = 6,
    navigationType = 7,
    searchIndexEntry = 8,
    searchEntryType = 9,
};

// Kind of a step of the menu path. Stored as its code; an unknown code reads as `category`.
enum class NavigationType : quint8 {
    category = 0,
    product = 1,
    attribute = 2,
    option = 3,
    attributeOption = 4
};
// Kind of a product search entry. Stored as its code; an unknown code reads as `product`.
enum class SearchEntryType : quint8 { product = 0, attribute = 1, option = 2, optionValue = 3 };

NavigationType navigationTypeFromCode(quint8 code);
SearchEntryType searchEntryTypeFromCode(quint8 code);
// "NavigationType.<name>", "SearchEntryType.<name>".
QString describe(NavigationType type);
QString describe(SearchEntryType type);

struct CachedCategory
{
    QString id;
    QString name;
    QString friendlyId;
    QString description;
    bool splitProducts = false;
    QString bgBtnColour;
    QString frBtnColour;
    std::optional<QString> imageUrl;
    QDateTime cachedAt;
    std::optional<qint64> position;
    std::optional<QString> displayType;

    static CachedCategory fromJson(const Resource &resource, qint64 position);
    nlohmann::ordered_json toApiFormat() const;
    QString describe() const;
    bool operator==(const CachedCategory &) const = default;
};

struct CachedProduct
{
    QString id;
    QString name;
    QString nameReceipt;
    QString description;
    QString prodType;
    QString bgBtnColour;
    QString frBtnColour;
    std::optional<QString> imageUrl;
    QString price;
    bool optionValues = false;
    QString categoryId;
    QStringList attributeIds;
    QStringList tagIds;
    QDateTime cachedAt;
    bool hasAttributes = false;
    bool hasOptions = false;
    std::optional<qint64> position;
    std::optional<qint64> featureRank;
    std::optional<QString> featureReason;

    static CachedProduct fromJson(
        const Resource &resource, const QString &categoryId, qint64 position);
    // Fails (JsonFormatError) when the id is not a whole number.
    nlohmann::ordered_json toApiFormat() const;
    QString describe() const;
    bool operator==(const CachedProduct &) const = default;
};

struct CachedProductAttribute
{
    QString id;
    QString name;
    bool ignoreSplit = false;
    QString price;
    bool optionValues = false;
    QString productId;
    QDateTime cachedAt;
    std::optional<qint64> position;

    static CachedProductAttribute fromJson(const Resource &resource, qint64 position);
    // Fails (JsonFormatError) when the id is not a whole number.
    nlohmann::ordered_json toApiFormat() const;
    QString describe() const;
    bool operator==(const CachedProductAttribute &) const = default;
};

struct CachedTag
{
    QString id;
    QString name;
    bool allergen = false;
    QString code;
    std::optional<QString> imageUrl;
    QDateTime cachedAt;

    static CachedTag fromJson(const Resource &resource);
    QString describe() const;
    bool operator==(const CachedTag &) const = default;
};

struct CachedProductOption
{
    QString id;
    QString name;
    bool isEnable = true;
    bool showOnReceipts = true;
    qint64 freeQuantity = 0;
    QString freePrice;
    qint64 maxValPerOpt = 1;
    qint64 minValPerOpt = 0;
    QString nameOnline;
    QStringList optionValueIds;
    QDateTime cachedAt;
    std::optional<qint64> position;

    static CachedProductOption fromJson(const Resource &resource, qint64 position = 0);
    // Fails (JsonFormatError) when the id is not a whole number.
    nlohmann::ordered_json toApiFormat() const;
    QString describe() const;
    bool operator==(const CachedProductOption &) const = default;
};

struct CachedProductOptionValue
{
    QString id;
    QString name;
    QString bgBtnColour;
    QString frBtnColour;
    QString price;
    QString optionId;
    QDateTime cachedAt;

    static CachedProductOptionValue fromJson(const Resource &resource);
    QString describe() const;
    bool operator==(const CachedProductOptionValue &) const = default;
};

// One step of the menu path and of the navigation history.
struct NavigationStep
{
    QString id;
    QString name;
    NavigationType type = NavigationType::category;
    QDateTime timestamp;

    QString describe() const;
    bool operator==(const NavigationStep &) const = default;
};

// One entry of the product search index.
struct SearchIndexEntry
{
    QString id;
    QString name;
    SearchEntryType type = SearchEntryType::product;
    QString categoryId;
    std::optional<QString> productId;
    std::optional<QString> price;
    QStringList searchTerms;
    QStringList tagIds;
    QDateTime indexedAt;

    // The lower-cased name, its words (split at single spaces, empty pieces dropped) and each
    // extra text lower-cased, in that order, each term once (first occurrence kept).
    static QStringList generateSearchTerms(const QString &name, const QStringList &extraTexts);
    QString describe() const;
    bool operator==(const SearchIndexEntry &) const = default;
};
