/*
 * Serialises the records a room sends its game program with CRecordWriter, in the fixed order the
 * wire layout needs. The user record adds tagged fields through AddField, with kUserFieldCapacity
 * as the limit, and the two helpers turn fixed text arrays and nested writers into such fields.
 */
#include "room/bridge/GameRecords.h"

#include "foundation/WireRecord.h"

#include <cstring>

namespace {

constexpr std::uint16_t kFieldNickname = 13;
constexpr std::uint16_t kFieldByte181 = 304;
constexpr std::uint16_t kFieldText9 = 9;
constexpr std::uint16_t kFieldText301 = 301;
constexpr std::uint16_t kFieldCounters = 312;
constexpr std::uint16_t kFieldThirdAmount = 26;
constexpr std::uint16_t kFieldSelfText = 27;
constexpr std::uint16_t kFieldMatch = 311;

// A text of a fixed array, up to its first zero, with one zero after it.
template <std::size_t N>
void AddText(CRecordWriter& out, std::uint16_t type, const char (&text)[N])
{
    // strnlen stops at N - 1, so an array with no zero still yields at most N - 1 bytes before the
    // added zero; "abc" in a char[32] becomes a 4-byte field.
    const std::size_t length = strnlen(text, N - 1);
    std::vector<std::uint8_t> bytes(text, text + length);
    bytes.push_back(0);
    out.AddField(type, bytes.data(), static_cast<std::uint16_t>(bytes.size()), kUserFieldCapacity);
}

void AddBytes(CRecordWriter& out, std::uint16_t type, const CRecordWriter& bytes)
{
    out.AddField(type, bytes.Data().data(), static_cast<std::uint16_t>(bytes.Size()), kUserFieldCapacity);
}

}  // namespace

std::vector<std::uint8_t> BuildGameRoomRecord(const GameRoomFacts& facts)
{
    // A missing server or kind record is replaced by these static default records, so the record
    // keeps every field and its 212-byte size.
    static const tagGameServer kNoServer;
    static const tagGameKind kNoKind;
    const tagGameServer& server = facts.server != nullptr ? *facts.server : kNoServer;
    const tagGameKind& kind = facts.kind != nullptr ? *facts.kind : kNoKind;
    CRecordWriter out;
    // Order matters: the room values go as index 1, 0, 2, so offset 8 carries the value at 4 and
    // offset 12 the value at 0. The sizes add up as 20 + 12 + 96 + 2 = 130 bytes before the match
    // block.
    out.U32(facts.userId)
        .U32(server.dwFigures[0])
        .U32(facts.roomValues[1])
        .U32(facts.roomValues[0])
        .U32(facts.roomValues[2])
        .U16(facts.table)
        .U16(facts.chair)
        .U16(server.wKindID)
        .U16(server.wServerID)
        .U16(facts.roomTypeFlags)
        .U16(facts.chairsPerTable)
        .Text(kind.szKindName, 32)
        .Text(server.szServerName, 32)
        .Text(kind.szProcessName, 32)
        .U16(facts.secondFlags);
    WriteRecord(out, server.Match);  // the room record's bytes 108 to 187
    // The match block's 80 bytes bring the record to 210, and these two zeros bring it to 212.
    out.Zeros(2);
    return out.Data();
}

std::vector<std::uint8_t> BuildGameKindRecord(const tagGameKind& kind)
{
    CRecordWriter out;
    // 2 + 32 + 32 = 66 bytes.
    out.U16(kind.wKindID).Text(kind.szKindName, 32).Text(kind.szProcessName, 32);
    return out.Data();
}

std::vector<std::uint8_t> BuildGameUserRecord(const UserRecord& user, bool sameTable, const char* selfText,
                                              bool matchRoom)
{
    CRecordWriter out;
    // The head is 16 + 16 + 8 + 3 + 5 = 48 bytes; the five zeros pad it to kUserHeadSize.
    out.I64(user.lGold)
        .I64(user.lScore)
        .U32(user.dwUserID)
        .U32(user.dwGameID)
        .U32(user.dwValue36)
        .U32(user.dwCustomFaceVersion)
        .U16(user.wFaceID)
        .U16(user.wLevel)
        .U16(user.wTableID)
        .U16(user.wChairID)
        .U8(user.cbUserFlags)
        .U8(user.cbMemberOrder)
        .U8(user.cbUserStatus)
        .Zeros(5);
    AddText(out, kFieldNickname, user.szNickName);
    out.AddField(kFieldByte181, &user.cbValue181, 1, kUserFieldCapacity);
    AddText(out, kFieldText9, user.szText9);
    AddText(out, kFieldText301, user.szText301);
    CRecordWriter counters;
    for (std::uint32_t counter : user.dwGameCounters)
        counters.U32(counter);
    counters.U32(user.dwExperience);
    AddBytes(out, kFieldCounters, counters);
    if (sameTable) {
        AddBytes(out, kFieldThirdAmount, CRecordWriter().I64(user.lThirdAmount));
        // A null selfText still sends field 27, as a single zero byte.
        const char* text = selfText != nullptr ? selfText : "";
        out.AddField(kFieldSelfText, text, static_cast<std::uint16_t>(std::strlen(text) + 1), kUserFieldCapacity);
    }
    if (matchRoom) {
        CRecordWriter match;
        // Five u32 values, a u16 and two u8 values make the 24 bytes of field 311.
        match.U32(user.dwRankValue)
            .U32(user.dwExtraValueA)
            .U32(user.dwContestState)
            .U32(user.dwExtraValueB)
            .U32(user.dwFurtherScore)
            .U16(user.wMatchGroup)
            .U8(user.cbContestLevel)
            .U8(user.cbValue211);
        AddBytes(out, kFieldMatch, match);
    }
    return out.Data();
}

std::vector<std::uint8_t> BuildGameSystemMessage(const char* text, std::uint16_t type)
{
    char line[kSystemTextMax + 1];
    CopyWireText(line, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
    // The length counts the zero, so "hi" gives 3 and a 7-byte message.
    const auto length = static_cast<std::uint16_t>(std::strlen(line) + 1);
    CRecordWriter out;
    out.U16(type).U16(length).Bytes(line, length);
    return out.Data();
}
