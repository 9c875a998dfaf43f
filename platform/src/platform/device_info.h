#pragma once

#include <QString>

namespace platform {

// What the terminal says about the machine it runs on. Fixed once at start-up.
struct DeviceFacts
{
    QString platform; // "linux", "windows", ... (the OS the program runs on)
    QString osVersion; // the operating system's version text
    QString model; // empty on desktop machines
    QString manufacturer; // empty on desktop machines
    QString packageVersion; // the application's version
    QString buildNumber; // the application's build number
};

// The operating system's name for people ("Linux", "Windows", "macOS") from the platform text.
QString osName(const QString &platform);

class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;
    virtual DeviceFacts facts() const = 0;
};

// Reads the facts from Qt's view of the system and the build.
class SystemDeviceInfo final : public DeviceInfo
{
public:
    DeviceFacts facts() const override;
};

// Fixed facts for tests.
class FixedDeviceInfo final : public DeviceInfo
{
public:
    explicit FixedDeviceInfo(DeviceFacts facts)
        : m_facts(std::move(facts))
    { }
    DeviceFacts facts() const override { return m_facts; }

private:
    DeviceFacts m_facts;
};

} // namespace platform
