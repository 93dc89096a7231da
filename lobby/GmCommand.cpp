/*
 * Turns a game master's command text into a request record. A table gives each command id its
 * keyword and usage, MakeCommand builds one parser object per id, and Initialize links them into
 * the process's single list in kListOrder. Find walks that list and returns the first command
 * whose keyword starts with the typed word. That command's Parse reads the argument text past the
 * full keyword, checks the count of numbers or the text, and fills the request and its size.
 * GmCommandRequest::Write then lays the record out in little-endian bytes for sending.
 */
#include "lobby/GmCommand.h"

#include "platform/brannic/LittleEndian.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace {

struct GmCommandRow {
    const char* keyword;
    const char* usage;
};

// Indexed by command id, so the rows follow the GmCommandId order; GM_COMMAND_COUNT sizes it and
// IsValidId guards every index into it.
constexpr GmCommandRow kCommandTable[GM_COMMAND_COUNT] = {
    {"setwinner", "setwinner [玩家游戏ID]"},
    {"getandroid", "getandroid"},
    {"gmmode", "gmmode 0 或 gmmode 1"},
    {"gmmsg", "gmmsg 需要广播的文本"},
    {"dbgwindow", "dbgwindow whindowpath"},
    {"zhuanpan", "zhuanpan dropindex"},
    {"dropitem", "dropitem dropindex"},
    {"addgold", "addgold GameId count"},
    {"addyuanbao", "addyuanbao GameId count"},
    {"banchat", "banchat GameId bEnable"},
    {"kickuser", "kickuser GameId"},
    {"disableuser", "disableuser GameId"},
    {"setloster", "setloster [玩家游戏ID]"},
    {"showjetton", "showjetton GameId"},
    {"ereawin", "ereawin index"},
    {"erealost", "erealost index"},
    {"addblack", "addblack GameId"},
    {"delblack", "delblack GameId"},
    {"showstock", "showstock GameId"},
    {"setstock", "setstock GameId"},
    {"getandroidcnt", "getandroidcnt"},
    {"setandroidcnt", "setandroidcnt num"},
    {"getscorerange", "getscorerange"},
    {"setscorerange", "setscorerange min max"},
    {"getwinlost", "getwinlost GameId"},
    {"setwinlost", "setwinlost GameId score"},
    {"closeroom", "closeroom"},
    {"setgm", "setgm"},
    {"sql", "sql str"},
};

constexpr const char* kInvalidUsage = "无效的GM指令";

// The longest argument text a command looks at.
constexpr std::size_t kMaxArgumentBytes = 255;

bool IsValidId(std::int32_t id)
{
    return id >= 0 && id < GM_COMMAND_COUNT;
}

// Folds ASCII letters only, so GBK bytes compare as they are.
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// How many numbers a command accepts.
enum class CountRule {
    OneOrTwo,
    ExactlyOne,
    ExactlyTwo,
    Any,
};

// A command that sends one or two numbers.
class CGmNumberCommand : public CGmCommand {
public:
    CGmNumberCommand(std::int32_t id, int maxValues, CountRule rule, std::int32_t value2Default, bool sendsValue2)
        : CGmCommand(id), m_nMaxValues(maxValues), m_Rule(rule), m_nValue2Default(value2Default),
          m_bSendsValue2(sendsValue2)
    {
    }

    bool Parse(const char* text, GmCommandRequest& request, std::uint16_t& size) const override
    {
        if (!Match(text))
            return false;
        std::string arguments = ArgumentText(text);
        // The second value starts at the command's default, so a missing second number sends that
        // default: "banchat 123" sends 123 and 1.
        std::int32_t values[2] = {0, m_nValue2Default};
        // The cap decides what counts: gmmode reads one token, so "gmmode 1,2" passes with 1,
        // while kickuser reads two and refuses "kickuser 5,6".
        int count = ParseGmCommandArgs(values, m_nMaxValues, arguments.data());
        bool accepted = false;
        switch (m_Rule) {
        case CountRule::OneOrTwo: accepted = count >= 1; break;
        case CountRule::ExactlyOne: accepted = count == 1; break;
        case CountRule::ExactlyTwo: accepted = count == 2; break;
        case CountRule::Any: accepted = true; break;
        }
        if (!accepted)
            return false;
        request.wCommandID = static_cast<std::uint16_t>(GetCommandID());
        request.nValue1 = values[0];
        // Commands built without sendsValue2 leave nValue2 as the caller had it.
        if (m_bSendsValue2)
            request.nValue2 = values[1];
        size = GmCommandRequest::kNumberSize;
        return true;
    }

private:
    int m_nMaxValues;
    CountRule m_Rule;
    std::int32_t m_nValue2Default;
    bool m_bSendsValue2;
};

