// Everything a room session reaches outside itself, as small interfaces, so a room runs
// the same in the program (ProgramRoomEnvironment, RoomWindow.h) and in tests (fakes).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/zeltor/ClientSocket.h"
#include "room/bridge/GameBridge.h"
#include "foundation/HostNameResolver.h"
#include "room/dialogs/RoomDialogs.h"
#include "room/messages/RoomContext.h"

class CCustomFaceStore;
class CGameOption;
class CHostResolver;
class CPushedServerList;
class CRoomSession;
namespace win32 {
class IClock;
}

// Questions that need the user's yes or no. The answer comes later, from the program's
// loop, never from inside the call: `answer` runs once with the choice.
class IRoomQuestions {
public:
    virtual void AskYesNo(const char* text, const char* caption, std::function<void(bool yes)> answer) = 0;

protected:
    ~IRoomQuestions() = default;
};

// What a room asks of the room host.
class IRoomHostLink {
public:
    // Leaves the room (asking first when its game runs and `ask` is set); the room is freed
    // later, after the current message.
    virtual void ForceQuitRoom(CRoomSession& room, bool ask) = 0;
    // Enters the room of (kind id, server id) anew; the new room or null.
    virtual CRoomSession* EnterGameRoom(std::uint16_t kindId, std::uint16_t serverId) = 0;
    // The open room of (kind id, server id), or null.
    virtual CRoomSession* FindRoomSession(std::uint16_t kindId, std::uint16_t serverId) = 0;
    virtual void SetCurrentRoom(CRoomSession* room) = 0;
    virtual bool IsQuickStartRoom(const CRoomSession& room) const = 0;
    virtual void SetQuickStartRoom(CRoomSession* room) = 0;
    // Closes every room without asking and logs the user off.
    virtual void ForceLogOff() = 0;

protected:
    ~IRoomHostLink() = default;
};

// The GUI library's images a room makes: cells for its users' custom faces and the big
// table pictures of its game.
class IRoomImages {
public:
    // The user's 58 x 58 face cell (the one it has, else a new one); its image name
    // ("imageset:image"), or "" when none can be made.
    virtual std::string MakeFaceCell(std::uint32_t userId) = 0;
    // The user left: its cell goes back, blank, for the next user.
    virtual void ReleaseFaceCell(std::uint32_t userId) = 0;
    // Loads a picture into the image of that name; false when it is not a picture.
    virtual bool LoadFace(const std::string& image, const void* picture, std::size_t size) = 0;
    // The image set "BigTableBack_" (2048 x 1024, shared by all rooms) with "back" from
    // "bigback.png" and "start" from "gamestart.png" of the game's folder (program
    // text); a missing or broken picture leaves its image undefined.
    virtual void LoadTableImages(const std::string& gameFolder) = 0;

protected:
    ~IRoomImages() = default;
};

// The played-room list in the key store and the plaza's list of recent rooms.
class IRoomRecents {
public:
    virtual void SavePlayedRecord(std::uint16_t kindId, std::uint16_t serverId) = 0;
    virtual void AddRecentServer() = 0;

protected:
    ~IRoomRecents() = default;
};

struct RoomEnvironment {
    // The connection's socket; null: the room loads the client-socket component itself.
    IClientSocket* socket = nullptr;
    const win32::IClock* clock = nullptr;  // milliseconds for throttles and countdowns
    std::function<std::time_t()> now;      // wall seconds
    std::function<int()> random;           // 0 .. 32767
    IRoomTimers* timers = nullptr;
    IUiEventSink* events = nullptr;
    IRoomQuestions* questions = nullptr;
    IRoomNotices* notices = nullptr;
    IRoomChatSink* chat = nullptr;
    IMainFrameLink* frame = nullptr;
    IRoomLobby* lobby = nullptr;
    IRoomRecents* recents = nullptr;
    CCustomFaceStore* faces = nullptr;
    IRoomImages* images = nullptr;  // null: no pictures
    IGameBridge* bridge = nullptr;
    IRoomDialogs* dialogs = nullptr;
    IRoomHostLink* host = nullptr;
    CHostResolver* hosts = nullptr;          // the resolved-host table
    IHostNameResolver* resolver = nullptr;   // host names looked up off the GUI thread
    const CPushedServerList* pushed = nullptr;
    std::function<int()> portCount;          // ports after the base port
    std::function<std::string()> machineId;  // 32 characters
    std::function<bool(const char*)> copyText;  // to the clipboard
    CGameOption* rules = nullptr;  // the user's seat rules; null: the options' record of the rooms
    std::string programFolder;  // program text (GBK)
};

// The program's own services (the script GUI, the lobby service, the key store, the
// plaza, the custom-face store, the pushed list, the system clock and rand): everything
// but the socket, the timers, the questions, the bridge, the dialogs, the host and the
// resolvers, which belong to each room's window and the host.
RoomEnvironment ProgramRoomEnvironment();
