// The log-on window: a child window of the main frame that owns the connection to the
// log-on server. It picks a server and a port, connects, has the log-on manager send the
// request, and handles every reply of the log-on server: main 3 (the lobby is out of
// date), 71 (log-on) and 72 (the game list, handed to its game-list half). It fills the
// signed-in user record and tells the script GUI through UI events; it draws nothing.
//
// An attempt (a log-on, a registration or a password recovery) goes through stages. Each
// shows the progress pop-up with its Cancel (command 32776) until the attempt ends, and each
// has a deadline that ends the attempt back at the log-on card with a message:
//
//   stage       what runs                                 deadline
//   starting    command 32774 posted                      (it comes at once)
//   looking up  the wanted server's host name, on a       20 s for the address
//               thread of its own
//   connecting  a connection to a server and port         the socket's 3 s for each try,
//                                                         the frame's guard (timer 439)
//   awaiting    the request went out                      60 s for each reply
//   listing     71/100 came: the game list up to 71/102   60 s for each reply, 120 s for
//                                                         the whole list
//   logged on   (the attempt is over) the connection      60 s for the face, then closed
//               stays only for a custom face (71/4)
//
// How an attempt moves, as a table:
//
//   stage       event                           action                                next
//   idle        StartLogon                      progress shown, command 32774 posted  starting
//   starting    32774                           candidates: pushed list, else the     connecting
//                                               frame's log-on servers; the wanted
//                                               server first; random port base + 0..2;
//                                               guard when more than one candidate
//   starting    the wanted server is a host     looked up (a look-up of the same      looking up
//               name                            name that still runs is waited for)
//   looking up  its address (or none)           as starting, with that address (none: connecting
//                                               the frame's servers, as for no wanted
//                                               server)
//   starting    no address, or 0.0.0.0          "服务器域名无法解析"                   idle
//   connecting  refused / guard fired           next untried port of the server (not  connecting
//                                               with a pushed list), else the next
//                                               untried server, each guarded
//   connecting  the last server failed          the error shown, log-in page          idle
//   connecting  connected                       guard stopped, request sent           awaiting
//   awaiting    71/100                          record filled, account saved          listing
//   listing     71/102                          list loaded; face asked, or closed;   logged on
//                                               the lobby server connected
//   awaiting    71/102 (no valid 71/100 came)   closed, log-in page, error shown      idle
//   any of the  its deadline                    closed, log-in page, error shown      idle
//   attempt's
//   any but     Cancel (command 32776)          closed, log-in page                   idle
//   logged on
//   awaiting,   71/101, 71/104 refused, 71/105, closed, log-in page                   idle
//   listing     3/100, closed by the server
//   logged on   71/103, or the face's deadline  the face shown; closed                logged on
//
// A reply belongs to the attempt that asked for it: replies are read while the request is
// out (awaiting, listing) and, once logged on, only the face's; any other reply, and a
// connection, a guard, a look-up's answer or a posted command of an attempt that has ended,
// is dropped with a log line. Every way back to idle stops the guard and the deadlines and
// ends the attempt, so an error is told once and nothing is sent to a server the user did
// not ask for. A host-name look-up is never waited for by the GUI thread: an attempt that
// ends leaves it running on its thread, and its late answer is dropped.
//
// Every reply is size-checked; a reply of the wrong size is dropped with a log line and
// its texts are read bounded by their fields. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/HostNameResolver.h"
#include "platform/zeltor/ClientSocket.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/LogonWindowLink.h"
#include "lobby/gamelist/PlazaGameList.h"
#include "platform/win32/Window.h"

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
    // The answer of a host-name look-up (its wParam is the look-up's).
    static constexpr UINT kMsgHostLookedUp = WM_USER + 19;
    static constexpr std::uint16_t kDefaultPortBase = 9910;
    static constexpr int kMaxCandidates = 200;

    struct Parts {
        // The frame's services; null: the running frame's (GetMainFrameLink).
        IMainFrameLink* frame = nullptr;
        // The connection; null: a client-socket component is created on first use.
        IClientSocket* socket = nullptr;
        // Random numbers for the choice of server and port; empty: rand().
        std::function<unsigned()> random;
        // How a host name becomes an address, on the look-up's own thread; empty: the
        // system's resolver.
        CThreadHostNameResolver::LookUp lookUp;
    };

    // How long each wait of an attempt may last (see the table above).
    static constexpr UINT kLookUpDeadlineMs = 20000;
    static constexpr UINT kReplyDeadlineMs = 60000;
    static constexpr UINT kListDeadlineMs = 120000;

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
    bool IsListLoaded() const { return m_stage == Stage::LoggedOn; }
    std::uint32_t GetServerAddress() const { return m_dwServerAddr; }
    std::uint32_t GetPortMask() const { return m_dwPortMask; }
    IClientSocket* Socket() const { return m_socket; }
    // The game-list half: main 72, the recently played rooms, the plaza actions.
    CPlazaGameList& GameList() { return m_GameList; }

    // win32::CWindow
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ILogonWindowLink
    bool CreateLogonWindow(HWND frame) override;
    bool IsUserLoggedOn() override { return m_stage == Stage::LoggedOn; }
    bool IsLogonPending() override;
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
    enum class Stage { Idle, Starting, LookingUp, Connecting, Awaiting, Listing, LoggedOn };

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
    // The attempt is over (failed, refused or cancelled): idle, no guard, no deadline, no
    // progress pop-up; a log-on reply that came signs nobody in.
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
    // Starts (`ms` > 0) or stops the deadline of the stage: the look-up, the whole list, the
    // face.
    void StageDeadline(UINT ms);
    void OnStageDeadline();
    // Starts (3000 ms) or stops the frame's guard of the connection attempt.
    void Guard(bool start);
    // The address of the wanted server's host name: the answer the attempt waited for (none
    // when the look-up found nothing); false while it is looked up, which then connects.
    bool WantedHostAddress(const std::string& name, const std::optional<std::uint32_t>& lookedUp,
                           std::uint32_t& address);
    void OnHostLookedUp(std::uint32_t address);
    // Whether a reply on the log-on connection belongs to the attempt of this stage.
    bool ExpectsReply(std::uint16_t main, std::uint16_t sub) const;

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
    Stage m_stage = Stage::Idle;
    bool m_bPageFlag = false;
    bool m_bCreated = false;
    char m_szIdCardText[22] = {};
    bool m_bServerTried[kMaxCandidates] = {};
    std::uint32_t m_dwServerAddr = 0xFFFFFFFFu;
    bool m_bToggle = false;
    std::uint32_t m_dwPortMask = 0;
    CPlazaGameList m_GameList;
    CSocketComponentHelper m_socketHelper;
    IClientSocket* m_socket = nullptr;
    std::uint32_t m_dwTries = 0;  // without a frame
    bool m_bGuarded = false;      // the frame's guard is armed

    // The look-up of a wanted server named by host name: one runs at a time, and its answer
    // serves the attempt that waits for it then. The resolver is the window's for its whole
    // life (its answers come to the window by message).
    std::unique_ptr<CThreadHostNameResolver> m_resolver;
    IHostNameResolver::Ticket m_lookUp;  // while a look-up runs
    std::string m_lookupName;            // what it looks up
    std::optional<std::uint32_t> m_lookedUp;  // its answer, for the attempt's next pass
};
