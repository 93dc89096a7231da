// What the tests of the room's dialogs share: a room of real users and tables behind the
// dialogs' host interface, with what the dialogs send, copy and open written down, and the
// message boxes written down instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/UiEventSink.h"
#include "platform/kavrel/MessageBox.h"
#include "room/dialogs/RoomDialogs.h"
#include "room/tables/SeatRules.h"
#include "room/tables/TableView.h"
#include "room/users/UserManager.h"
#include "tests/support/widgets/WidgetTestApp.h"

namespace roomdialogtest {

struct Sent {
    std::uint16_t main;
    std::uint16_t sub;
    std::vector<std::uint8_t> data;
};

class FakeRoom final : public IRoomDialogHost, public ITableViewOwner, public ITableViewSink, public IUiEventSink {
public:
    FakeRoom();

    // A user of the room; the first one added with `own` is the signed-in user.
    IUserItem* AddUser(std::uint32_t userId, const char* name, std::uint32_t gameId = 0, bool own = false);
    void RemoveUser(std::uint32_t userId);
    // `tables` tables of `chairs` chairs.
    void MakeTables(std::uint16_t tables, std::uint16_t chairs);

    // IRoomDialogHost
    IUserManager& RoomUsers() override { return users; }
    IUserItem* RoomOwnUser() override { return own; }
    const char* RoomName() const override { return "欢乐斗地主一区"; }
    bool SendRoomRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    bool SearchSeat(SeatSearch& search) override;
    std::uint16_t ChairsPerTable() const override { return view.GetChairCount(); }
    void ShowSeat(std::uint16_t table, std::uint16_t chair) override;
    void RequestSitDown(std::uint16_t table, std::uint16_t chair) override;
    void OpenUserMenu(std::uint32_t userId, int, int) override { calls.push_back("menu " + std::to_string(userId)); }
    // The menus themselves are a real room's (UserMenuTest.cpp).
    std::vector<UserMenuItem> UserMenu(std::uint32_t) const override { return {}; }
    void RunUserMenuCommand(std::uint32_t userId, unsigned id) override
    {
        calls.push_back("menu command " + std::to_string(userId) + " " + std::to_string(id));
    }
    bool CopyText(const char* text) override
    {
        copied.push_back(text);
        return true;
    }

    // ITableViewOwner, ITableViewSink, IUiEventSink: nothing the dialogs look at.
    bool IsTableShown(std::uint16_t) const override { return true; }
    int GetRoomKind() const override { return 0; }
    int GetTableAnimateId() const override { return 519; }
    IUiEventSink& GetEvents() override { return *this; }
    void ShowTableError(const char*, const char*) override {}
    void OnLButtonHitTable(std::uint16_t, std::uint16_t, bool) override {}
    void OnRButtonHitTable(std::uint16_t, std::uint16_t) override {}
    void OnDoubleHitTable(std::uint16_t, bool) override {}
    void Fire(const char*, std::initializer_list<UiEventValue>) override {}

    // What was sent since the last call, emptied.
    std::vector<Sent> TakeSent();

    CUserItemManager users;
    CTableView view;
    IUserItem* own = nullptr;
    bool sendFails = false;
    std::vector<Sent> sent;
    std::vector<std::string> calls;
    std::vector<std::string> copied;
};

// A widget application with the shipped skin; message boxes written down.
class RoomDialogTest : public widgettest::DialogTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The texts of the boxes shown since the last call, emptied; the boxes are answered.
    std::vector<std::string> TakeBoxes();
    static void Pump();
    // Shows the widget, lets it lay itself out and keeps a picture of it ($KAVREL_SHOTS).
    static void Look(QWidget& widget, const std::string& name);

    FakeRoom room;

private:
    Kavrel::MessageBoxHook m_previousHook;
    std::vector<std::string> m_boxes;
};

// The bytes of a record written from its layout.
std::string Hex(const std::vector<std::uint8_t>& bytes);

// Types program text into a widget as a user does: ASCII as key clicks, a line break as
// Return, Chinese as the input method's committed text.
void TypeInto(QWidget& input, const std::string& gbk);
// Puts program text on the clipboard and pastes it with Ctrl+V.
void PasteInto(QWidget& input, const std::string& gbk);
// Selects all of an input's text with Ctrl+A and deletes it.
void ClearByKeys(QWidget& input);

}  // namespace roomdialogtest
