// The list of room users in the find-user dialog: one row per user, kept in order by score
// or by member order as rows arrive, each with the picture of the user's class and status.
// A row holds the user's id; its texts are read from the room's user item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kavrel/SkinControls.h"

class IUserItem;
struct UserRecord;

// What a column shows.
enum UserColumnKind : std::uint16_t {
    kColumnNickName = 1,
    kColumnGameId = 2,
    kColumnScore = 3,
    kColumnTable = 5,
    kColumnStatus = 6,
    kColumnGames = 7,
    kColumnImage = 14,  // the row's picture; no text
};

struct tagUserColumn {
    std::uint16_t wWidth;
    std::uint16_t wKind;
    char szTitle[32];
};

// The columns the find-user dialog shows.
extern const tagUserColumn kFindUserColumns[4];

// The row picture's index: class x 7 + (status - 1), or class x 7 for status 0. The class
// is the member order + 1 when there is one; else 5 for a user with any right bit of
// 0x0F000000, else 0.
int UserRowImage(const UserRecord& record);
// A cell's text for a column kind.
std::string UserCellText(const UserRecord& record, std::uint16_t kind);

class CUserListCtrl : public Kavrel::CSkinListCtrl {
public:
    static constexpr std::uint32_t kOrderByScore = 0x4;
    // The two columns every list begins with: the row's picture and the user's status.
    static constexpr int kImageColumnWidth = 22;
    static constexpr int kStatusColumnWidth = 34;

    explicit CUserListCtrl(QWidget* parent = nullptr);

    // Two narrow columns first (the picture, and the status titled "状态"), then one per
    // descriptor (at most 31; a picture descriptor gets none of its own).
    bool InitListColumns(const tagUserColumn* columns, std::uint16_t count);
    void SetOrderFlags(std::uint32_t flags) { m_dwFlags = flags; }
    // Inserts the user's row at its place in the order (a row already there is updated).
    bool InsertUserItem(const IUserItem& item);
    bool UpdateUserItem(const IUserItem& item);
    bool DeleteUserItem(std::uint32_t userId);
    // The row of a user, or -1.
    int FindUserRow(std::uint32_t userId) const;
    std::uint32_t RowUserId(int row) const { return static_cast<std::uint32_t>(GetItemData(row)); }

private:
    void FillRow(int row, const UserRecord& record);
    int InsertPosition(const UserRecord& record) const;

    std::uint32_t m_dwFlags = 0;
    std::vector<std::uint16_t> m_kinds;  // by column
    // Score and member order of each row's user when it was filled, for the order.
    struct RowKey {
        std::int64_t score;
        std::uint8_t memberOrder;
    };
    std::vector<RowKey> m_keys;
};
