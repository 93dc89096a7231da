// GM chat commands: a game master types "@keyword arguments" into a chat line; the text
// after the "@" is looked up in the command list, parsed into a fixed request record and
// sent to the room server (main 12, sub 203) or the lobby server (main 30, sub 700) by the
// caller, which also owns the rights test and the "@" prefix.
#pragma once

#include "foundation/IntrusiveList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Command ids, the rows of the command table.
enum GmCommandId : std::int32_t {
    GM_SETWINNER = 0,
    GM_GETANDROID = 1,
    GM_GMMODE = 2,
    GM_GMMSG = 3,
    GM_DBGWINDOW = 4,  // acts on the client's own windows when typed in the lobby
    GM_ZHUANPAN = 5,
    GM_DROPITEM = 6,
    GM_ADDGOLD = 7,
    GM_ADDYUANBAO = 8,
    GM_BANCHAT = 9,
    GM_KICKUSER = 10,
    GM_DISABLEUSER = 11,  // in the table, but no command object: never found
    GM_SETLOSTER = 12,
    GM_SHOWJETTON = 13,
    GM_EREAWIN = 14,
    GM_EREALOST = 15,
    GM_ADDBLACK = 16,
    GM_DELBLACK = 17,
    GM_SHOWSTOCK = 18,
    GM_SETSTOCK = 19,
    GM_GETANDROIDCNT = 20,
    GM_SETANDROIDCNT = 21,
    GM_GETSCORERANGE = 22,
    GM_SETSCORERANGE = 23,
    GM_GETWINLOST = 24,
    GM_SETWINLOST = 25,
    GM_CLOSEROOM = 26,
    GM_SETGM = 27,
    GM_SQL = 28,
    GM_COMMAND_COUNT = 29,
};

// The request as sent: u16 command id, u16 reserved, i32 value1, i32 value2, then for the
// text commands char text[256], zero-ended.
struct GmCommandRequest {
    static constexpr std::uint16_t kNumberSize = 12;
    static constexpr std::uint16_t kTextSize = 268;
    static constexpr std::size_t kTextCapacity = 256;

    std::uint16_t wCommandID = 0;
    std::int32_t nValue1 = 0;
    std::int32_t nValue2 = 0;
    char szText[kTextCapacity] = {};

    // The first `size` bytes of the wire form (12 or 268), little-endian; returns the
    // bytes written (0 when size is neither).
    std::size_t Write(std::uint16_t size, std::array<std::uint8_t, kTextSize>& out) const;
};

// The keyword and usage text of a command id; the usage of an id outside the table is
// "无效的GM指令" and its keyword "".
const char* GetGmCommandKeyword(std::int32_t id);
const char* GetGmCommandUsage(std::int32_t id);

// Splits `text` at commas (in place) and converts up to `maxCount` tokens: leading
// characters that are neither a digit nor "-" are skipped and the rest is read as a
// decimal number (0 when nothing is left). Returns the count of values stored.
int ParseGmCommandArgs(std::int32_t* values, int maxCount, char* text);

class CGmCommand : public CListNode {
public:
    explicit CGmCommand(std::int32_t id = -1) : m_nCommandID(id) {}
    virtual ~CGmCommand() = default;

    std::int32_t GetCommandID() const { return m_nCommandID; }

    // True when the typed word of `text` (up to the first blank) is, ignoring case, the
    // start of this command's keyword. An empty word matches.
    bool Match(const char* text) const;

    const char* GetUsage() const { return GetGmCommandUsage(m_nCommandID); }

    // Fills `request` and `size` (12 or 268) when `text` is this command with acceptable
    // arguments; false leaves `size` untouched.
    virtual bool Parse(const char* text, GmCommandRequest& request, std::uint16_t& size) const = 0;

protected:
    // The argument text: what the user typed past the full keyword, at most 255 bytes.
    // Empty when the typed word was a shorter form of the keyword.
    std::string ArgumentText(const char* text) const;

private:
    std::int32_t m_nCommandID;
};

// The list of GM commands, one in the process.
class CGmCommandList : public TIntrusiveList<CGmCommand> {
public:
    static CGmCommandList& GetInstance();

    CGmCommandList() = default;
    ~CGmCommandList();

    // Creates the command objects and appends them in search order.
    bool Initialize();
    // The first command that matches the text after the "@", or null.
    CGmCommand* Find(const char* text) const;
    // Unlinks and deletes every command object.
    void RemoveAll();
};
