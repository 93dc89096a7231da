/*
 * Provides the shared base of the lobby's account dialogs. It registers itself as a socket sink
 * for one main command on the attached lobby connection, turns connect and close events into
 * OnConnected and OnDisconnected calls, and sends requests tagged with that main command.
 * AttachConnection must come before Send or IsConnected do anything, and cancelling or destroying
 * the dialog unregisters the sink. The item helpers address child controls by id and do nothing
 * for an id with no control. Free functions build picture paths, compute throttle waits and parse
 * typed amounts.
 */
#include "lobby/dialogs/LobbyDialog.h"

#include "platform/kavrel/MessageBox.h"
#include "platform/win32/Folders.h"


#include <cctype>
#include <limits>

CLobbyDialog::CLobbyDialog(Kavrel::DlgTemplate dialogTemplate, std::uint16_t mainCommand, win32::IClock& clock,
                           QWidget* parent)
    : CSkinDialogEx(std::move(dialogTemplate), parent), m_wMainCommand(mainCommand), m_clock(clock)
{
    MoveByBody();
}

// Unregistering here keeps the connection from calling into a destroyed sink.
CLobbyDialog::~CLobbyDialog() { DetachConnection(); }

void CLobbyDialog::AttachConnection(ILobbyConnection* connection)
{
    // Moving to another connection first unregisters from the old one, and passing null only
    // detaches.
    if (connection != m_pConnection)
        DetachConnection();
    m_pConnection = connection;
    if (m_pConnection != nullptr)
        m_pConnection->AddSocketSink(this, m_wMainCommand);
}

void CLobbyDialog::DetachConnection()
{
    if (m_pConnection != nullptr)
        m_pConnection->RemoveSocketSink(this);
}

void* CLobbyDialog::QueryInterface(const GUID* iid, std::uint32_t version)
{
    // The version check comes first, so an incompatible version yields null even for a known
    // interface.
    if (!IsInterfaceVersionCompatible(version, VER_IClientSocketSink))
        return nullptr;
    if (IsEqualGUID(iid, &IID_IClientSocketSink))
        return static_cast<IClientSocketSink*>(this);
    if (IsEqualGUID(iid, &IID_IUnknownEx))
        return static_cast<IUnknownEx*>(this);
    return nullptr;
}

bool CLobbyDialog::OnSocketConnect(int error, const char* errorText, IClientSocket*)
{
    if (error != 0) {
        // A failed connect shows the error text for 10 seconds, or an empty message when no text
        // is given, and OnConnected is not run.
        ShowMessage(errorText != nullptr ? errorText : "", 10);
        return true;
    }
    OnConnected();
    return true;
}

bool CLobbyDialog::OnSocketClose(IClientSocket*, bool)
{
    OnDisconnected();
    return true;
}

void CLobbyDialog::OnCancel()
{
    DetachConnection();
    CSkinDialogEx::OnCancel();
}

bool CLobbyDialog::IsConnected() const { return m_pConnection != nullptr && m_pConnection->EnsureLobbyConnected(); }

bool CLobbyDialog::Send(std::uint16_t sub, const std::vector<std::uint8_t>& body)
{
    // The body length travels as a 16-bit count, so a body over 65535 bytes is refused rather than
    // cut short.
    if (m_pConnection == nullptr || body.size() > 0xFFFF)
        return false;
    return m_pConnection->SendLobbyData(m_wMainCommand, sub, body.data(), static_cast<std::uint16_t>(body.size()));
}

bool CLobbyDialog::Send(std::uint16_t sub)
{
    return m_pConnection != nullptr && m_pConnection->SendLobbyData(m_wMainCommand, sub);
}

void CLobbyDialog::ShowMessage(const std::string& gbkText, unsigned seconds)
{
    Kavrel::ShowMessageBox(gbkText.c_str(), Kavrel::MB_ICONINFORMATION, seconds, this, "提示信息");
}

void CLobbyDialog::MoveItem(int id, int x, int y)
{
    if (QWidget* item = GetDlgItem(id))
        item->move(x, y);
}

void CLobbyDialog::PlaceItem(int id, int x, int y, int width, int height)
{
    if (QWidget* item = GetDlgItem(id))
        item->setGeometry(x, y, width, height);
}

void CLobbyDialog::ShowItem(int id, bool show)
{
    if (QWidget* item = GetDlgItem(id))
        item->setVisible(show);
}

void CLobbyDialog::EnableItem(int id, bool enable)
{
    if (QWidget* item = GetDlgItem(id))
        item->setEnabled(enable);
}

QRect CLobbyDialog::ItemRect(int id) const
{
    const QWidget* item = GetDlgItem(id);
    return item != nullptr ? item->geometry() : QRect();
}

void CLobbyDialog::FocusItem(int id)
{
    if (QWidget* item = GetDlgItem(id))
        item->setFocus();
}

std::string LobbyDialogPicture(const char* name) { return win32::ProgramFolderPath() + "/Res/LobbyDialog/" + name; }

unsigned SecondsToWait(std::uint64_t nowMs, std::uint64_t lastMs, std::uint64_t intervalMs)
{
    // Example: last at 1000, now 2500, interval 3000 gives 1500 ms passed and (1500 + 999) / 1000
    // = 2 seconds left.
    const std::uint64_t passed = nowMs - lastMs;
    if (passed >= intervalMs)
        return 0;
    return static_cast<unsigned>((intervalMs - passed + 999) / 1000);
}

bool ParseAmount(const std::string& text, std::int64_t least, std::int64_t& amount)
{
    std::size_t at = 0;
    // Only the space character is trimmed, from both ends, and an empty or all-space text fails.
    while (at < text.size() && text[at] == ' ')
        ++at;
    std::size_t end = text.size();
    while (end > at && text[end - 1] == ' ')
        --end;
    if (at == end)
        return false;
    std::int64_t value = 0;
    for (; at < end; ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // Any non-digit fails, a sign included, and each digit step checks for 64-bit overflow, so
        // "9223372036854775808" is refused.
        if (!std::isdigit(c) || __builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, c - '0', &value))
            return false;
    }
    // Example: " 120 " with least 100 gives 120, while with least 200 it fails and amount is left
    // untouched.
    if (value < least)
        return false;
    amount = value;
    return true;
}
