// The log-on window: a child window of the main frame that owns the connection to the
// log-on server. It picks a server and a port, connects, has the log-on manager send the
// request, and handles every reply of the log-on server: main 3 (the lobby is out of
// date), 71 (log-on) and 72 (the game list, handed to its game-list half). It fills the
// signed-in user record and tells the script GUI through UI events; it draws nothing.
//
// Connecting, as a table (the frame's guard is its timer 439, 3000 ms):
//
//   state       event                           action                                next
//   idle        StartLogon                      progress shown, command 32774 posted  starting
//   starting    32774                           candidates: pushed list, else the     connecting
//                                               frame's log-on servers; the wanted
//                                               server first; random port base + 0..2;
//                                               guard when more than one candidate
//   starting    the wanted server is a host     looked up on a thread of its own      looking up
//               name
//   looking up  its address (or none)           as starting, with that address (none: starting
//                                               the frame's servers, as for no wanted
//                                               server)
//   starting    no address, or 0.0.0.0          "服务器域名无法解析"                   idle
//   connecting  refused / guard fired           next untried port of the server (not  connecting
//                                               with a pushed list), else the next
//                                               untried server, each guarded
//   connecting  the last server failed          the error shown, log-in page          idle
//   connecting  connected                       guard stopped, request sent, reply    waiting
//                                               deadline (60 s) started
//   waiting     71/100                          record filled, account saved          listing
//   listing     71/102                          list loaded; face asked, or closed;   logged on
//                                               the lobby server connected
//   waiting     71/102 (no valid 71/100 came)   closed, log-in page, error shown      idle
//   waiting,    60 s without a reply            closed, log-in page, error shown      idle
//   listing     (each reply starts it again)
//   any but     Cancel (command 32776)          closed, log-in page                   idle
//   logged on
//   any         71/101, 71/104 refused, 3/100,  closed, log-in page                   idle
//               closed by the server
//
// Every way back to idle stops the guard and ends the attempt; a guard that fires when no
// attempt is connecting does nothing, so an error is told once and nothing is sent to a
// server the user did not ask for.
//
// Every reply is size-checked; a reply of the wrong size is dropped with a log line and
// its texts are read bounded by their fields. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/zeltor/ClientSocket.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/LogonWindowLink.h"
#include "lobby/gamelist/PlazaGameList.h"
#include "platform/win32/Window.h"

class CHostResolver;
class IMainFrameLink;
struct CServerAddressTable;

