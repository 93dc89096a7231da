// The size rule of every reply the lobby service handles, one table per main command: the
// right size is taken, a short or long one is dropped (false) and changes nothing.
#include "tests/lobby/LobbyServiceFixture.h"

#include <gtest/gtest.h>

namespace {

// Every event the lobby service fires.
const std::vector<std::string> kAllEvents = {
    "ADD_BAG_ITEM", "UPDATE_BAG_ITEM", "RECV_BUY_ITEM", "RECV_SEND_ITEM", "ADD_TRADE_ITEM", "UPDATE_TRADE_ITEM",
    "DEL_TRADE_ITEM", "CHAT_RECV_MSG", "MESSAGE_BOX", "RECV_TRADE_ITEM", "SHOW_DROP_ITEM_ANIMATE",
    "TEASURE_BOX_DROP_GOLD", "TEASURE_BOX_DROP_ITEM", "GAME_END_DROP_ITEM", "ADD_HIGH_QUALITY_ITEM",
    "SHOW_ERROR_STR", "SHOW_ERROR_ID_MESSAGE", "BANK_OPERATE_SUCCESS", "BANK_PASS_CHANGE", "SAVE_IDPASS_RESULT",
    "UPDATE_SEND_GOLD_NICK", "BANK_HISTORY_DEL_ALL", "BANK_HISTORY_ADD", "REBATE_DEL_ALL", "REBATE_ADD_ITEM",
    "ADD_SEND_RECORD", "SEND_GOLD_SUCCESS", "RECV_SEND_GOLD", "TOP_WIN_SCORE", "USER_SIGNIN_GET_AWARD",
    "BINDMAC_STATE_CHANGE", "USER_FACE_ID_CHANGE", "UPDATE_MATTCH_ROOM_USER_CNT", "UPDATE_ONLINE_COUNT",
    "KICK_USER", "RANK_BOARD_CLEAR", "LEVEL_RANK_BOARD_ADD_ITEM", "GOLD_RANK_BOARD_ADD_ITEM",
    "YUANBAO_RANK_ADD_ITEM", "STOP_AUTO_PLATE", "ON_PLATE_ERROR", "ON_ZHUAN_PAN_START", "ON_ZHUAN_PAN_STOP",
    "ADD_ZHUAN_PAN_ITEM_RECORD", "ADD_ZHUAN_PAN_RECORD",
};

// One sub-command's size table: every size in taken must be accepted and every size in dropped
// refused. An empty dropped list marks a sub-command the service accepts and ignores at any size.
struct SizeCase {
    std::uint16_t sub;
    std::vector<std::uint16_t> taken;
    std::vector<std::uint16_t> dropped;
};

class LobbyReplySizesTest : public LobbyServiceFixture {
public:
    void SetUp() override
    {
        LobbyServiceFixture::SetUp();
        // Recording every event, not only those a given sub-command fires, lets Check catch a
        // stray event from any refused reply.
        Record(kAllEvents);
    }

