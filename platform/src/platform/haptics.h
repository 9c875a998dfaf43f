#pragma once

namespace platform {

// Touch feedback of the device. Desktop Linux machines have no vibration motor: the process-wide
// one does nothing unless a test installed another.
class Haptics
{
public:
    virtual ~Haptics() = default;
    // A light tap; never throws.
    virtual void lightImpact() = 0;

    static Haptics &instance();
    static void install(Haptics *haptics); // nullptr restores the machine's (silent) one
};

// This machine's: no motor, nothing happens.
class NoHaptics final : public Haptics
{
public:
    void lightImpact() override { }
};

// Counts the taps it was asked for.
class RecordingHaptics final : public Haptics
{
public:
    void lightImpact() override { ++lightImpacts; }
    int lightImpacts = 0;
};

} // namespace platform
