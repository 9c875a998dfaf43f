#include "platform/credential_store.h"

#include "await.h"
#include "temp_dir.h"

#include <QFile>

using testing_support::awaitTask;
using namespace std::chrono_literals;

namespace {

class CredentialStoreTest : public testing_support::TempDirTest
{
};

TEST_F(CredentialStoreTest, InMemoryStoreKeepsAndForgetsSecrets)
{
    platform::InMemoryCredentialStore store;
    EXPECT_FALSE(awaitTask(store.read(QStringLiteral("k"))).has_value());
    awaitTask(store.write(QStringLiteral("k"), QStringLiteral("secret")));
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("k"))), QStringLiteral("secret"));
    awaitTask(store.remove(QStringLiteral("k")));
    EXPECT_TRUE(store.entries().isEmpty());

    store.setFailWrites(true);
    EXPECT_THROW(awaitTask(store.write(QStringLiteral("k"), QStringLiteral("x"))),
        platform::CredentialStoreError);
    EXPECT_TRUE(store.entries().isEmpty());
}

// Without a session keyring (as on CI and on a bare kiosk) the store falls back to an owner-only
// file; with one it uses the keyring. Either way the secret must round-trip and be removable.
TEST_F(CredentialStoreTest, KeychainStoreRoundTripsWithOrWithoutKeyring)
{
    platform::KeychainCredentialStore store(QStringLiteral("orvanta-pos-test"), tempPath());
    awaitTask(store.write(QStringLiteral("api_key"), QStringLiteral("s3cret")), 20s);
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("api_key")), 20s), QStringLiteral("s3cret"));
    if (store.usingFallback()) {
        QFile f(tempPath(QStringLiteral("credentials.json")));
        ASSERT_TRUE(f.exists());
        EXPECT_EQ(f.permissions()
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                    | QFileDevice::WriteOther),
            QFileDevice::Permissions());
    }
    awaitTask(store.remove(QStringLiteral("api_key")), 20s);
    EXPECT_FALSE(awaitTask(store.read(QStringLiteral("api_key")), 20s).has_value());
}

TEST_F(CredentialStoreTest, DamagedFallbackFileReadsAsEmpty)
{
    platform::KeychainCredentialStore store(QStringLiteral("orvanta-pos-test"), tempPath());
    awaitTask(store.write(QStringLiteral("a"), QStringLiteral("1")), 20s);
    if (!store.usingFallback()) {
        GTEST_SKIP() << "a keyring answered; the fallback file is not in use";
    }
    QFile f(tempPath(QStringLiteral("credentials.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{not json");
    f.close();
    EXPECT_FALSE(awaitTask(store.read(QStringLiteral("a"))).has_value());
    awaitTask(store.write(QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("b"))), QStringLiteral("2"));
}

} // namespace