    // For each case, first sends every dropped size and checks that the reply returns false with
    // no event, no frame call, no gold change and nothing sent. Then it sends every taken size and
    // checks only that it is accepted. The taken replies of one case run before the dropped
    // replies of the next case, so the state those later checks start from has been touched by
    // earlier accepted replies.
    void Check(std::uint16_t main, const std::vector<SizeCase>& cases)
    {
        for (const SizeCase& c : cases) {
            for (std::uint16_t size : c.dropped) {
                // Labels a failure as main/sub and size, for example "22/601 of 3".
                SCOPED_TRACE(std::to_string(main) + "/" + std::to_string(c.sub) + " of " + std::to_string(size));
                // An earlier accepted reply may have left frame calls behind; clearing them
                // confines the check to this one reply.
                frame.calls.clear();
                // Gold is read before each dropped reply so a refused reply can be shown to leave
                // the user's gold exactly as it was.
                const std::int64_t gold = user.lGold;
                // Every body is all zeros, so the size alone decides the outcome, and any length
                // field inside the body reads as 0.
                EXPECT_FALSE(Reply(main, c.sub, std::vector<std::uint8_t>(size, 0)));
                EXPECT_TRUE(Events().empty());
                EXPECT_TRUE(frame.calls.empty());
                EXPECT_EQ(user.lGold, gold);
                EXPECT_TRUE(Sent().empty());
            }
            for (std::uint16_t size : c.taken) {
                SCOPED_TRACE(std::to_string(main) + "/" + std::to_string(c.sub) + " of " + std::to_string(size));
                EXPECT_TRUE(Reply(main, c.sub, std::vector<std::uint8_t>(size, 0)));
                // The results are thrown away: these calls only drain what the accepted reply
                // produced, so the next dropped size starts from nothing.
                Events();
                Sent();
            }
        }
    }
};

// Sub-commands with several taken sizes, such as 610 with 0, 24 and 48, are list replies tested at
// zero, one and two records. A size between them, such as 23 or 25, stops partway through a record
// and is dropped.
TEST_F(LobbyReplySizesTest, Items)
{
    Check(22, {
                  {601, {4}, {3, 5}},
                  {602, {132}, {131, 133}},
                  {610, {0, 24, 48}, {23, 25}},
                  {611, {24}, {47}},
                  {617, {8, 520}, {7, 521}},
                  {619, {16}, {15, 17}},
                  {622, {0, 8, 800}, {7, 9}},
                  {630, {16}, {15, 17}},
                  {634, {8}, {7, 9}},  // 8 + the text length at +4 (here 0)
                  {635, {289}, {288, 290}},
                  {636, {48}, {47, 49}},
                  {637, {8}, {12}},
                  {639, {0, 64, 128}, {63, 65}},
                  {641, {64}, {63, 65}},
                  {643, {8}, {7, 9}},
                  {645, {20}, {19, 21}},
                  {646, {56}, {55, 57}},
                  {660, {12}, {11, 13}},
                  {711, {0, 60, 120}, {59, 61}},
                  {999, {0, 7}, {}},  // not handled: taken and ignored
              });
}

// Rows such as sub 10, which takes 12 and 20 but drops only 11, accept a reply longer than their
// smallest size, at least at the sizes listed.
TEST_F(LobbyReplySizesTest, Bank)
{
    Check(23, {
                  {10, {12, 20}, {11}},
                  {11, {4, 8}, {3}},
                  {13, {4, 8}, {3}},
                  {19, {2}, {0, 1}},
                  {20, {2}, {1}},
                  {21, {2}, {1}},
                  {30, {48, 60}, {47}},
                  {31, {97, 100}, {0, 96}},
                  {32, {97}, {96}},
                  {6, {0, 5}, {}},
              });
}

TEST_F(LobbyReplySizesTest, SignInAndLogonNotice)
{
    Check(24, {
                  {4, {8}, {7, 9}},
                  {7, {8}, {7, 9}},
                  {9, {4}, {3, 5}},
                  {1, {3}, {}},
              });
    // A second main command in the same test. Sub 105 takes 0, 64 and 128, and drops 63 as well as
    // 100, a size that does not end on a record boundary.
    Check(27, {
                  {100, {8, 12}, {0, 7}},
                  {101, {4}, {3}},
                  {104, {2, 3}, {0, 1}},
                  {105, {0, 64, 128}, {63, 100}},
                  {102, {1}, {}},
              });
}

TEST_F(LobbyReplySizesTest, UserService)
{
    // Sub 2 takes exactly 4100 bytes, and a reply one byte shorter is dropped.
    Check(25, {
                  {2, {4100}, {4099}},
                  {5, {8, 9}, {7}},
                  {7, {8, 12}, {7}},
                  {9, {8}, {7, 9}},
                  {12, {0, 64, 128}, {63}},
                  {13, {16}, {15, 17}},
                  {15, {4}, {3, 5}},
                  {17, {4}, {3, 5}},
                  {23, {32}, {31, 33}},
                  {26, {8}, {7, 9}},
                  {28, {8}, {7, 9}},
                  {3, {1}, {}},
              });
}

TEST_F(LobbyReplySizesTest, ChatBoardsAndWheel)
{
    // With an all-zero body, sub 2 reads a declared length of 0, so 2 bytes fit and 3 do not. Sub
    // 1 likewise takes 8 bytes with both lengths 0, while 521 bytes would need the lengths to say
    // so.
    Check(30, {
                  {1, {8}, {7, 521}},
                  {2, {2}, {0, 1, 3}},
                  {3, {24}, {23, 25}},
                  {4, {48}, {47, 49}},
                  {5, {0, 8, 16}, {7, 9}},
                  {7, {4}, {3, 5}},
                  {651, {0, 40}, {39, 41}},
                  {652, {40}, {39}},
                  {654, {48}, {47}},
                  {655, {48}, {49}},
                  {657, {48, 96}, {47}},
                  {658, {48}, {47}},
                  {653, {0}, {}},
              });
    Check(31, {
                  {20, {132}, {131, 133}},
                  {21, {12}, {11, 13}},
                  {22, {68}, {67, 69}},
                  {23, {132}, {131, 133}},
              });
}

// The bodies are built with real lengths. Chat: 4 + 2 + 2 header bytes plus 5 text bytes make 13,
// which equals 8 + 2 + 3. Notice: 2 + 3 make 5, which equals 2 + 3. Error: 4 + 2 + 2 + 2 make 10,
// which equals 8 + 2, with the length at +4. Each writer then gets one extra zero byte, so its
// lengths no longer add up to the body and the reply is refused.
TEST_F(LobbyReplySizesTest, LengthsInsideTheReplyMustAddUp)
{
    // 30/1: 8 + name length + text length; 30/2: 2 + the length; 22/634: 8 + the length.
    CRecordWriter chat;
    chat.U32(800002).U16(2).U16(3).Bytes("abcde", 5);
    EXPECT_TRUE(Reply(30, 1, chat));
    EXPECT_FALSE(Reply(30, 1, chat.Zeros(1)));
    CRecordWriter notice;
    notice.U16(3).Bytes("abc", 3);
    EXPECT_TRUE(Reply(30, 2, notice));
    EXPECT_FALSE(Reply(30, 2, notice.Zeros(1)));
    CRecordWriter error;
    error.U32(5).U16(2).Zeros(2).Bytes("xy", 2);
    EXPECT_TRUE(Reply(22, 634, error));
    EXPECT_FALSE(Reply(22, 634, error.Zeros(1)));
}

}  // namespace
