#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {

// The mobile backend client could not be initialised.
class MobileBackendError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The project settings of the mobile backend; they come from configuration, never from the
// program itself.
struct MobileBackendOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString databaseUrl;
    QString storageBucket;
    QString bundleId;
};

// The vendor's mobile backend client (the host program carries its SDK where one exists).
class MobileBackend
{
public:
    virtual ~MobileBackend() = default;
    // Throws MobileBackendError when the client cannot start with these options.
    virtual QCoro::Task<void> initialize(std::optional<MobileBackendOptions> options) = 0;
    // Throws MobileBackendError when the client cannot start with its own defaults.
    virtual QCoro::Task<void> initializeWithDefaults() = 0;
};

// This platform has no mobile backend client: both initialisations report that.
class UnavailableMobileBackend final : public MobileBackend
{
public:
    QCoro::Task<void> initialize(std::optional<MobileBackendOptions> options) override;
    QCoro::Task<void> initializeWithDefaults() override;
};

} // namespace platform
