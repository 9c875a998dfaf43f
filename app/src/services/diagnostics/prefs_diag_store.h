#pragma once

// The diagnostic records kept in the preferences store.
class PrefsDiagStore
{
public:
    PrefsDiagStore() = default;
};
