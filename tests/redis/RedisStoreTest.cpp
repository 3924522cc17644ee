// What the Redis store adds to the contract: addresses and passwords, worlds
// side by side under their prefixes, connections lost and servers gone, and
// separate connections (as separate processes would hold) sharing one world.
#include <gtest/gtest.h>
#include <hiredis.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "PrivateRedisServer.h"
#include "Utility/CVarList.h"
#include "host/RedisPubDataStore.h"

using namespace std::string_literals;

namespace {

class RedisStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = PrivateRedisServer::Unavailable();
        if (!missing.empty()) GTEST_SKIP() << missing;
        std::string error;
        ASSERT_TRUE(server_.Start(error)) << error;
    }
    std::unique_ptr<RedisPubDataStore> Open(const std::string& url, std::string& error) {
        RedisAddress address;
        if (!RedisAddress::Parse(url, address, error)) return nullptr;
        return RedisPubDataStore::Open(address, error);
    }
    std::unique_ptr<RedisPubDataStore> Open(const std::string& prefix) {
        std::string error;
        auto store = Open(server_.Url(prefix), error);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }
    // A command on a connection of its own, as another client would send it.
    long long Raw(const std::vector<std::string>& argv, std::string* text = nullptr) {
        redisContext* c = redisConnect("127.0.0.1", server_.Port());
        std::vector<const char*> parts;
        std::vector<std::size_t> lengths;
        for (const std::string& a : argv) {
            parts.push_back(a.data());
            lengths.push_back(a.size());
        }
        auto* reply = static_cast<redisReply*>(
            redisCommandArgv(c, static_cast<int>(argv.size()), parts.data(), lengths.data()));
        long long value = -1;
        if (reply != nullptr) {
            value = reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0;
            if (text != nullptr && reply->str != nullptr) text->assign(reply->str, reply->len);
            freeReplyObject(reply);
        }
        redisFree(c);
        return value;
    }
    static CVarList Row(const char16_t* name, int value) {
        CVarList row;
        row << name << value;
        return row;
    }
    static void MakeList(PubDataStore& store) {
        ASSERT_TRUE(store.AddSpace(u"Pub", 1));
        const int space = store.SpaceIndex(u"Pub");
        ASSERT_TRUE(store.AddRecord(space, "Rec", 1000, 2));
        store.SetColType(space, "Rec", 0, VT_WIDESTR);
        store.SetColType(space, "Rec", 1, VT_INT);
    }

    PrivateRedisServer server_;
};

TEST(RedisAddressTest, ReadsTheFormAndKeepsThePasswordOutOfEveryText) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        const char* prefix;
        const char* password;
        const char* user = "";
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6390", true, "127.0.0.1", 6390, "world", ""},
        {"redis://127.0.0.1:6390/north-2", true, "127.0.0.1", 6390, "north-2", ""},
        {"redis://:pa:ss@word@localhost:7000/w", true, "localhost", 7000, "w", "pa:ss@word"},
        {"redis://game:secret@127.0.0.1:6390/w", true, "127.0.0.1", 6390, "w", "secret", "game"},
        {"http://127.0.0.1:6390", false, "", 0, "", ""},
        {"redis://127.0.0.1", false, "", 0, "", ""},
        {"redis://127.0.0.1:0", false, "", 0, "", ""},
        {"redis://127.0.0.1:65536", false, "", 0, "", ""},
        {"redis://127.0.0.1:63 79", false, "", 0, "", ""},
        {"redis://127.0.0.1:6379/a:b", false, "", 0, "", ""},  // a colon would let worlds' keys meet
        {"redis://127.0.0.1:6379/", false, "", 0, "", ""},
        {"redis://user@127.0.0.1:6379", false, "", 0, "", ""},
    };
    ::unsetenv(RedisAddress::kPasswordVariable);
    for (const Case& c : cases) {
        RedisAddress a;
        std::string error;
        EXPECT_EQ(RedisAddress::Parse(c.text, a, error), c.ok) << c.text << ": " << error;
        if (!c.ok) continue;
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.prefix, c.prefix);
        EXPECT_EQ(a.password, c.password);
        EXPECT_EQ(a.user, c.user);
        if (*c.password != '\0') {
            EXPECT_EQ(a.Describe().find(c.password), std::string::npos) << a.Describe();
            EXPECT_EQ(a.UrlWithoutPassword().find(c.password), std::string::npos) << a.UrlWithoutPassword();
        }
        // What a server process is handed reads back as the same address, the
        // password then coming from the environment.
        RedisAddress again;
        ASSERT_TRUE(RedisAddress::Parse(a.UrlWithoutPassword(), again, error)) << a.UrlWithoutPassword();
        EXPECT_EQ(again.user, a.user);
        EXPECT_EQ(again.host, a.host);
        EXPECT_EQ(again.port, a.port);
        EXPECT_EQ(again.prefix, a.prefix);
    }
    RedisAddress bad;
    std::string error;
    EXPECT_FALSE(RedisAddress::Parse("redis://:hunter2@127.0.0.1:99999", bad, error));
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    ::setenv(RedisAddress::kPasswordVariable, "from-env", 1);
    RedisAddress a;
    ASSERT_TRUE(RedisAddress::Parse("redis://127.0.0.1:6390", a, error));
    EXPECT_EQ(a.password, "from-env");
    ASSERT_TRUE(RedisAddress::Parse("redis://:given@127.0.0.1:6390", a, error));
    EXPECT_EQ(a.password, "given") << "the address wins over the environment";
    ::unsetenv(RedisAddress::kPasswordVariable);
}

