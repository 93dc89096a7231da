// The lobby service's intervals on a fake 64-bit millisecond clock: each rule just before
// its limit, at its limit, and after a pause longer than a 32-bit tick count can hold.
#include "tests/lobby/LobbyServiceFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The text of the SHOW_ERROR_STR event with code 10 that a refused call shows when its rule tells
// the user.
constexpr const char* kTooFast = "你操作太过频繁，请稍后再偿试！";
// After a pause of 2^32 + 7 ms, a 32-bit millisecond count would wrap around and read only 7 ms.
// The elapsed time would then look too short, and the call would be refused.
constexpr std::uint64_t kPastThirtyTwoBits = (std::uint64_t{1} << 32) + 7;

class LobbyThrottleTest : public LobbyServiceFixture {
public:
    void SetUp() override
    {
        LobbyServiceFixture::SetUp();
        Record({"SHOW_ERROR_STR", "UPDATE_SEND_GOLD_NICK"});
        service->SetBagItem(20001, 5);  // a horn for the chat
        // Drains whatever events the setup itself fired, so each check starts from none.
        Events();
    }
    // Counts only lines that match the event exactly. Because it drains Events, each call sees
    // only what happened since the last one.
    std::size_t TooFastShown()
    {
        std::size_t count = 0;
        for (const std::string& line : Events())
            count += line == std::string("SHOW_ERROR_STR|10|") + kTooFast ? 1 : 0;
        return count;
    }
};

// One rate limit: limit is in milliseconds, and toldWhenRefused says whether a refusal shows
// kTooFast.
struct IntervalRule {
    const char* name;
    std::function<void(LobbyServiceFixture&)> act;
    std::uint64_t limit;
    bool strict;  // goes ahead only when more than the limit has passed
    bool toldWhenRefused;
    bool refusalCounts = false;  // a refused call counts as the last request too
};

const std::vector<IntervalRule>& Rules()
{
    static const std::vector<IntervalRule> rules = {
        {"SendGetGold", [](auto& f) { f.service->SendGetGold(); }, 1000, false, true},
        {"StoreGold", [](auto& f) { f.service->StoreGold(10); }, 1000, false, true},
        {"WithDrawGold", [](auto& f) { f.service->WithDrawGold(10, "654321"); }, 1000, false, true},
        {"SendGold", [](auto& f) { f.service->SendGold(800002, 10, "654321"); }, 1000, false, true},
        {"BindUserAccount", [](auto& f) { f.service->BindUserAccount(0, true); }, 1000, false, true},
        {"SaveUserFaceID", [](auto& f) { f.service->SaveUserFaceID(3); }, 1000, false, true},
        {"SendChatMessage", [](auto& f) { f.service->SendChatMessage("hi"); }, 1000, false, true},
        {"SavePassAndID", [](auto& f) { f.service->SavePassAndID("id", "pw", "t"); }, 2000, false, true},
        {"RequestRecord", [](auto& f) { f.service->RequestRecord(1, 9); }, 100, false, false},
        {"RequestRecord of rebates", [](auto& f) { f.service->RequestRecord(3, 9); }, 100, false, true},
        {"RefeshBankRecord",
         [](auto& f) { f.service->RefeshBankRecord(2, "2024-01-01", "2024-01-02"); }, 1000, false, true},
        {"RequestGoldBoard", [](auto& f) { f.service->RequestGoldBoard(); }, 300000, true, false},
        {"RequestLevelBoard", [](auto& f) { f.service->RequestLevelBoard(); }, 300000, true, false},
        {"RequestYuanBaoBoard", [](auto& f) { f.service->RequestYuanBaoBoard(); }, 300000, true, false},
        {"FreshGold", [](auto& f) { f.service->FreshGold(); }, 1000, true, false, true},
    };
    return rules;
}

TEST_F(LobbyThrottleTest, EachIntervalRuleAtItsLimit)
{
    for (const IntervalRule& rule : Rules()) {
        SCOPED_TRACE(rule.name);
        // Advancing 1,000,000 ms clears every limit, the largest of which is 300000 ms, so the
        // first call always goes.
        clock.Advance(1000000);
        const std::uint64_t start = clock.NowMs();
        rule.act(*this);
        EXPECT_EQ(Sent().size(), 1u) << "after a long quiet time";
        Events();

        // Each Set is relative to start, so the tests do not depend on the absolute clock value.
        clock.Set(start + rule.limit - 1);
        rule.act(*this);
        EXPECT_TRUE(Sent().empty()) << "one millisecond early";
        EXPECT_EQ(TooFastShown(), rule.toldWhenRefused ? 1u : 0u);

        clock.Set(start + rule.limit);
        rule.act(*this);
        if (rule.strict) {
            EXPECT_TRUE(Sent().empty()) << "at the limit";
            // FreshGold is refused at start + 1000, and that refusal becomes its last request. The
            // next try is therefore set to start + 2001. For the boards, the last request stays at
            // start, and the next try is start + 300001.
            const std::uint64_t last = rule.refusalCounts ? clock.NowMs() : start;
            clock.Set(last + rule.limit + 1);
            rule.act(*this);
        }
        EXPECT_EQ(Sent().size(), 1u) << "at the limit, or just past it for strict rules";

        // Measured from the call that just went out, whether or not the count has wrapped.
        clock.Advance(kPastThirtyTwoBits);
        rule.act(*this);
        EXPECT_EQ(Sent().size(), 1u) << "after a pause beyond 2^32 ms";
    }
}