// A command that sends its id alone; argument text is ignored.
class CGmPlainCommand : public CGmCommand {
public:
    using CGmCommand::CGmCommand;

    bool Parse(const char* text, GmCommandRequest& request, std::uint16_t& size) const override
    {
        if (!Match(text))
            return false;
        request.wCommandID = static_cast<std::uint16_t>(GetCommandID());
        size = GmCommandRequest::kNumberSize;
        return true;
    }
};

// A command that sends its argument text, trimmed; an empty text is refused.
class CGmTextCommand : public CGmCommand {
public:
    using CGmCommand::CGmCommand;

    bool Parse(const char* text, GmCommandRequest& request, std::uint16_t& size) const override
    {
        if (!Match(text))
            return false;
        std::string arguments = ArgumentText(text);
        std::size_t first = 0;
        // Trims the same blanks at both ends; a text of blanks alone leaves first equal to last
        // and is refused.
        while (first < arguments.size() && IsBlank(arguments[first]))
            ++first;
        std::size_t last = arguments.size();
        while (last > first && IsBlank(arguments[last - 1]))
            --last;
        if (first == last)
            return false;
        request.wCommandID = static_cast<std::uint16_t>(GetCommandID());
        // Zeroing first ends the text; ArgumentText keeps at most 255 bytes, so the last of the
        // 256 stays zero.
        std::memset(request.szText, 0, sizeof request.szText);
        std::memcpy(request.szText, arguments.data() + first, last - first);
        size = GmCommandRequest::kTextSize;
        return true;
    }
};

// The rules differ only in how many tokens are read, how many are accepted, the second value's
// default and whether that value is sent.
std::unique_ptr<CGmCommand> MakeCommand(std::int32_t id)
{
    switch (id) {
    case GM_GETANDROID:
        return std::make_unique<CGmPlainCommand>(id);
    case GM_GMMSG:
    case GM_DBGWINDOW:
    case GM_SQL:
        return std::make_unique<CGmTextCommand>(id);
    case GM_GMMODE:
        return std::make_unique<CGmNumberCommand>(id, 1, CountRule::ExactlyOne, 0, false);
    case GM_KICKUSER:
        return std::make_unique<CGmNumberCommand>(id, 2, CountRule::ExactlyOne, 0, false);
    case GM_BANCHAT:
        return std::make_unique<CGmNumberCommand>(id, 2, CountRule::OneOrTwo, 1, true);
    case GM_SETWINNER:
    case GM_ZHUANPAN:
    case GM_DROPITEM:
    case GM_ADDGOLD:
    case GM_ADDYUANBAO:
    case GM_SETLOSTER:
        return std::make_unique<CGmNumberCommand>(id, 2, CountRule::OneOrTwo, 0, true);
    case GM_GETSCORERANGE:
        return std::make_unique<CGmNumberCommand>(id, 2, CountRule::Any, 0, true);
    case GM_SETSCORERANGE:
    case GM_SETWINLOST:
        return std::make_unique<CGmNumberCommand>(id, 2, CountRule::ExactlyTwo, 0, true);
    default:  // the commands of exactly one number that send both values
        return std::make_unique<CGmNumberCommand>(id, 2, CountRule::ExactlyOne, 0, true);
    }
}

// Search order of the list.
constexpr std::int32_t kListOrder[] = {
    GM_SETWINNER, GM_GETANDROID, GM_GMMODE, GM_GMMSG, GM_DBGWINDOW, GM_ZHUANPAN, GM_DROPITEM,
    GM_BANCHAT, GM_ADDGOLD, GM_ADDYUANBAO, GM_KICKUSER, GM_SETLOSTER, GM_SHOWJETTON, GM_EREAWIN,
    GM_EREALOST, GM_ADDBLACK, GM_DELBLACK, GM_SHOWSTOCK, GM_SETSTOCK, GM_GETANDROIDCNT,
    GM_SETANDROIDCNT, GM_GETSCORERANGE, GM_SETSCORERANGE, GM_GETWINLOST, GM_SETWINLOST, GM_SETGM,
    GM_SQL, GM_CLOSEROOM,
};

}  // namespace

// Layout: id at byte 0, bytes 2 and 3 left zero by the fill, value1 at 4, value2 at 8, text from
// 12; the fill also clears every byte a 12-byte write does not cover.
std::size_t GmCommandRequest::Write(std::uint16_t size, std::array<std::uint8_t, kTextSize>& out) const
{
    if (size != kNumberSize && size != kTextSize)
        return 0;
    out.fill(0);
    LittleEndian::PutU16(out.data(), wCommandID);
    LittleEndian::PutU32(out.data() + 4, static_cast<std::uint32_t>(nValue1));
    LittleEndian::PutU32(out.data() + 8, static_cast<std::uint32_t>(nValue2));
    if (size == kTextSize) {
        // Always zero-ended on the wire, whatever the caller left in the last byte.
        std::memcpy(out.data() + kNumberSize, szText, kTextCapacity - 1);
    }
    return size;
}

