// The common ground of the lobby's account dialogs (exchange, avatar, bank, verification,
// user centre): a skinned dialog that is attached to the lobby connection by whoever opens
// it, sends its requests over that connection and hears the replies of its main command
// through a socket sink of its own (the connection hands registered sinks the replies of
// their main command, docs/lobby/connection.md).
//
// Positions given to MoveItem and PlaceItem are pixels from the dialog's top-left corner,
// the caption band included, as the dialogs' layouts are written. The caption band's close
// button is the dialogs' close button: it cancels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/zeltor/ClientSocket.h"
#include "lobby/LobbyConnection.h"
#include "platform/kavrel/SkinDialog.h"
#include "platform/win32/Clock.h"

class CLobbyDialog : public Kavrel::CSkinDialogEx, public IClientSocketSink {
public:
    ~CLobbyDialog() override;

    // Attaches the dialog to the connection: its sink hears the replies of the dialog's main
    // command from now on. A dialog is attached to one connection at a time.
    void AttachConnection(ILobbyConnection* connection);
    // Stops hearing replies (closing the dialog does it too).
    void DetachConnection();
    ILobbyConnection* GetConnection() const { return m_pConnection; }

    // IClientSocketSink. The dialog belongs to its opener: Release deletes nothing.
    bool IsValid() override { return true; }
    bool Release() override { return false; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;
    // An error is told (10 s); a success runs OnConnected.
    bool OnSocketConnect(int error, const char* errorText, IClientSocket* socket) override;
    bool OnSocketClose(IClientSocket* socket, bool closedByServer) override;

protected:
    CLobbyDialog(Kavrel::DlgTemplate dialogTemplate, std::uint16_t mainCommand, win32::IClock& clock,
                 QWidget* parent);

    // The connection is up (at attach when it already is, or later).
    virtual void OnConnected() {}
    // The connection ended: nothing asked for will answer any more.
    virtual void OnDisconnected() {}
    // Tells the user something: the skinned message box of the dialogs, titled "提示信息",
    // closing itself after `seconds`.
    virtual void ShowMessage(const std::string& gbkText, unsigned seconds);

    // Unregisters the sink, then closes as every dialog does.
    void OnCancel() override;

    // The connection reports the lobby server connected (an attempt starts when it is not).
    bool IsConnected() const;
    // Sends one request of the dialog's main command; false when it could not go.
    bool Send(std::uint16_t sub, const std::vector<std::uint8_t>& body);
    bool Send(std::uint16_t sub);

    void MoveItem(int id, int x, int y);
    void PlaceItem(int id, int x, int y, int width, int height);
    void ShowItem(int id, bool show);
    void EnableItem(int id, bool enable);
    QRect ItemRect(int id) const;
    std::string ItemText(int id) const { return GetDlgItemText(id); }
    void SetItemText(int id, const std::string& gbk) { SetDlgItemText(id, gbk.c_str()); }
    void FocusItem(int id);

    // Milliseconds of the dialog's clock (its throttles).
    std::uint64_t NowMs() const { return m_clock.NowMs(); }

private:
    std::uint16_t m_wMainCommand;
    win32::IClock& m_clock;
    ILobbyConnection* m_pConnection = nullptr;
};

// The path of a picture of the dialogs ("Res/LobbyDialog" in the program folder).
std::string LobbyDialogPicture(const char* name);
// The seconds still to wait, rounded up, before `intervalMs` have passed since `lastMs`;
// 0 when they have.
unsigned SecondsToWait(std::uint64_t nowMs, std::uint64_t lastMs, std::uint64_t intervalMs);
// A decimal amount as the dialogs accept it: digits only (spaces around them allowed), at
// least `least`, and no more than a 64-bit amount holds. False for anything else.
bool ParseAmount(const std::string& text, std::int64_t least, std::int64_t& amount);
