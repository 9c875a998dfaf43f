#pragma once

#include <QString>

class JsonValue;

// What one probe found out about the store.
enum class StoreProbeResult {
    enabled, // the server answered normally
    stillDisabled, // the server answered with the store-disabled envelope
    inconclusive, // no terminal to probe, or the probe failed
};

// The store-disabled state as the shared client's hooks see it: read before each request and
// written from every answer that is the envelope. The program's is the store status controller.
class StoreStatusGate
{
public:
    virtual ~StoreStatusGate() = default;

    virtual bool isDisabled() const = 0;
    // The server's reason; "" when none was given.
    virtual QString message() const = 0;
    // Takes an envelope the server sent.
    virtual void markDisabled(JsonValue envelope) = 0;
};
