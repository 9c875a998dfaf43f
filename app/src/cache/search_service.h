#pragma once

// The product search index of the menu cache.
class SearchService
{
public:
    void initialize() { }
};
