// The program's close frees the service container: what is still on its way ends first.
#include "main/globals.h"
#include "main/service_container.h"
#include "server/http_client.h"

#include "await.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

QCoro::Task<void> sendAndNoteTheEnd(std::shared_ptr<HttpClient> client, QUrl url, bool *ended)
{
    HttpRequest request;
    request.url = url;
    try {
        co_await client->send(request);
    } catch (...) {
        // Cancelled: the close ended it.
    }
    *ended = true;
}

// A request to a server that never answers is on its way when the program closes. No event loop
// runs after the close, so the request's caller must have ended by the time the container is
// gone: left waiting, it and all it holds are never freed.
TEST(ProcessRelease, ARequestOnItsWayEndsBeforeTheContainerIsFreed)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection()) {
            accepted << socket;
        }
    });

    auto client = std::make_shared<HttpClient>();
    auto builder = std::make_unique<ServiceContainer::Builder>();
    builder->addSingle<HttpClient>([client](ServiceContainer &) { return client; });
    app_main::setContainer(builder->build());

    bool ended = false;
    auto sending = sendAndNoteTheEnd(client,
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/v3/orders").arg(silent.serverPort())), &ended);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !accepted.isEmpty(); }));
    client.reset();

    app_main::releaseContainer();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(app_main::hasContainer());
    app_main::resetProcessStateForTests();
}

} // namespace
