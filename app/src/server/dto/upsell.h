#pragma once

#include "server/json/json_value.h"

class Included;
class Resource;

// Upsell data that some cart and menu answers carry. The terminal only checks that it reads;
// callers ignore a failure.

// An included "upsell_suggestion" resource.
class UpsellSuggestion
{
public:
    qint64 position = 0;

    // Its "product" must be included (else "Product not found in included data") and must read.
    static UpsellSuggestion fromJson(const Resource &resource, const Included &included);
};

// The answer's "meta" "upsell_platform_config" object.
class UpsellPlatformConfig
{
public:
    static UpsellPlatformConfig fromJson(JsonValue json);
};

// One element of the answer's "upsell_upgrades" list.
class UpsellUpgrade
{
public:
    static UpsellUpgrade fromJson(JsonValue json);
};
