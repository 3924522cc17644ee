// What the Redis store adds to the contract: addresses and credentials, worlds
// side by side under their prefixes, connections lost and servers gone, and
// separate connections (as separate processes would hold) sharing one world.
#include <gtest/gtest.h>
#include <hiredis.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "PrivateRedisServer.h"
#include "Utility/CVarList.h"
#include "host/RedisPasswordFile.h"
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
        auto* reply =
            static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), parts.data(), lengths.data()));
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

TEST(RedisAddressTest, ReadsTheFormAndRefusesAPasswordInIt) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        const char* prefix;
        const char* user = "";
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6390", true, "127.0.0.1", 6390, "world"},
        {"redis://127.0.0.1:6390/north-2", true, "127.0.0.1", 6390, "north-2"},
        {"redis://game@127.0.0.1:6390/w", true, "127.0.0.1", 6390, "w", "game"},
        {"redis://game:@localhost:7000/w", true, "localhost", 7000, "w", "game"},  // as older parents handed it on
        {"http://127.0.0.1:6390", false, "", 0, ""},
        {"redis://127.0.0.1", false, "", 0, ""},
        {"redis://127.0.0.1:0", false, "", 0, ""},
        {"redis://127.0.0.1:65536", false, "", 0, ""},
        {"redis://127.0.0.1:63 79", false, "", 0, ""},
        {"redis://127.0.0.1:6379/a:b", false, "", 0, ""},  // a colon would let worlds' keys meet
        {"redis://127.0.0.1:6379/a}b", false, "", 0, ""},  // a brace would break the world's hash tag
        {"redis://127.0.0.1:6379/", false, "", 0, ""},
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
        EXPECT_EQ(a.user, c.user);
        EXPECT_EQ(a.KeyBase(), "{" + a.prefix + "}");
        RedisAddress again;  // what a server process is handed reads back as the same address
        ASSERT_TRUE(RedisAddress::Parse(a.Url(), again, error)) << a.Url();
        EXPECT_EQ(again.Url(), a.Url());
    }
    // A password on a command line is readable by every local user: refused,
    // pointing to the two ways that keep it private, never repeating it.
    for (const char* text : {"redis://:hunter2@127.0.0.1:6390", "redis://game:hunter2@127.0.0.1:6390/w",
                             "redis://:hunter2@127.0.0.1:99999"}) {
        RedisAddress a;
        std::string error;
        EXPECT_FALSE(RedisAddress::Parse(text, a, error)) << text;
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
        if (std::string(text).find("99999") == std::string::npos) {
            EXPECT_NE(error.find(RedisAddress::kPasswordVariable), std::string::npos) << error;
            EXPECT_NE(error.find("--store-password-file"), std::string::npos) << error;
        }
    }
    ::setenv(RedisAddress::kPasswordVariable, "from-env", 1);
    RedisAddress a;
    std::string error;
    ASSERT_TRUE(RedisAddress::Parse("redis://127.0.0.1:6390", a, error));
    EXPECT_EQ(a.password, "from-env");
    EXPECT_EQ(a.Describe().find("from-env"), std::string::npos) << a.Describe();
    ::unsetenv(RedisAddress::kPasswordVariable);
}

