#include "services/terminal_settings_sync.h"

#include "server/web_socket_service.h"

TerminalSettingsSync::TerminalSettingsSync(std::shared_ptr<TerminalSettingsApplication> application,
    std::shared_ptr<AppConfig> config, std::unique_ptr<WebSocketService> socket,
    std::unique_ptr<HttpTerminalSettingsTransport> transport)
    : m_application(std::move(application))
    , m_config(std::move(config))
    , m_socket(std::move(socket))
    , m_transport(std::move(transport))
{ }

TerminalSettingsSync::~TerminalSettingsSync() = default;
