// One table of a room: who sits on which chair, whether a game runs there or the table is
// locked, and its two texts. The table view (TableView.h) owns its tables.
#pragma once

#include <cstddef>
#include <cstdint>

class IUserItem;
class ITableView;

inline constexpr std::uint16_t kMaxChairs = 120;

// The table's attribute record, handed out whole by GetTableAttrib.
struct tagTableAttrib {
    std::uint8_t bTableLock = 0;   // 1: locked with a password
    std::uint8_t bPlayStatus = 0;  // 1: a game runs at the table
    std::uint16_t wTableID = 0;
    std::uint16_t wReserved = 0;
    std::uint16_t wChairCount = 0;
    std::uint32_t dwReserved = 0;
    char szTableNote[64] = {};
    char szTableName[42] = {};  // the table's password text when locked
    IUserItem* pChairUser[kMaxChairs] = {};
};

class ITableItem {
public:
    virtual void InitTableItem(std::uint16_t tableId, std::uint16_t chairCount, ITableView* owner,
                               std::uint16_t roomMode) = 0;
    // False for a chair the table does not have (its chair count or more). A user seated
    // here is held (UserItem.h) until the chair is cleared.
    virtual bool SetChairUser(std::uint16_t chair, IUserItem* user) = 0;
    virtual void SetStateA(std::uint8_t value) = 0;
    virtual void SetStateB(std::uint8_t value) = 0;
    virtual void SetStatus(std::uint16_t value) = 0;
    virtual void SetPlayStatus(std::uint8_t playing) = 0;
    virtual void SetTableLock(std::uint8_t locked) = 0;
    // At most `length` bytes of `text` (stopping at a zero), cut to 41 bytes.
    virtual void SetTableName(const char* text, std::size_t length) = 0;
    virtual void SetTableNote(const char* text) = 0;
    virtual IUserItem* GetChairUser(std::uint16_t chair) const = 0;
    // The number of empty chairs; `chair` gets the last empty chair, 0xFFFF when none.
    virtual int GetEmptyChairCount(std::uint16_t& chair) const = 0;
    virtual std::uint8_t GetStateB() const = 0;
    virtual std::uint16_t GetStatus() const = 0;
    virtual std::uint8_t GetPlayStatus() const = 0;
    virtual std::uint8_t GetTableLock() const = 0;
    virtual const char* GetTableName() const = 0;
    virtual const tagTableAttrib& GetTableAttrib() const = 0;

protected:
    ~ITableItem() = default;
};

class CTableItem final : public ITableItem {
public:
    CTableItem() = default;
    ~CTableItem();
    CTableItem(const CTableItem&) = delete;
    CTableItem& operator=(const CTableItem&) = delete;

    void InitTableItem(std::uint16_t tableId, std::uint16_t chairCount, ITableView* owner,
                       std::uint16_t roomMode) override;
    bool SetChairUser(std::uint16_t chair, IUserItem* user) override;
    void SetStateA(std::uint8_t value) override;
    void SetStateB(std::uint8_t value) override;
    void SetStatus(std::uint16_t value) override;
    void SetPlayStatus(std::uint8_t playing) override;
    void SetTableLock(std::uint8_t locked) override;
    void SetTableName(const char* text, std::size_t length) override;
    void SetTableNote(const char* text) override;
    IUserItem* GetChairUser(std::uint16_t chair) const override;
    int GetEmptyChairCount(std::uint16_t& chair) const override;
    std::uint8_t GetStateB() const override { return m_cbStateB; }
    std::uint16_t GetStatus() const override { return m_wStatus; }
    std::uint8_t GetPlayStatus() const override { return m_Attrib.bPlayStatus; }
    std::uint8_t GetTableLock() const override { return m_Attrib.bTableLock; }
    const char* GetTableName() const override { return m_Attrib.szTableName; }
    const tagTableAttrib& GetTableAttrib() const override { return m_Attrib; }

private:
    void Notify(bool redraw);

    std::uint16_t m_wRoomMode = 0;
    std::uint8_t m_cbStateA = 0;
    std::uint8_t m_cbStateB = 0;
    std::uint16_t m_wStatus = 0xFFFF;
    tagTableAttrib m_Attrib;
    ITableView* m_pTableView = nullptr;
};
