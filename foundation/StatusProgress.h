// The two status-progress events of the script GUI: the "please wait" pop-up that the
// scripts show while the lobby connects or loads. Lobby, room and shell code all use it.
#pragma once

#include <cstdint>

class CStatusProgress {
public:
    // Fires "START_STATUS_PROGRESS" with the text and the value (seconds to show it).
    // Always true.
    bool StartStatusProgress(const char* text, int ignored, int value);
    // The same with a Cancel on the pop-up (a third value, true): the log-on's progress,
    // which the user may end (the script function CancelLogonConnect).
    bool StartCancellableProgress(const char* text, int value);
    // A room's entry (the room named by its kind and server id, the fourth and fifth
    // values): the pop-up until that entry's progress stops, with a Cancel that ends the
    // entries under way (the third value "room": the script function CancelRoomConnect). The
    // lobby stays usable meanwhile.
    bool StartRoomEntryProgress(const char* text, std::uint16_t kindId, std::uint16_t serverId);
    // Fires "STOP_STATUS_PROGRESS" with that room's kind and server id: its entry's progress
    // stops, another room's entry keeps its own. Always true.
    bool StopRoomEntryProgress(std::uint16_t kindId, std::uint16_t serverId);
    // Fires "STOP_STATUS_PROGRESS" without values: the log-on's progress stops (the rooms'
    // entries keep theirs). Always true.
    bool StopStatusProgress(int ignored);
};

CStatusProgress& AfxGetStatusProgress();
