/*
 * Keeps one table's chairs and state, and tells the owning view when they change. Each seated user
 * is held while it stays on its chair, and released when replaced or cleared or when the table is
 * destroyed. The state setters notify the view only when a value changes, asking for a redraw for
 * state A and the status, and a plain update otherwise. SetChairUser always notifies, SetTableNote
 * always redraws, and SetTableName never notifies.
 */
#include "room/tables/TableItem.h"

#include "foundation/WireRecord.h"
#include "room/tables/TableView.h"
#include "room/users/UserItem.h"

#include <algorithm>

CTableItem::~CTableItem()
{
    // Releases the hold of every user still seated, since no later SetChairUser will.
    for (IUserItem*& user : m_Attrib.pChairUser) {
        if (user != nullptr)
            user->DropHolder();
        user = nullptr;
    }
}

void CTableItem::InitTableItem(std::uint16_t tableId, std::uint16_t chairCount, ITableView* owner,
                               std::uint16_t roomMode)
{
    m_Attrib.wTableID = tableId;
    // Worked: a chair count of 200 is cut to 120, the size of pChairUser.
    m_Attrib.wChairCount = std::min(chairCount, kMaxChairs);
    m_pTableView = owner;
    m_wRoomMode = roomMode;
}

void CTableItem::Notify(bool redraw)
{
    if (m_pTableView != nullptr)
        m_pTableView->UpdateTable(m_Attrib.wTableID, redraw);
}

bool CTableItem::SetChairUser(std::uint16_t chair, IUserItem* user)
{
    if (chair >= m_Attrib.wChairCount)
        return false;
    IUserItem*& seat = m_Attrib.pChairUser[chair];
    // Assigning the same user again changes no holds, but the view is still told.
    if (seat != user) {
        if (user != nullptr)
            user->AddHolder();
        if (seat != nullptr)
            seat->DropHolder();
        seat = user;
    }
    Notify(false);
    return true;
}

void CTableItem::SetStateA(std::uint8_t value)
{
    if (m_cbStateA == value)
        return;
    m_cbStateA = value;
    Notify(true);
}

void CTableItem::SetStateB(std::uint8_t value)
{
    if (m_cbStateB == value)
        return;
    m_cbStateB = value;
    Notify(false);
}

void CTableItem::SetStatus(std::uint16_t value)
{
    if (m_wStatus == value)
        return;
    m_wStatus = value;
    Notify(true);
}

void CTableItem::SetPlayStatus(std::uint8_t playing)
{
    if (m_Attrib.bPlayStatus == playing)
        return;
    m_Attrib.bPlayStatus = playing;
    Notify(false);
}

void CTableItem::SetTableLock(std::uint8_t locked)
{
    if (m_Attrib.bTableLock == locked)
        return;
    m_Attrib.bTableLock = locked;
    Notify(false);
}

void CTableItem::SetTableName(const char* text, std::size_t length)
{
    // A null text copies nothing, and the name changes without notifying the view.
    CopyWireText(m_Attrib.szTableName, text, text != nullptr ? length : 0);
}

void CTableItem::SetTableNote(const char* text)
{
    CopyWireText(m_Attrib.szTableNote, text, text != nullptr ? sizeof m_Attrib.szTableNote : 0);
    Notify(true);
}

IUserItem* CTableItem::GetChairUser(std::uint16_t chair) const
{
    // Chairs are bounded by the array, not by the chair count. Chairs past the count read null,
    // since SetChairUser never sets them.
    return chair < kMaxChairs ? m_Attrib.pChairUser[chair] : nullptr;
}

int CTableItem::GetEmptyChairCount(std::uint16_t& chair) const
{
    chair = 0xFFFF;
    int count = 0;
    // Worked: with 4 chairs and chairs 1 and 3 empty, the count is 2 and chair is 3.
    for (std::uint16_t i = 0; i < m_Attrib.wChairCount; ++i) {
        if (m_Attrib.pChairUser[i] == nullptr) {
            ++count;
            chair = i;
        }
    }
    return count;
}
