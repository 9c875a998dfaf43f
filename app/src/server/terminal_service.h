#pragma once

// The terminal record routes. Registered in the container; nothing looks it up.
class TerminalService
{
public:
    TerminalService() = default;
};
