#pragma once

#include "utils/broadcast_stream.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class AppConfig;
class HttpClient;
class TerminalSettingsApplication;
class WebSocketService;

// The transport of the remote-settings sync over the shared client.
class HttpTerminalSettingsTransport
{
public:
    HttpTerminalSettingsTransport(
        std::shared_ptr<HttpClient> client, std::shared_ptr<AppConfig> config)
        : m_client(std::move(client))
        , m_config(std::move(config))
    { }

private:
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<AppConfig> m_config;
};

// The remote-settings synchroniser; one per process, created stopped. It owns its socket client
// and transport.
class TerminalSettingsSync
{
public:
    TerminalSettingsSync(std::shared_ptr<TerminalSettingsApplication> application,
        std::shared_ptr<AppConfig> config, std::unique_ptr<WebSocketService> socket,
        std::unique_ptr<HttpTerminalSettingsTransport> transport);
    ~TerminalSettingsSync();

    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }
    // One sync pass; completed at once when stopped. Never raises.
    QCoro::Task<void> poll()
    {
        if (m_running) {
            ++m_polls;
        }
        co_return;
    }
    int pollCount() const { return m_polls; }

    BroadcastStream<> &shiftChanges() { return m_shiftChanges; }
    BroadcastStream<std::optional<int>> &menuChanges() { return m_menuChanges; }
    const WebSocketService &socket() const { return *m_socket; }

private:
    std::shared_ptr<TerminalSettingsApplication> m_application;
    std::shared_ptr<AppConfig> m_config;
    std::unique_ptr<WebSocketService> m_socket;
    std::unique_ptr<HttpTerminalSettingsTransport> m_transport;
    BroadcastStream<> m_shiftChanges;
    BroadcastStream<std::optional<int>> m_menuChanges;
    bool m_running = false;
    int m_polls = 0;
};
