// A user of a room: the user's record, the name of the user's custom face image and the
// in-use flag. Items are made and reused by the user manager (UserManager.h).
//
// Holders: whatever keeps an item's address beyond the current call (a table's chair, the
// room's own user) counts itself with AddHolder and lets go with DropHolder. A spare item
// is reused for another user only when nothing holds it any more, so a forgotten pointer
// never sees a stranger's record.
#pragma once

#include <cstdint>
#include <string>

#include "lobby/IRoomHost.h"
#include "room/users/UserRecord.h"

class IUserItem {
public:
    virtual bool IsActive() const = 0;
    virtual std::uint32_t GetUserID() const = 0;
    virtual std::uint32_t GetGameID() const = 0;
    virtual const char* GetNickName() const = 0;
    // The four game counters' sum (32-bit arithmetic).
    virtual std::uint32_t GetPlayCount() const = 0;
    // The record, writable by the room (call MarkChanged after writing it by hand).
    virtual UserRecord* GetUserData() = 0;
    virtual const UserRecord* GetUserData() const = 0;
    virtual void MarkChanged() = 0;

    virtual void SetCustomFaceName(const char* name) = 0;
    virtual const std::string& GetCustomFaceName() const = 0;
    // The face image name for the scripts (the rules of the face settings; see
    // UserFaceImageName).
    virtual std::string GetFaceImageName() = 0;

    // Score, gold, third amount, the four counters, the experience and the two further
    // values; the second amount stays.
    virtual void SetUserScore(const UserScoreRecord& score) = 0;
    virtual void SetUserStatus(const UserStatusRecord& status) = 0;
    virtual void SetGold(std::int64_t gold) = 0;
    virtual void SetSecondAmount(std::int64_t amount) = 0;
    virtual void SetThirdAmount(std::int64_t amount) = 0;
    virtual void SetExtraValueA(std::uint32_t value) = 0;
    virtual void SetRankValue(std::uint32_t value) = 0;
    virtual std::uint32_t GetRankValue() const = 0;
    virtual void SetExtraValueB(std::uint32_t value) = 0;
    virtual void SetMatchGroup(std::uint16_t group) = 0;
    virtual void SetContestLevel(std::uint8_t level) = 0;

    virtual void AddHolder() = 0;
    virtual void DropHolder() = 0;
    virtual int GetHolderCount() const = 0;

    // The user's handle for the scripts while the item is active (0: none given yet).
    virtual unsigned long GetScriptHandle() const = 0;
    virtual void SetScriptHandle(unsigned long handle) = 0;

    // The record as the lobby reads it (lobby/IRoomHost.h); valid until the record changes.
    virtual const RoomUserView& GetView() const = 0;

protected:
    ~IUserItem() = default;
};

class CUserItem final : public IUserItem {
public:
    bool IsActive() const override { return m_bActive; }
    std::uint32_t GetUserID() const override { return m_Record.dwUserID; }
    std::uint32_t GetGameID() const override { return m_Record.dwGameID; }
    const char* GetNickName() const override { return m_Record.szNickName; }
    std::uint32_t GetPlayCount() const override { return m_Record.PlayCount(); }
    UserRecord* GetUserData() override
    {
        m_bViewStale = true;
        return &m_Record;
    }
    const UserRecord* GetUserData() const override { return &m_Record; }
    void MarkChanged() override { m_bViewStale = true; }

    void SetCustomFaceName(const char* name) override { m_strCustomFace = name != nullptr ? name : ""; }
    const std::string& GetCustomFaceName() const override { return m_strCustomFace; }
    std::string GetFaceImageName() override;

    void SetUserScore(const UserScoreRecord& score) override;
    void SetUserStatus(const UserStatusRecord& status) override;
    void SetGold(std::int64_t gold) override { GetUserData()->lGold = gold; }
    void SetSecondAmount(std::int64_t amount) override { GetUserData()->lSecondAmount = amount; }
    void SetThirdAmount(std::int64_t amount) override { GetUserData()->lThirdAmount = amount; }
    void SetExtraValueA(std::uint32_t value) override { GetUserData()->dwExtraValueA = value; }
    void SetRankValue(std::uint32_t value) override { GetUserData()->dwRankValue = value; }
    std::uint32_t GetRankValue() const override { return m_Record.dwRankValue; }
    void SetExtraValueB(std::uint32_t value) override { GetUserData()->dwExtraValueB = value; }
    void SetMatchGroup(std::uint16_t group) override { GetUserData()->wMatchGroup = group; }
    void SetContestLevel(std::uint8_t level) override { GetUserData()->cbContestLevel = level; }

    void AddHolder() override { ++m_nHolders; }
    void DropHolder() override
    {
        if (m_nHolders > 0)
            --m_nHolders;
    }
    int GetHolderCount() const override { return m_nHolders; }

    unsigned long GetScriptHandle() const override { return m_ulScriptHandle; }
    void SetScriptHandle(unsigned long handle) override { m_ulScriptHandle = handle; }

    const RoomUserView& GetView() const override;

    // The manager's side.
    void Activate(const UserRecord& record);
    // Back to a new item's state; the custom face name stays.
    void Reset();

private:
    UserRecord m_Record;
    std::string m_strCustomFace;
    bool m_bActive = false;
    int m_nHolders = 0;
    unsigned long m_ulScriptHandle = 0;
    mutable RoomUserView m_View;
    mutable bool m_bViewStale = true;
};

// The face image name of a record under the face settings ([GameFrame] OvikLobby and
// UserFaceType): a custom face's own image name, the built-in face sets by face id, or the
// gold title's image. May change the record's face id as the rules say (20 and above
// become 1, and so on).
std::string UserFaceImageName(UserRecord& record, const std::string& customFace);
