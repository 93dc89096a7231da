// The simulated lobby server relaying lobby chat between 50 users on 127.0.0.1: each user
// sends 200 lines and must receive every line of every user (10,000 lines each, 500,000
// deliveries). Prints the deliveries per second and any line lost.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ClientVersion.h"
#include "foundation/WireRecord.h"
#include "servers/Accounts.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"

namespace {

constexpr int kUsers = 50;
constexpr int kLinesEach = 200;
// Every user must receive all 10,000 lines, its own included, so the run expects 50 × 10,000 =
// 500,000 deliveries.
constexpr int kLinesInAll = kUsers * kLinesEach;

std::vector<std::uint8_t> LobbyLogon(std::uint32_t userId)
{
    CRecordWriter w;
    w.U32(GetClientVersionWord()).U32(0).U32(userId).U32(0).Text(SimServer::PasswordDigest("123456"), 42).Zeros(2);
    // The log-on record ends with an extra field of type 1000 carrying a 33-byte text.
    w.AddField(1000, "0a1b2c3d4e5f60718293a4b5c6d7e8f9", 33, 8192 - 60);
    return w.Data();
}

std::vector<std::uint8_t> ChatLine(std::uint32_t gameId, const std::string& name, const std::string& text)
{
    CRecordWriter w;
    // Both lengths count the terminating NUL, which is sent with each string. For example, the
    // nickname "中继3" is 7 UTF-8 bytes, so it goes out as 8.
    w.U32(gameId).U32(0xFFFFFFFFu).U32(0).U16(static_cast<std::uint16_t>(name.size() + 1));
    w.U16(static_cast<std::uint16_t>(text.size() + 1)).Bytes(name.c_str(), name.size() + 1);
    w.Bytes(text.c_str(), text.size() + 1);
    return w.Data();
}

}  // namespace

int main()
{
    TestSupport::CSimulatedServer server;
    std::vector<SimServer::Account*> accounts;
    for (int i = 0; i < kUsers; ++i) {
        SimServer::Account account;
        account.account = "relay" + std::to_string(i);
        account.passwordDigest = SimServer::PasswordDigest("123456");
        account.nickname = "中继" + std::to_string(i);
        // The threads read the user id, game id and nickname through these pointers. Every account
        // is added before any thread starts.
        accounts.push_back(server.Platform().Accounts().Add(account));
    }

    std::mutex lock;
    std::condition_variable ready;
    int loggedOn = 0;
    bool go = false;
    // `lost` is shared by all 50 threads. Each adds its own shortfall.
    std::atomic<long> lost{0};
    std::vector<std::thread> users;
    for (int i = 0; i < kUsers; ++i) {
        users.emplace_back([&, i] {
            TestSupport::CFrameClient client;
            const SimServer::Account& account = *accounts[static_cast<std::size_t>(i)];
            if (!client.Connect(server.LobbyPort()) || !client.Send(27, 2, LobbyLogon(account.userId))) {
                // A user that cannot connect or log on counts all 10,000 lines it would have
                // received as lost.
                lost += kLinesInAll;
                return;
            }
            for (;;) {  // the log-on's answers end with the online counts
                // Each wait gives up after 10 seconds of silence. A log-on that stalls loses every
                // line.
                auto message = client.Receive(10000);
                if (!message) {
                    lost += kLinesInAll;
                    return;
                }
                if (message->main == 30 && message->sub == 5)
                    break;
            }
            {
                std::unique_lock<std::mutex> hold(lock);
                ++loggedOn;
                ready.notify_all();
                // Each user reports its log-on and then blocks until `go`. All 50 are then online
                // before any line is sent, and log-on time stays out of the measured span.
                ready.wait(hold, [&] { return go; });
            }
            // Sending runs on its own thread while this one receives, so incoming lines are
            // drained while the 200 lines go out. It captures `client` by reference and is joined
            // before `client` leaves scope.
            std::thread sender([&] {
                for (int n = 0; n < kLinesEach; ++n)
                    client.Send(22, 631, ChatLine(account.gameId, account.nickname, "第" + std::to_string(n) + "句"));
            });
            int received = 0;
            while (received < kLinesInAll) {
                auto message = client.Receive(10000);
                if (!message)
                    break;
                // Only 30/1 messages count as chat lines. The loop stops at 10,000 lines or after
                // 10 seconds with nothing received.
                received += message->main == 30 && message->sub == 1 ? 1 : 0;
            }
            sender.join();
            lost += kLinesInAll - received;
        });
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        ready.wait(hold, [&] { return loggedOn == kUsers; });
    }
    // The clock starts only after every user has logged on, and before `go` releases them.
    const auto start = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> hold(lock);
        go = true;
    }
    ready.notify_all();
    for (std::thread& user : users)
        user.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double deliveries = double{kLinesInAll} * kUsers;
    std::printf("%d users, %d lines each: %.0f deliveries in %.3f s\n", kUsers, kLinesEach, deliveries, took.count());
    std::printf("  %.0f messages per second relayed, %ld lost\n", deliveries / took.count(), lost.load());
    // Returns 0 only if all 500,000 deliveries arrived.
    return lost == 0 ? 0 : 1;
}