TEST_F(LobbyThrottleTest, TheFirstRequestOfEachKindGoesRightAfterTheStart)
{
    // A service made this very millisecond: its clock has no request to count from.
    const auto fresh = [this] {
        // The service is rebuilt at the clock's current time, so no earlier request exists to
        // measure an interval from. The horn goes back into the new bag so the chat rule can send.
        service = std::make_unique<CLobbyService>(environment);
        service->SetBagItem(20001, 5);
    };
    for (const IntervalRule& rule : Rules()) {
        SCOPED_TRACE(rule.name);
        fresh();
        rule.act(*this);
        EXPECT_EQ(Sent().size(), 1u);
        EXPECT_EQ(TooFastShown(), 0u);
    }
    fresh();
    service->UpdateSendGoldNickName(900001);
    EXPECT_EQ(Sent().size(), 1u) << "the first nickname query";
}

// Every refused call counts as the last request. The first call goes at T, the call at T + 500 is
// refused and becomes the last request, the call at T + 1000 is then only 500 ms after it, and so
// on. Because the rule is silent, nothing is shown either.
TEST_F(LobbyThrottleTest, FreshGoldCalledEvery500MsNeverSends)
{
    clock.Advance(5000);
    service->FreshGold();
    EXPECT_EQ(Sent().size(), 1u);
    for (int i = 0; i < 20; ++i) {
        clock.Advance(500);
        service->FreshGold();
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(TooFastShown(), 0u);
}

// SendGetGold goes at T, and StoreGold is refused by its gold check at T + 1000. SendGetGold at T
// + 1001 can go only if that refused call was not recorded as a request time.
TEST_F(LobbyThrottleTest, RefusedChecksLeaveTheLastRequestWhereItWas)
{
    clock.Advance(5000);
    ASSERT_TRUE(service->SendGetGold());
    clock.Advance(1000);
    user.lGold = 0;
    EXPECT_FALSE(service->StoreGold(5));  // refused by its check, not by the interval
    clock.Advance(1);
    EXPECT_TRUE(service->SendGetGold()) << "the refused request did not count";
}

TEST_F(LobbyThrottleTest, NicknameQueriesComeInBurstsOfSeven)
{
    clock.Advance(5000);
    // Seven queries 100 ms apart go out; the eighth within the second is refused.
    for (std::uint32_t id = 1; id <= 7; ++id) {
        service->UpdateSendGoldNickName(900000 + id);
        clock.Advance(100);
    }
    EXPECT_EQ(Sent().size(), 7u);
    Events();
    // This is the eighth query, 700 ms after the first, and it gets its own message rather than
    // kTooFast.
    service->UpdateSendGoldNickName(900008);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Events(), std::vector<std::string>{"SHOW_ERROR_STR|10|你操作太快，请稍后再偿试！"});

    // Within 100 ms of the last query nothing happens at all.
    service->SetChatUserName(900009, "缓存");
    clock.Advance(1000);
    service->UpdateSendGoldNickName(900008);
    EXPECT_EQ(Sent().size(), 1u) << "a second after the last query the burst may go on";
    clock.Advance(99);
    // Only 99 ms after the last query: no message is sent and no event fires, not even the cached
    // answer.
    service->UpdateSendGoldNickName(900009);
    EXPECT_TRUE(Events().empty());

    // Two seconds of quiet start a new burst; a cached name is answered without asking.
    clock.Advance(2000);
    service->UpdateSendGoldNickName(900009);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_SEND_GOLD_NICK|900009|缓存"});
    for (std::uint32_t id = 10; id <= 16; ++id) {
        clock.Advance(100);
        service->UpdateSendGoldNickName(900000 + id);
    }
    EXPECT_EQ(Sent().size(), 7u);
}

TEST_F(LobbyThrottleTest, OncePerLogonRequestsWaitForTheNextLobbyLogon)
{
    const std::function<bool()> requests[] = {
        [&] { return service->RequestTradeItems(); },
        [&] { return service->RequestHightQualityItems(); },
        [&] { return service->RequestBagItems(); },
        [&] { return service->RequestLogonAward(); },
    };
    // Each request goes once and is refused on a second call until the next logon.
    for (const auto& request : requests) {
        EXPECT_TRUE(request());
        EXPECT_FALSE(request());
    }
    // Four requests send five messages, because the bag sends both 22/622 and 22/610.
    EXPECT_EQ(Sent().size(), 5u);  // the bag asks twice

    // A send that fails leaves the flag clear: the next call sends again.
    service->SendUserLogon();
    Sent();
    // While connection.answer is false the send fails, the request returns false, and the
    // sent-once flag stays clear.
    connection.answer = false;
    EXPECT_FALSE(service->RequestTradeItems());
    connection.answer = true;
    EXPECT_TRUE(service->RequestTradeItems());
    EXPECT_EQ(Sent().size(), 2u);

    // A new logon clears every flag, so each request may go once more.
    service->SendUserLogon();
    for (const auto& request : requests)
        EXPECT_TRUE(request());
}

}  // namespace