TEST_F(RedisStoreTest, NoServerAtStartIsOneLineNamingTheAddressAndTheCause) {
    const int port = server_.Port();
    server_.Stop();
    std::string error;
    auto store = Open("redis://:s3cret-pw@127.0.0.1:" + std::to_string(port) + "/w", error);
    EXPECT_EQ(store, nullptr);
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret-pw"), std::string::npos) << error;
}

TEST_F(RedisStoreTest, APasswordFromTheAddressOrTheEnvironmentAndNeverInAnError) {
    std::string error;
    ASSERT_TRUE(server_.Start(error, {"--requirepass", "open-sesame"})) << error;
    EXPECT_NE(Open(server_.Url("w", "open-sesame"), error), nullptr) << error;
    ::setenv(RedisAddress::kPasswordVariable, "open-sesame", 1);
    EXPECT_NE(Open(server_.Url("w"), error), nullptr) << error;
    ::unsetenv(RedisAddress::kPasswordVariable);
    for (const std::string password : {"wrong-guess", ""}) {
        error.clear();
        EXPECT_EQ(Open(server_.Url("w", password), error), nullptr);
        EXPECT_FALSE(error.empty());
        if (!password.empty()) {
            EXPECT_EQ(error.find(password), std::string::npos) << error;
        }
    }
}

TEST_F(RedisStoreTest, WorldsShareOneServerAndAFreshStartRemovesOnlyItsOwnKeys) {
    auto north = Open("north");
    auto south = Open("south");
    ASSERT_TRUE(north && south);
    MakeList(*north);
    MakeList(*south);
    ASSERT_EQ(north->AddRowValues(0, "Rec", -1, Row(u"a", 1)), 0);
    EXPECT_EQ(south->Rows(0, "Rec"), 0) << "the worlds do not see each other's rows";
    Raw({"SET", "someone-else", "x"});
    Raw({"SET", "northern", "x"});  // shares the letters of the prefix, not the prefix and its colon
    std::string error;
    ASSERT_TRUE(north->RemoveWorld(error)) << error;
    EXPECT_EQ(north->SpaceCount(), 0);
    EXPECT_EQ(north->SpaceIndex(u"Pub"), -1);
    EXPECT_EQ(south->SpaceCount(), 1);
    EXPECT_EQ(south->Cols(0, "Rec"), 2);
    EXPECT_EQ(Raw({"EXISTS", "someone-else", "northern"}), 2);
}

// A write whose reply was lost is sent again with the same sequence number; the
// server answers from memory instead of applying it twice.
TEST_F(RedisStoreTest, AWriteSentTwiceIsAppliedOnce) {
    auto store = Open("w");
    ASSERT_TRUE(store);
    MakeList(*store);
    std::string sha;
    Raw({"SCRIPT", "LOAD", RedisScriptSource(RedisScript::AddRowValues)}, &sha);
    const std::string types = {static_cast<char>(VT_WIDESTR), static_cast<char>(VT_INT)};
    for (int i = 0; i < 2; ++i)
        Raw({"EVALSHA", sha, "0", "w", "client-x", "7", "0", "0", "Rec", "-1", types, "a\0"s, "\x05\0\0\0"s});
    EXPECT_EQ(store->Rows(0, "Rec"), 1);
    Raw({"EVALSHA", sha, "0", "w", "client-x", "8", "0", "0", "Rec", "-1", types, "b\0"s, "\x05\0\0\0"s});
    EXPECT_EQ(store->Rows(0, "Rec"), 2) << "the next sequence number is a new write";
}

// Rows are told apart by their ids, so equal rows (the player list's rows of
// defaults) keep their places: an id never comes back, even after 2^32 inserts.
TEST_F(RedisStoreTest, EqualRowsKeepTheirPlacesPastTwoToTheThirtyTwoInserts) {
    auto store = Open("w");
    ASSERT_TRUE(store);
    MakeList(*store);
    ASSERT_EQ(store->AddRowValues(0, "Rec", -1, Row(u"", 0)), 0);
    Raw({"HSET", "w:s:0:rm:Rec", "next", "4294967296"});  // as after 2^32 inserts
    ASSERT_EQ(store->AddRowValues(0, "Rec", -1, Row(u"", 0)), 1);
    ASSERT_EQ(store->AddRowValues(0, "Rec", 1, Row(u"between", 5)), 1);
    std::u16string name;
    ASSERT_TRUE(store->QueryWideStr(0, "Rec", 1, 0, name));
    EXPECT_EQ(name, u"between");
    EXPECT_EQ(store->QueryInt(0, "Rec", 0, 1), 0);
    EXPECT_EQ(store->QueryInt(0, "Rec", 2, 1), 0);
}