TEST(RedisPasswordFileTest, OnlyAnOwnerOnlyFileWithAPasswordIsRead) {
    char dir[] = "/tmp/vogame-pwXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/password";
    const auto write = [&path](const std::string& text, mode_t mode) {
        std::ofstream(path, std::ios::trunc) << text;
        ::chmod(path.c_str(), mode);
    };
    std::string password, error;
    write("s3cret\n", 0600);
    EXPECT_TRUE(ReadRedisPasswordFile(path, password, error)) << error;
    EXPECT_EQ(password, "s3cret");
    for (const mode_t open : {0640, 0604}) {
        write("s3cret\n", open);
        EXPECT_FALSE(ReadRedisPasswordFile(path, password, error));
        EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    }
    write("\n", 0400);
    EXPECT_FALSE(ReadRedisPasswordFile(path, password, error));
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(ReadRedisPasswordFile(path, password, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST_F(RedisStoreTest, NoServerAtStartIsOneLineNamingTheAddressAndTheCause) {
    const int port = server_.Port();
    server_.Stop();
    std::string error;
    ::setenv(RedisAddress::kPasswordVariable, "s3cret-pw", 1);
    auto store = Open("redis://127.0.0.1:" + std::to_string(port) + "/w", error);
    ::unsetenv(RedisAddress::kPasswordVariable);
    EXPECT_EQ(store, nullptr);
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret-pw"), std::string::npos) << error;
}

// An ACL user with its password from the environment; each connection names
// its world and server for CLIENT LIST and keeps its socket from child processes.
TEST_F(RedisStoreTest, AnAclUserLogsInAndTheConnectionNamesItselfAndIsNotInherited) {
    ASSERT_EQ(Raw({"ACL", "SETUSER", "game", "on", ">open-sesame", "~*", "+@all"}), 0);
    ASSERT_EQ(Raw({"CONFIG", "SET", "requirepass", "root-pw"}), 0);
    std::string error;
    ::setenv(RedisAddress::kPasswordVariable, "open-sesame", 1);
    RedisAddress address;
    ASSERT_TRUE(RedisAddress::Parse(server_.Url("w", "game"), address, error)) << error;
    auto store = RedisPubDataStore::Open(address, error, "server3");
    ASSERT_NE(store, nullptr) << error;
    EXPECT_EQ(Open(server_.Url("w"), error), nullptr) << "the default user has another password";
    EXPECT_EQ(error.find("open-sesame"), std::string::npos) << error;
    ::unsetenv(RedisAddress::kPasswordVariable);
    MakeList(*store);

    redisContext* c = redisConnect("127.0.0.1", server_.Port());
    auto* auth = static_cast<redisReply*>(redisCommand(c, "AUTH root-pw"));
    freeReplyObject(auth);
    auto* list = static_cast<redisReply*>(redisCommand(c, "CLIENT LIST"));
    ASSERT_NE(list, nullptr);
    const std::string clients(list->str, list->len);
    freeReplyObject(list);
    redisFree(c);
    EXPECT_NE(clients.find("name=vogame:w:server3 "), std::string::npos) << clients;
    EXPECT_NE(clients.find("user=game "), std::string::npos) << clients;

    int inherited = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) ++inherited;
    }
    EXPECT_EQ(inherited, 0) << "a socket without close-on-exec";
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
        Raw({"EVALSHA", sha, "1", "{w}:spaces", "{w}", "client-x", "7", "0", "0", "Rec", "-1", types, "a\0"s,
             "\x05\0\0\0"s});
    EXPECT_EQ(store->Rows(0, "Rec"), 1);
    Raw({"EVALSHA", sha, "1", "{w}:spaces", "{w}", "client-x", "8", "0", "0", "Rec", "-1", types, "b\0"s,
         "\x05\0\0\0"s});
    EXPECT_EQ(store->Rows(0, "Rec"), 2) << "the next sequence number is a new write";
}

// Rows are told apart by their ids, so equal rows (the player list's rows of
// defaults) keep their places: an id never comes back, even after 2^32 inserts.
TEST_F(RedisStoreTest, EqualRowsKeepTheirPlacesPastTwoToTheThirtyTwoInserts) {
    auto store = Open("w");
    ASSERT_TRUE(store);
    MakeList(*store);
    ASSERT_EQ(store->AddRowValues(0, "Rec", -1, Row(u"", 0)), 0);
    Raw({"HSET", "{w}:s:0:rm:Rec", "next", "4294967296"});  // as after 2^32 inserts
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

// An outage costs one reconnect sequence, then calls fail at once (the breaker
// open) and the log has one line for it; a probe finds the server back, one
// line tells it, and that this server came back without the world (nothing
// persisted): the call in flight is not sent again, the world's spaces and
// properties are made again, later calls go through.
TEST_F(RedisStoreTest, AnOutageFailsFastWithALineEachWayAndAWorldLostIsTold) {
    std::string error;
    ::setenv(RedisAddress::kPasswordVariable, "pw-123", 1);
    ASSERT_TRUE(server_.Start(error, {"--requirepass", "pw-123"})) << error;
    auto store = Open(server_.Url("w"), error);
    ::unsetenv(RedisAddress::kPasswordVariable);
    ASSERT_TRUE(store) << error;
    MakeList(*store);
    ASSERT_TRUE(store->AddSpace(u"Other", 1));
    ASSERT_TRUE(store->AddProperty(1, "RecPubLock", VT_INT));
    server_.Stop();
    EXPECT_EQ(store->Rows(0, "Rec"), -1);
    EXPECT_TRUE(store->CircuitOpen());
    const std::uint64_t reconnects = store->Reconnects();
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(store->AddRowValues(0, "Rec", -1, Row(u"a", 1)), -1);
        EXPECT_FALSE(store->CompareSetPropertyInt(0, "RecPubLock", 0, 1));
    }
    EXPECT_LE(store->Reconnects() - reconnects, 3u) << "calls while open do not reconnect, only the probes";
    ASSERT_EQ(store->Diagnostics().Size(), 1u) << store->Diagnostics().Joined();
    EXPECT_NE(store->Diagnostics().Joined().find("does not answer"), std::string::npos);

    ASSERT_TRUE(server_.Restart(error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(RedisConnection::kProbeIntervalMs + 50));
    EXPECT_EQ(store->Rows(0, "Rec"), -1) << "the probe's reconnect finds the world gone";
    EXPECT_FALSE(store->CircuitOpen());
    EXPECT_EQ(store->WorldsLost(), 1u);
    // The spaces and lock properties are made again at their indices (a server
    // inside a call keeps both); the records are left to the set-up path.
    EXPECT_EQ(store->SpaceIndex(u"Other"), 1);
    EXPECT_TRUE(store->CompareSetPropertyInt(1, "RecPubLock", 0, 1));
    EXPECT_FALSE(store->FindRecord(0, "Rec"));
    ASSERT_TRUE(store->AddRecord(0, "Rec", 1000, 2));
    store->SetColType(0, "Rec", 0, VT_WIDESTR);
    store->SetColType(0, "Rec", 1, VT_INT);
    EXPECT_EQ(store->AddRowValues(0, "Rec", -1, Row(u"a", 1)), 0);
    const std::string log = store->Diagnostics().Joined();
    EXPECT_EQ(store->Diagnostics().Size(), 5u) << log;  // open, closed, world lost, the call not sent, made again
    EXPECT_NE(log.find("answers again after"), std::string::npos) << log;
    EXPECT_NE(log.find("no longer holds world w"), std::string::npos) << log;
    EXPECT_NE(log.find("GetPubRecordRows not done"), std::string::npos) << log;
    EXPECT_EQ(log.find("pw-123"), std::string::npos) << log;
}

// With the append-only file on at "always", a crash of Redis (SIGKILL) and its restart
// while a writer runs lose no acknowledged write and apply none twice; the
// world is the same world (no loss told).
TEST_F(RedisStoreTest, WithTheAppendOnlyFileACrashLosesAndDoublesNothing) {
    char dir[] = "/tmp/vogame-aofXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    struct Remove {
        const char* dir;
        ~Remove() { std::filesystem::remove_all(dir); }
    } remove{dir};
    PrivateRedisServer& server = server_;
    std::string error;
    ASSERT_TRUE(server.Start(error, {"--appendonly", "yes", "--appendfsync", "always", "--dir", dir})) << error;
    RedisAddress address;
    ASSERT_TRUE(RedisAddress::Parse(server.Url("w"), address, error));
    auto store = RedisPubDataStore::Open(address, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Seed(u"Pub", "Rec", 60000, {VT_WIDESTR, VT_INT}, {}));
    std::atomic<bool> done{false};
    std::vector<int> acknowledged;
    std::thread writer([&] {
        for (int i = 0; !done; ++i)
            if (store->AddRowValues(0, "Rec", -1, Row(u"p", i)) >= 0) acknowledged.push_back(i);
    });
    for (int crash = 0; crash < 3; ++crash) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        server.Stop();
        ASSERT_TRUE(server.Restart(error)) << error;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    done = true;
    writer.join();
    const auto snap = store->Snapshot(u"Pub", "Rec");
    ASSERT_TRUE(snap);
    std::vector<int> stored;
    for (const auto& row : snap->rows) stored.push_back(std::get<int>(row[1]));
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(std::adjacent_find(stored.begin(), stored.end()), stored.end()) << "a write applied twice";
    for (int i : acknowledged) EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), i)) << "lost " << i;
    EXPECT_GT(acknowledged.size(), 100u);
    EXPECT_EQ(store->WorldsLost(), 0u) << store->Diagnostics().Joined();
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
