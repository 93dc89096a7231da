// Shared by the simulated lobby server's source files only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/WireRecord.h"
#include "servers/Accounts.h"

namespace SimServer::LobbyDetail {

inline std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }
inline std::int64_t Today() { return Now() / 86400; }

// A text into a fixed field: bounded, NUL-ended.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text)
{
    CopyWireText(field, text.c_str(), text.size());
}

// How many of an item a bag holds.
template <typename Bag>
std::uint32_t Held(const Bag& bag, std::uint32_t itemId)
{
    const auto found = bag.find(itemId);
    return found != bag.end() ? found->second : 0;
}

// The user's gold figures (30/3).
inline std::vector<std::uint8_t> FiguresBody(const Account& account)
{
    CRecordWriter out;
    out.I64(account.gold).I64(account.bankGold).U32(static_cast<std::uint32_t>(account.ingot)).U32(account.userId);
    return out.Data();
}

}  // namespace SimServer::LobbyDetail