TEST_F(RedisStoreTest, AcknowledgedWritesOutliveLostConnections) {
    auto store = Open("w");
    ASSERT_TRUE(store);
    MakeList(*store);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(store->AddRowValues(0, "Rec", -1, Row(u"p", i)), i);
        if (i == 10) Raw({"CLIENT", "KILL", "TYPE", "normal"});  // the server drops us mid-run
        if (i == 20) store->DropConnectionForTest();             // our side drops
    }
    EXPECT_GE(store->Reconnects(), 2u);
    EXPECT_TRUE(store->Diagnostics().Empty()) << store->Diagnostics().Joined();
    auto fresh = Open("w");
    ASSERT_TRUE(fresh);
    const auto snap = fresh->Snapshot(u"Pub", "Rec");
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->rows.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(snap->rows[static_cast<std::size_t>(i)][1], HostValue(i));
}

TEST_F(RedisStoreTest, AServerGoneGivesNeutralResultsThatAreLoggedAndARestartedOneIsUsedAgain) {
    std::string error;
    ASSERT_TRUE(server_.Start(error, {"--requirepass", "pw-123"})) << error;
    auto store = Open(server_.Url("w", "pw-123"), error);
    ASSERT_TRUE(store) << error;
    MakeList(*store);
    server_.Stop();
    EXPECT_EQ(store->Rows(0, "Rec"), -1);
    EXPECT_EQ(store->AddRowValues(0, "Rec", -1, Row(u"a", 1)), -1);
    EXPECT_FALSE(store->CompareSetPropertyInt(0, "RecPubLock", 0, 1));
    const std::string log = store->Diagnostics().Joined();
    EXPECT_EQ(store->Diagnostics().Size(), 3u) << log;
    EXPECT_NE(log.find("AddPubRecordRowValue not done: connection to redis://127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("pw-123"), std::string::npos) << log;
    // Back on the same port without the data (nothing persisted) or the scripts.
    ASSERT_TRUE(server_.Restart(error)) << error;
    store->Diagnostics().Clear();
    MakeList(*store);
    EXPECT_EQ(store->AddRowValues(0, "Rec", -1, Row(u"a", 1)), 0);
    EXPECT_TRUE(store->Diagnostics().Empty()) << store->Diagnostics().Joined();
}

// Four connections, as four processes would hold them: indices agree and the
// compare-and-set lock loses no increment.
TEST_F(RedisStoreTest, SeparateConnectionsShareIndicesAndSerialiseWithCompareAndSet) {
    constexpr int kClients = 4, kRounds = 150;
    std::vector<std::unique_ptr<RedisPubDataStore>> stores;
    for (int i = 0; i < kClients; ++i) stores.push_back(Open("w"));
    for (int i = 0; i < kClients; ++i) ASSERT_TRUE(stores[static_cast<std::size_t>(i)]);
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&stores, t] {
            PubDataStore& s = *stores[static_cast<std::size_t>(t)];
            for (int k = 0; k < 5; ++k) s.AddSpace(k % 2 ? u"Odd" : u"Even", 1);  // racing to create
            const int space = s.SpaceIndex(u"Even");
            s.AddProperty(space, "CounterPubLock", VT_INT);
            s.Seed(u"Even", "Counter", 1, {VT_INT}, {{0}});  // each seeds before the others count
        });
    }
    for (auto& c : clients) c.join();
    clients.clear();
    const int even = stores[0]->SpaceIndex(u"Even");
    for (auto& s : stores) {
        EXPECT_EQ(s->SpaceIndex(u"Even"), even);
        EXPECT_EQ(s->SpaceCount(), 2);
    }
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&stores, t, even] {
            PubDataStore& s = *stores[static_cast<std::size_t>(t)];
            for (int i = 0; i < kRounds; ++i) {
                while (!s.CompareSetPropertyInt(even, "CounterPubLock", 0, 1)) std::this_thread::yield();
                s.SetInt(even, "Counter", 0, 0, s.QueryInt(even, "Counter", 0, 0) + 1);
                s.CompareSetPropertyInt(even, "CounterPubLock", 1, 0);
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(stores[0]->QueryInt(even, "Counter", 0, 0), kClients * kRounds);
    EXPECT_EQ(stores[0]->PropertyInt(even, "CounterPubLock"), 0);
}

}  // namespace
