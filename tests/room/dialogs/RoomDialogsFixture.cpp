/*
 * Implements the shared test room and its helpers. FakeRoom keeps its users in a real user manager
 * and its tables in a real table view, and writes down each request sent as a byte record and each
 * seat or menu call as a string. RoomDialogTest installs a message box hook that writes down each
 * box's text and answers OK, and it puts the earlier hook back on tear-down. Tests read and empty
 * these records with TakeSent and TakeBoxes. Hex, TypeInto, PasteInto and ClearByKeys drive
 * widgets through keys, input method commits and the clipboard.
 */
#include "tests/room/dialogs/RoomDialogsFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "foundation/WireRecord.h"
#include "platform/kavrel/KavrelText.h"

namespace roomdialogtest {

FakeRoom::FakeRoom() { view.SetRoomWindow(this, 1); }

IUserItem* FakeRoom::AddUser(std::uint32_t userId, const char* name, std::uint32_t gameId, bool isOwn)
{
    UserRecord record;
    record.dwUserID = userId;
    // A zero game id is replaced by the user id plus 100000, so user 7 added without one gets game
    // id 100007.
    record.dwGameID = gameId != 0 ? gameId : userId + 100000;
    record.cbUserStatus = US_FREE;
    CopyWireText(record.szNickName, name, std::strlen(name));
    IUserItem* item = users.ActiveUserItem(record);
    if (isOwn)
        own = item;
    return item;
}

void FakeRoom::RemoveUser(std::uint32_t userId)
{
    if (IUserItem* item = users.SearchUserByUserID(userId)) {
        // own is cleared before the item is deleted, so RoomOwnUser never hands out a deleted
        // item.
        if (item == own)
            own = nullptr;
        users.DeleteUserItem(item);
    }
}

void FakeRoom::MakeTables(std::uint16_t tables, std::uint16_t chairs)
{
    // The test fails here if LoadTableConfig returns a value.
    ASSERT_FALSE(view.LoadTableConfig(tables, chairs, {}, this).has_value());
}

bool FakeRoom::SendRoomRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    // With sendFails set, nothing is written down and the dialog sees the request refused.
    if (sendFails)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    sent.push_back({main, sub, std::vector<std::uint8_t>(bytes, bytes + size)});
    return true;
}

bool FakeRoom::SearchSeat(SeatSearch& search)
{
    const std::uint16_t ownTable = own != nullptr ? own->GetUserData()->wTableID : kNoTable;
    return FindSeat(search, view, ownTable, [](std::uint16_t, std::uint16_t) { return true; });
}

void FakeRoom::ShowSeat(std::uint16_t table, std::uint16_t chair)
{
    calls.push_back("show " + std::to_string(table) + "/" + std::to_string(chair));
}

void FakeRoom::RequestSitDown(std::uint16_t table, std::uint16_t chair)
{
    calls.push_back("sit " + std::to_string(table) + "/" + std::to_string(chair));
}

std::vector<Sent> FakeRoom::TakeSent()
{
    std::vector<Sent> taken;
    // The swap leaves sent empty, so the next call returns only what was sent after this one.
    taken.swap(sent);
    return taken;
}

void RoomDialogTest::SetUp()
{
    DialogTest::SetUp();
    // The returned hook is kept so TearDown can restore it.
    m_previousHook = Kavrel::SetMessageBoxHook([this](const Kavrel::tagMesssageBox& box) {
        m_boxes.push_back(box.szText);
        return IDOK;
    });
}

void RoomDialogTest::TearDown()
{
    Kavrel::SetMessageBoxHook(m_previousHook);
    DialogTest::TearDown();
}

std::vector<std::string> RoomDialogTest::TakeBoxes()
{
    // Boxes raised by queued work appear only once the loop runs, so the loop runs before the list
    // is taken.
    RunFor(100);  // the boxes are answered
    std::vector<std::string> taken;
    taken.swap(m_boxes);
    return taken;
}

void RoomDialogTest::Pump() { QCoreApplication::processEvents(); }

void RoomDialogTest::Look(QWidget& widget, const std::string& name)
{
    widget.show();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->grab();  // each child lays itself out and paints once
    Shot(widget, name);
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Each part is two hex digits, a space and the terminator. The last space is dropped below, so
    // {0x1A, 0x02} gives "1A 02".
    char part[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(part, sizeof part, "%02X ", byte);
        text += part;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

void TypeInto(QWidget& input, const std::string& gbk)
{
    input.setFocus();
    const QString text = Kavrel::FromGbk(gbk);
    QString run;
    auto flush = [&input, &run](bool ascii) {
        if (run.isEmpty())
            return;
        if (ascii) {
            QTest::keyClicks(&input, run);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(run);
            QApplication::sendEvent(&input, &commit);
        }
        run.clear();
    };
    bool ascii = true;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            // The pending run is flushed first, so text typed before a line break lands before the
            // Return.
            flush(ascii);
            QTest::keyClick(&input, Qt::Key_Return);
            continue;
        }
        // Printable ASCII goes out as key clicks. Any other character, such as Chinese, is
        // gathered into a run committed by one input method event. A change of kind flushes the
        // run so the order is kept.
        const bool isAscii = c.unicode() >= 0x20 && c.unicode() < 0x7F;
        if (isAscii != ascii)
            flush(ascii);
        ascii = isAscii;
        run += c;
    }
    flush(ascii);
}

void PasteInto(QWidget& input, const std::string& gbk)
{
    QApplication::clipboard()->setText(Kavrel::FromGbk(gbk));
    input.setFocus();
    QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier);
}

void ClearByKeys(QWidget& input)
{
    input.setFocus();
    QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&input, Qt::Key_Delete);
}

}  // namespace roomdialogtest