const char* GetGmCommandKeyword(std::int32_t id)
{
    return IsValidId(id) ? kCommandTable[id].keyword : "";
}

const char* GetGmCommandUsage(std::int32_t id)
{
    return IsValidId(id) ? kCommandTable[id].usage : kInvalidUsage;
}

// Example: " 5,,x-7,abc" with maxCount 3 gives 5, -7 and 0 and returns 3.
int ParseGmCommandArgs(std::int32_t* values, int maxCount, char* text)
{
    if (values == nullptr || text == nullptr)
        return 0;
    int count = 0;
    char* cursor = text;
    while (count < maxCount) {
        // The next token between commas; runs of commas give no empty tokens.
        while (*cursor == ',')
            ++cursor;
        if (*cursor == '\0')
            break;
        char* token = cursor;
        while (*cursor != '\0' && *cursor != ',')
            ++cursor;
        if (*cursor == ',')
            *cursor++ = '\0';

        // A "-" not followed by a digit reads as 0, and reading stops at the first character that
        // is not a digit: "12ab3" gives 12.
        while (*token != '\0' && *token != '-' && !(*token >= '0' && *token <= '9'))
            ++token;
        bool negative = *token == '-';
        if (negative)
            ++token;
        std::int64_t value = 0;
        // Capping at 2^32 inside the loop keeps the int64 from overflowing on long digit runs; the
        // clamp then maps anything beyond int32 to its bound, so "99999999999" gives 2147483647
        // and "-99999999999" gives -2147483648.
        for (; *token >= '0' && *token <= '9'; ++token)
            value = std::min<std::int64_t>(value * 10 + (*token - '0'), std::int64_t{1} << 32);
        value = negative ? -value : value;
        values[count++] = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
    return count;
}

bool CGmCommand::Match(const char* text) const
{
    if (!IsValidId(m_nCommandID) || text == nullptr)
        return false;
    const char* keyword = kCommandTable[m_nCommandID].keyword;
    // Only a space ends the word, so "addgold\t5" keeps the tab inside the word and fails to
    // match.
    std::size_t wordLength = std::strcspn(text, " ");
    // A typed word longer than the keyword reaches the keyword's zero end and fails; a shorter one
    // matches as a prefix, so with Find's order "set" picks setwinner.
    for (std::size_t i = 0; i < wordLength; ++i) {
        if (keyword[i] == '\0' || FoldAscii(keyword[i]) != FoldAscii(text[i]))
            return false;
    }
    return true;
}

std::string CGmCommand::ArgumentText(const char* text) const
{
    // A shorter form of the keyword has no arguments: only a full keyword is followed by
    // them, so nothing is read from beyond what was typed.
    std::string_view typed(text);
    // Example: "addgold 5,100" starts the rest at 7, so the arguments are " 5,100", leading space
    // included; the number parser skips it and the text parser trims it.
    std::size_t start = std::strlen(GetGmCommandKeyword(m_nCommandID));
    if (std::strcspn(text, " ") < start)
        return {};
    std::string_view rest = typed.substr(start);
    return std::string(rest.substr(0, win32::GbkCutLength(rest, kMaxArgumentBytes)));
}

CGmCommandList& CGmCommandList::GetInstance()
{
    // A function-local static, built on first use and destroyed at exit, when its destructor
    // deletes the commands.
    static CGmCommandList list;
    return list;
}

CGmCommandList::~CGmCommandList()
{
    RemoveAll();
}

bool CGmCommandList::Initialize()
{
    // Ownership passes from the unique_ptr to the list; RemoveAll deletes each object.
    for (std::int32_t id : kListOrder)
        Append(MakeCommand(id).release());
    return true;
}

CGmCommand* CGmCommandList::Find(const char* text) const
{
    // The first match in list order wins, so "getandroid" finds GM_GETANDROID, and only typing
    // "getandroidc" or more reaches GM_GETANDROIDCNT.
    for (CGmCommand* command = GetHead(); command != nullptr; command = GetNext(command)) {
        if (command->Match(text))
            return command;
    }
    return nullptr;
}

void CGmCommandList::RemoveAll()
{
    CGmCommand* command = GetHead();
    while (command != nullptr) {
        // Remove's result is the node to visit next, taken before the object is deleted.
        CGmCommand* next = Remove(command);
        delete command;
        command = next;
    }
}