class CPlazaWnd final : public win32::CWindow,
                        public ILogonWindowLink,
                        public ILogonWindow,
                        public IClientSocketSink {
public:
    // Commands of the window.
    static constexpr UINT kCommandLogonPage = 32772;
    static constexpr UINT kCommandRegisterPage = 32773;
    static constexpr UINT kCommandConnect = 32774;
    static constexpr UINT kCommandCancel = 32776;
    static constexpr UINT kCommandPageToggle = 1093;
    static constexpr std::uint16_t kDefaultPortBase = 9910;
    static constexpr int kMaxCandidates = 200;

    struct Parts {
        // The frame's services; null: the running frame's (GetMainFrameLink).
        IMainFrameLink* frame = nullptr;
        // The connection; null: a client-socket component is created on first use.
        IClientSocket* socket = nullptr;
        // Random numbers for the choice of server and port; empty: rand().
        std::function<unsigned()> random;
    };

    CPlazaWnd();
    explicit CPlazaWnd(Parts parts);
    ~CPlazaWnd() override;

    // The program's log-on window, or null while there is none.
    static CPlazaWnd* GetInstance();

    // Shows the log-in page (or the registration page, with `registerPage`).
    void ShowLogonPage(bool registerPage);
    // The identity-card text of the next account log-on (at most 21 characters).
    void SetIdCardText(const char* text);

    // What the tests and the script API look at.
    bool IsListLoaded() const { return m_bListLoaded; }
    std::uint32_t GetServerAddress() const { return m_dwServerAddr; }
    std::uint32_t GetPortMask() const { return m_dwPortMask; }
    IClientSocket* Socket() const { return m_socket; }
    // The game-list half: main 72, the recently played rooms, the plaza actions.
    CPlazaGameList& GameList() { return m_GameList; }

    // win32::CWindow
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ILogonWindowLink
    bool CreateLogonWindow(HWND frame) override;
    bool IsUserLoggedOn() override { return m_bListLoaded; }
    bool IsLogonPending() override { return m_bLogonPending; }
    bool StartLogon() override;
    bool OnGameListMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    void OnLogonConnectTimeout() override;
    void CloseLogonConnection() override;
    std::uint32_t GetPushedAddressCount() override;
    std::uint32_t GetPushedAddress(std::uint32_t index) override;
    void LoadSavedAccounts() override;
    void ListHistoryAccounts() override;
    void ClearAccountText() override;
    void LogonWithSavedInput() override;
    void SubmitRegistration() override;

    // ILogonWindow
    const char* GetIdCardText() const override { return m_szIdCardText; }

    // IClientSocketSink (the window is owned by the frame: Release does nothing)
    bool IsValid() override { return true; }
    bool Release() override { return false; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;
    bool OnSocketConnect(int error, const char* errorText, IClientSocket* socket) override;
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    bool OnSocketClose(IClientSocket* socket, bool closedByServer) override;

private:
    int OnCreate();
    void OnCommand(UINT id);
    void ConnectLogonServer();
    // Connects to `address` on a random port of the three; false when Connect refused.
    bool ConnectTo(std::uint32_t address);
    // After a failed attempt: the next port, else the next server, else the error shown.
    void TryNext(const char* errorText);
    bool EnsureSocket();
    void CloseSocket();
    void ShowAttemptText(int index, std::uint32_t address);
    // The attempt is over (failed, refused or cancelled): no longer pending, no guard, no
    // reply deadline, no progress pop-up.
    void EndAttempt();
    // Command 32776, the progress pop-up's Cancel: the attempt ends, the connection closes
    // and the log-on card comes back (nothing happens once the log-on completed).
    void CancelLogonConnect();
    // Ends the attempt as a failure: the connection closed, the log-on card back, `text`
    // shown.
    void FailAttempt(const char* text);
    // Starts (again) or stops the deadline of the awaited reply.
    void WaitForReply(bool start);
    void OnReplyDeadline();
    // Starts (3000 ms) or stops the frame's guard of the connection attempt.
    void Guard(bool start);
    // The address of the wanted server's host name when its look-up has answered (none
    // when it found nothing); false while the look-up runs, which then connects.
    bool WantedHostAddress(const std::string& name, std::uint32_t& address);
    void OnHostLookedUp(std::uint32_t address);

    bool OnSystemMessage(std::uint16_t sub, const std::uint8_t* data, std::uint16_t size);
    bool OnLogonMessage(std::uint16_t sub, const std::uint8_t* data, std::uint16_t size);
    bool OnLogonSuccess(const std::uint8_t* data, std::uint16_t size);
    bool OnLogonError(const std::uint8_t* data, std::uint16_t size);
    bool OnLogonFinish();
    bool OnCustomFace(const std::uint8_t* data, std::uint16_t size);
    bool OnRegisterResult(const std::uint8_t* data, std::uint16_t size);
    bool OnFindPasswordResult(const std::uint8_t* data, std::uint16_t size);

    IMainFrameLink* Frame() const;
    unsigned Random();
    // The attempts of this round: the frame's counter of its log-on table.
    std::uint32_t& Tries();
    std::uint32_t CandidateCount();
    std::uint32_t CandidateAddress(std::uint32_t index);
    std::uint16_t PortBase() const;
    int PortCount() const;

    Parts m_parts;
    bool m_bPageFlag = false;
    bool m_bCreated = false;
    bool m_bListLoaded = false;
    char m_szIdCardText[22] = {};
    bool m_bServerTried[kMaxCandidates] = {};
    std::uint32_t m_dwServerAddr = 0xFFFFFFFFu;
    bool m_bToggle = false;
    std::uint32_t m_dwPortMask = 0;
    bool m_bLogonPending = false;
    CPlazaGameList m_GameList;
    CSocketComponentHelper m_socketHelper;
    IClientSocket* m_socket = nullptr;
    std::uint32_t m_dwTries = 0;  // without a frame
    bool m_bConnecting = false;   // a connection attempt runs (the guard may fire)
    bool m_bGuarded = false;      // the frame's guard is armed
    bool m_bWaitingReply = false;   // the request went out; the reply deadline runs
    bool m_bLogonAccepted = false;  // a valid 71/100 came for this attempt

    // The look-up of a wanted server named by host name: one at a time, each answer used by
    // the attempt that waited for it.
    std::unique_ptr<CHostResolver> m_resolver;
    std::string m_lookupName;  // what m_resolver looks up
    bool m_bLookingUp = false;
    std::string m_answerName;
    std::uint32_t m_answerAddress = 0xFFFFFFFFu;
    bool m_bAnswered = false;
};
